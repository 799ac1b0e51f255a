// The manifest's rules and the order of version texts: no network, no files, no state.

#include "update/updater.h"

#include "core/error.h"
#include "core/text.h"

#include <QChar>
#include <QNetworkRequest>
#include <QStringList>
#include <QUrl>

#include <openssl/evp.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <system_error>

using namespace Qt::StringLiterals;

namespace tamsel {

namespace {

// The one message shown when the key or signature is malformed, when a signed text has a lone
// surrogate, or when verification fails.
const QString kSignatureRefused = u"更新清单签名无效，已拒绝此次更新"_s;

// ---- version texts -------------------------------------------------------------------------------------------

// Reads a run of decimal digits (any script) at `i` as ASCII digits without leading zeros; false when none.
bool read_number(const QList<uint>& cps, qsizetype& i, QString& out)
{
    // Each digit is mapped through its numeric value, so full-width "１２" becomes "12"; i stops on
    // the first non-digit and stays there for the caller.
    QString digits;
    while (i < cps.size() && QChar::isDigit(static_cast<char32_t>(cps[i]))) {
        digits.append(QChar(u'0' + QChar::digitValue(static_cast<char32_t>(cps[i]))));
        ++i;
    }
    if (digits.isEmpty()) return false;
    // Zeros are stripped but at least one character is kept: "007" gives "7" and "000" gives "0",
    // which lets compare_numbers order by length first.
    qsizetype zeros = 0;
    while (zeros + 1 < digits.size() && digits[zeros] == u'0') ++zeros;
    out = digits.mid(zeros);
    return true;
}

bool is_suffix_char(uint c)
{
    // Every suffix code point passes this ASCII test before parse_version narrows it to one UTF-16
    // unit.
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '-';
}

std::optional<VersionKey> parse_version(const QString& value)
{
    QString text = strip_ws(value);
    qsizetype start = 0;
    while (start < text.size() && text[start] == u'v') ++start;
    // Working on code points lets read_number take a digit outside the Basic Multilingual Plane as
    // one unit.
    const QList<uint> cps = QStringView(text).mid(start).toUcs4();
    VersionKey key;
    qsizetype i = 0;
    // Exactly three numbers joined by single dots; "1.2" and "1..2" fail on the missing dot or
    // number.
    for (int part = 0; part < 3; ++part) {
        if (part > 0) {
            if (i >= cps.size() || cps[i] != '.') return std::nullopt;
            ++i;
        }
        if (!read_number(cps, i, key.numbers[static_cast<size_t>(part)])) return std::nullopt;
    }
    // "1.2.3" ends here with plain left at 1.
    if (i == cps.size()) return key;
    // "-" and "+" lead alike into the suffix and both set plain to 0, so "1.2.3+build" orders
    // below "1.2.3" and against "1.2.3-rc" by suffix alone.
    if (cps[i] != '-' && cps[i] != '+') return std::nullopt;
    ++i;
    // A bare "1.2.3-" is refused rather than given an empty suffix.
    if (i == cps.size()) return std::nullopt;
    key.plain = 0;
    for (; i < cps.size(); ++i) {
        if (!is_suffix_char(cps[i])) return std::nullopt;
        key.suffix.append(QChar(static_cast<char16_t>(cps[i])));
    }
    return key;
}

std::strong_ordering compare_numbers(const QString& a, const QString& b)
{
    // This holds because read_number leaves no leading zeros: a longer digit string is the larger
    // number, so "10" beats "9" though it sorts lower as text; equal lengths compare character by
    // character, which for ASCII digits is numeric order.
    if (a.size() != b.size()) return a.size() <=> b.size();
    const int c = a.compare(b);
    return c <=> 0;
}

// ---- canonical form ------------------------------------------------------------------------------------------

bool has_lone_surrogate(QStringView s)
{
    // A high surrogate followed by a low one is a pair and both are skipped; any other surrogate,
    // including a high one at the end, is lone.
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c.isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
            ++i;
        } else if (c.isSurrogate()) {
            return true;
        }
    }
    return false;
}

void write_text(QByteArray& out, const QString& s)
{
    // A lone surrogate has no UTF-8 form, so the signed bytes cannot be built and the signature
    // message is thrown.
    if (has_lone_surrogate(s)) throw ValueError(kSignatureRefused);
    out.append(json::write_canonical(json::Value(s)));
}

bool is_integer_lexeme(const QByteArray& lexeme)
{
    // Only the lexeme's spelling decides: "100" is written as it stands, while "1e2" or "100.0"
    // goes through float_form.
    return !lexeme.contains('.') && !lexeme.contains('e') && !lexeme.contains('E');
}

// Shortest round-trip digits; fixed notation (with ".0" for whole values) when the exponent of the first
// significant digit lies in [-4, 16), else mantissa "e" sign and at least two exponent digits.
QByteArray float_form(double d)
{
    // NaN and the infinities have no JSON number form; these spellings are written instead.
    if (std::isnan(d)) return "NaN";
    if (std::isinf(d)) return d < 0 ? "-Infinity" : "Infinity";
    char buffer[64];
    // Without a precision, to_chars gives the shortest digits that read back to the same double.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, d, std::chars_format::scientific);
    const QByteArray sci(buffer, static_cast<qsizetype>(result.ptr - buffer));  // e.g. "-1.5e-05", "1e+16"
    const qsizetype e_at = sci.indexOf('e');
    QByteArray mantissa = sci.left(e_at);
    const int exponent = sci.mid(e_at + 1).toInt();
    QByteArray sign;
    if (mantissa.startsWith('-')) {
        sign = "-";
        mantissa.remove(0, 1);
    }
    // Dropping the point leaves only the significant digits: "1.5" gives "15".
    const QByteArray digits = QByteArray(mantissa).replace(".", "");
    QByteArray out = sign;
    // Worked: 123.0 is "1.23e+02", digits "123", exponent 2, whole 3, so "123.0"; 0.001 is
    // "1e-03", so "0." + "00" + "1"; 1e16 falls outside and stays "1e+16".
    if (exponent >= -4 && exponent < 16) {
        if (exponent >= 0) {
            const qsizetype whole = exponent + 1;
            if (digits.size() <= whole) {
                out += digits + QByteArray(whole - digits.size(), '0') + ".0";
            } else {
                out += digits.left(whole) + '.' + digits.mid(whole);
            }
        } else {
            out += "0." + QByteArray(-exponent - 1, '0') + digits;
        }
        return out;
    }
    out += digits.left(1);
    if (digits.size() > 1) out += '.' + digits.mid(1);
    const int magnitude = std::abs(exponent);
    out += exponent < 0 ? "e-" : "e+";
    // The exponent is padded to two digits: 1.5e-5 is written "1.5e-05".
    if (magnitude < 10) out += '0';
    out += QByteArray::number(magnitude);
    return out;
}

void write_value(QByteArray& out, const json::Value& v)
{
    switch (v.type()) {
        case json::Type::Null:
            out.append("null");
            return;
        case json::Type::Bool:
            out.append(v.to_bool() ? "true" : "false");
            return;
        case json::Type::Number: {
            const QByteArray lexeme = v.number_lexeme();
            if (is_integer_lexeme(lexeme)) {
                // "-0" is written as "0" so both spellings of integer zero sign the same bytes.
                out.append(lexeme == "-0" ? QByteArray("0") : lexeme);
            } else {
                out.append(float_form(v.to_double()));
            }
            return;
        }
        case json::Type::String:
            write_text(out, v.to_string());
            return;
        case json::Type::Array: {
            out.append('[');
            bool first = true;
            // Array items keep their order; only object members are reordered.
            for (const json::Value& item : v.array()) {
                if (!first) out.append(',');
                first = false;
                write_value(out, item);
            }
            out.append(']');
            return;
        }
        case json::Type::Object: {
            // Sorting pointers avoids copying members; ordering keys with cp_less makes the bytes
            // independent of the manifest's member order.
            std::vector<const json::Member*> members;
            for (const json::Member& m : v.object()) members.push_back(&m);
            std::sort(members.begin(), members.end(),
                      [](const json::Member* a, const json::Member* b) { return cp_less(a->first, b->first); });
            out.append('{');
            bool first = true;
            for (const json::Member* m : members) {
                if (!first) out.append(',');
                first = false;
                // Keys go through write_text too, so a key with a lone surrogate also refuses the
                // signature.
                write_text(out, m->first);
                out.append(':');
                write_value(out, m->second);
            }
            out.append('}');
            return;
        }
    }
}

// ---- signature -----------------------------------------------------------------------------------------------

int base64_digit(QChar c)
{
    // Only the standard alphabet is accepted; URL-safe "-" and "_", "=" and white space give -1.
    const char16_t u = c.unicode();
    if (u >= u'A' && u <= u'Z') return u - u'A';
    if (u >= u'a' && u <= u'z') return u - u'a' + 26;
    if (u >= u'0' && u <= u'9') return u - u'0' + 52;
    if (u == u'+') return 62;
    if (u == u'/') return 63;
    return -1;
}

bool ed25519_verify(const QByteArray& key, const QByteArray& signature, const QByteArray& message)
{
    // An Ed25519 public key is 32 bytes and a signature 64; any other size fails before OpenSSL is
    // called.
    if (key.size() != 32 || signature.size() != 64) return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
                                    static_cast<size_t>(key.size())),
        &EVP_PKEY_free);
    if (!pkey) return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // Ed25519 takes no separate digest, so the digest is null and the whole message is checked in
    // one EVP_DigestVerify call; both holders free their OpenSSL objects on every return.
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                            static_cast<size_t>(signature.size()),
                            reinterpret_cast<const unsigned char*>(message.constData()),
                            static_cast<size_t>(message.size())) == 1;
}

bool is_sha256_text(const QString& s)
{
    // Exactly 64 hexadecimal digits, in either case.
    if (s.size() != 64) return false;
    return std::all_of(s.begin(), s.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
    });
}

bool is_positive_integer(const json::Value& v)
{
    if (!v.is_number()) return false;
    const QByteArray lexeme = v.number_lexeme();
    // "12" passes; "0", "-3", "1.0" and "1e3" do not.
    return is_integer_lexeme(lexeme) && !lexeme.startsWith('-') && lexeme != "0";
}

}  // namespace

std::strong_ordering VersionKey::operator<=>(const VersionKey& other) const
{
    // Numbers decide first, by value ("1.10.0" beats "1.9.0" because "10" is longer). Then plain:
    // a text without suffix (1) ranks above one with a suffix (0), so "1.2.3" beats "1.2.3-rc1".
    // Last come the suffixes, by cp_compare.
    for (size_t i = 0; i < numbers.size(); ++i) {
        const auto c = compare_numbers(numbers[i], other.numbers[i]);
        if (c != 0) return c;
    }
    if (plain != other.plain) return plain <=> other.plain;
    return cp_compare(suffix, other.suffix) <=> 0;
}

VersionKey version_key(const QString& value)
{
    const std::optional<VersionKey> key = parse_version(value);
    // The message carries the value as passed, before white space and "v" are removed.
    if (!key) throw ValueError(u"版本号格式无效："_s + value);
    return *key;
}

bool is_newer(const QString& candidate, const QString& current)
{
    // Both texts are parsed before comparing, so an invalid current version throws even when the
    // candidate is valid.
    const VersionKey a = version_key(candidate);
    const VersionKey b = version_key(current);
    return a > b;
}

QString running_version(const std::optional<QString>& recorded, const QString& build)
{
    if (!recorded) return build;
    const std::optional<VersionKey> installed = parse_version(*recorded);
    if (!installed) return *recorded;  // kept as recorded, so every check names it
    const std::optional<VersionKey> own = parse_version(build);
    // Recorded "1.2.0" with build "1.3.0" gives "1.3.0"; recorded "2.0.0" with build "1.3.0" keeps
    // "2.0.0"; an unparsable build keeps the record.
    return own && *own > *installed ? build : *recorded;
}

QByteArray canonical_manifest(const Manifest& manifest)
{
    json::Object signed_part;
    // Only the eight SIGNED_FIELDS enter the signed object, so other members such as signature
    // stay outside the signed bytes; write_value then sorts the keys.
    for (QStringView key : SIGNED_FIELDS) {
        const json::Value* value = manifest.find(key);
        // Throws on the first absent member in SIGNED_FIELDS order; verify_manifest names all
        // absent ones before it gets here.
        if (!value) throw ValueError(u"更新清单缺少字段："_s + key.toString());
        signed_part.insert(key.toString(), *value);
    }
    QByteArray out;
    write_value(out, json::Value(std::move(signed_part)));
    return out;
}

bool counts_as_true(const json::Value& value)
{
    switch (value.type()) {
        case json::Type::Null:
            return false;
        case json::Type::Bool:
            return value.to_bool();
        case json::Type::Number: {
            const double d = value.to_double();
            // NaN counts as true, like any non-zero number.
            return d != 0 || std::isnan(d);
        }
        case json::Type::String:
            return !value.to_string().isEmpty();
        case json::Type::Array:
            return !value.array().empty();
        case json::Type::Object:
            return !value.object().empty();
    }
    return false;
}

QString manifest_text(const json::Value& value)
{
    // A text is returned without quotes, while the number 2 gives "2" through its canonical JSON
    // form.
    if (value.is_string()) return value.to_string();
    return QString::fromUtf8(json::write_canonical(value));
}

std::optional<QByteArray> decode_base64_strict(QStringView text)
{
    // The length must be a multiple of four; up to two trailing "=" are pads.
    if (text.size() % 4 != 0) return std::nullopt;
    qsizetype pads = 0;
    while (pads < text.size() && pads < 3 && text[text.size() - 1 - pads] == u'=') ++pads;
    if (pads > 2) return std::nullopt;
    const qsizetype data_chars = text.size() - pads;
    QByteArray out;
    out.reserve(text.size() / 4 * 3);
    quint32 buffer = 0;
    int bits = 0;
    // Each character adds six bits and a byte is emitted once eight are held: "TWE=" gives 18
    // bits, bytes at 8 and 16, and the last 2 bits are dropped. A "=" before the pads gives -1
    // from base64_digit and fails; empty text gives an empty array.
    for (qsizetype i = 0; i < data_chars; ++i) {
        const int d = base64_digit(text[i]);
        if (d < 0) return std::nullopt;
        buffer = (buffer << 6) | static_cast<quint32>(d);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.append(static_cast<char>((buffer >> bits) & 0xFF));
        }
    }
    return out;
}

const Manifest& verify_manifest(const Manifest& manifest, QStringView public_key_b64)
{
    // All absent members, signature included, are gathered and sorted by code point so one message
    // names every one, joined with "、".
    QStringList missing;
    for (QStringView key : SIGNED_FIELDS)
        if (!manifest.contains(key)) missing.append(key.toString());
    if (!manifest.contains(u"signature")) missing.append(u"signature"_s);
    if (!missing.isEmpty()) {
        std::sort(missing.begin(), missing.end(), [](const QString& a, const QString& b) { return cp_less(a, b); });
        throw ValueError(u"更新清单缺少字段："_s + missing.join(u"、"_s));
    }
    // app_id and channel must be texts equal to APP_ID and UPDATE_CHANNEL, so a number never
    // matches.
    const json::Value app_id = manifest.value(u"app_id");
    if (!app_id.is_string() || app_id.to_string() != APP_ID) throw ValueError(u"更新清单不属于当前应用"_s);
    const json::Value channel = manifest.value(u"channel");
    if (!channel.is_string() || channel.to_string() != UPDATE_CHANNEL)
        throw ValueError(u"更新清单不属于当前更新通道"_s);
    // Called only for the ValueError it throws on an invalid version; the key is not kept.
    version_key(manifest_text(manifest.value(u"version")));
    const QUrl url(manifest_text(manifest.value(u"download_url")), QUrl::TolerantMode);
    // The scheme is compared ignoring case; a valid URL with no host is refused too.
    if (!url.isValid() || url.scheme().toLower() != u"https"_s || url.host().isEmpty())
        throw ValueError(u"安装包下载地址必须是有效的 HTTPS 地址"_s);
    if (!is_sha256_text(manifest_text(manifest.value(u"sha256")))) throw ValueError(u"更新清单中的 SHA-256 无效"_s);
    if (!is_positive_integer(manifest.value(u"size"))) throw ValueError(u"更新清单中的文件大小无效"_s);
    // The manifest's own format checks run first, so they are reported even when no key is
    // configured.
    if (public_key_b64.isEmpty()) throw ValueError(u"应用尚未配置更新签名公钥"_s);

    const std::optional<QByteArray> key = decode_base64_strict(public_key_b64);
    const std::optional<QByteArray> signature = decode_base64_strict(manifest_text(manifest.value(u"signature")));
    if (!key || !signature) throw ValueError(kSignatureRefused);
    // Decoding is checked before the canonical bytes are built; a lone surrogate then makes
    // canonical_manifest throw the same refusal.
    const QByteArray message = canonical_manifest(manifest);  // throws the same message when it has no form
    if (!ed25519_verify(*key, *signature, message)) throw ValueError(kSignatureRefused);
    return manifest;
}

QNetworkRequest update_request(const QUrl& url, int transfer_timeout_ms)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, QString(u"QelvarTamsel/"_s + APP_ID));
    request.setTransferTimeout(transfer_timeout_ms);
    // Redirects are followed only when they do not lead to a less safe scheme, such as from HTTPS
    // to HTTP.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    return request;
}

}  // namespace tamsel
