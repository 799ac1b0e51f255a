// Manifest rules: canonical bytes, verification step by step, version order.

#include "core/error.h"
#include "core/json.h"
#include "update/updater.h"

#include "signing.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using tamsel::Manifest;
using tamsel::test::SigningKey;
namespace json = tamsel::json;

namespace {

// Lets tests write whole manifests and partial member sets as literal JSON text, taking the object
// of the parsed document.
Manifest parse_object(const QByteArray& text)
{
    return json::parse(text).object();
}

// The message verify_manifest refuses with, or "" when it accepts.
QString refusal(const Manifest& manifest, const QString& key)
{
    // Only ValueError is caught. Any other exception escapes and fails the test, so a row
    // expecting a message cannot pass through a different kind of failure.
    try {
        tamsel::verify_manifest(manifest, key);
        return {};
    } catch (const tamsel::ValueError& e) {
        return e.message();
    }
}

// The refusal for any signature that does not match the canonical bytes or is not well formed, and
// for any malformed public key. Only an empty key has its own message.
const QString kSignature = u"更新清单签名无效，已拒绝此次更新"_s;

}  // namespace

// Data-driven QtTest cases for canonical_manifest, verify_manifest, version_key and is_newer. Each
// `_data` slot fills a table, and QtTest runs the partner slot once per row.
class TestUpdateManifest final : public QObject {
    Q_OBJECT

private slots:
    void canonical_golden();
    void canonical_numbers_data();
    void canonical_numbers();
    void canonical_ignores_form_of_the_document();
    void verify_data();
    void verify();
    void verify_keys_data();
    void verify_keys();
    void verify_returns_manifest_unchanged();
    void empty_built_in_key_refuses_everything();
    void version_order_data();
    void version_order();
    void invalid_versions_data();
    void invalid_versions();
};

void TestUpdateManifest::canonical_golden()
{
    // Member order, white space, escapes and extra members of the document play no part.
    const QByteArray document = R"({ "size" : 52428800, "notes":"\u4fee复导入问题\n改进下载提示",
        "signature": "x", "extra": [1, 2], "_newer": true,
        "version":"1.4.0", "mandatory": false, "sha256": "abc", "channel": "stable",
        "download_url": "https:\/\/h.example\/a b", "app_id": "qelvar-tamsel" })";
    const QByteArray expected =
        R"({"app_id":"qelvar-tamsel","channel":"stable","download_url":"https://h.example/a b","mandatory":false,"notes":"修复导入问题\n改进下载提示","sha256":"abc","size":52428800,"version":"1.4.0"})";
    QCOMPARE(tamsel::canonical_manifest(parse_object(document)), expected);

    // Texts: control characters, DEL, U+2028, astral characters and nested values.
    Manifest m = tamsel::test::sample_manifest();
    // notes may hold any JSON value, and the canonical form recurses into it. Object keys are
    // sorted by code point, so "A" (0x41) comes before "b" (0x62), while arrays keep their order.
    m.insert(
        u"notes"_s,
        json::parse(R"({"z": "\u001f\t\b\f\r\"\\\u007f\u2028\ud83d\ude00/", "a": [null, true, {"b": 1, "A": 2}]})"));
    const QByteArray bytes = tamsel::canonical_manifest(m);
    const QByteArray notes = R"("notes":{"a":[null,true,{"A":2,"b":1}],"z":"\u001f\t\b\f\r\"\\)"
                             "\x7f"
                             "\u2028"
                             "😀/\"}";
    // contains() is used because only the notes member is of interest here. On failure the actual
    // bytes are printed.
    QVERIFY2(bytes.contains(notes), bytes.constData());

    // A lone surrogate has no UTF-8 form, so there are no signed bytes.
    m.insert(u"notes"_s, json::parse(R"("\ud800")"));
    // The parser accepts the lone high surrogate, but canonical_manifest must throw ValueError
    // rather than produce bytes to sign.
    QVERIFY_THROWS_EXCEPTION(tamsel::ValueError, tamsel::canonical_manifest(m));
}

// Each row pairs a JSON number lexeme with the text canonical_manifest must write. A lexeme with
// no fraction or exponent stays an integer: every digit is kept, even beyond 64 bits, and -0
// becomes 0. Any fraction or exponent makes it a double, written in the shortest form that reads
// back to the same value, with ".0" on whole values, exponent notation below 1e-4 and from 1e16
// up, and Infinity on overflow.
void TestUpdateManifest::canonical_numbers_data()
{
    QTest::addColumn<QByteArray>("lexeme");
    QTest::addColumn<QByteArray>("canonical");
    QTest::newRow("integer") << QByteArray("52428800") << QByteArray("52428800");
    QTest::newRow("long integer") << QByteArray("-123456789012345678901234567890")
                                  << QByteArray("-123456789012345678901234567890");
    QTest::newRow("minus zero integer") << QByteArray("-0") << QByteArray("0");
    QTest::newRow("whole double") << QByteArray("2.0") << QByteArray("2.0");
    QTest::newRow("trailing zeros") << QByteArray("1.50") << QByteArray("1.5");
    QTest::newRow("exponent, whole") << QByteArray("1e2") << QByteArray("100.0");
    QTest::newRow("minus zero double") << QByteArray("-0.0") << QByteArray("-0.0");
    QTest::newRow("1e-4 stays fixed") << QByteArray("0.0001") << QByteArray("0.0001");
    // Exponents get at least two digits, hence 1.5e-05 here and e+16 below. The -2.5e-300 row
    // shows a third digit is kept when needed.
    QTest::newRow("below 1e-4") << QByteArray("0.000015") << QByteArray("1.5e-05");
    QTest::newRow("just below 1e16") << QByteArray("9999999999999998.0") << QByteArray("9999999999999998.0");
    QTest::newRow("1e16") << QByteArray("1E16") << QByteArray("1e+16");
    // 12345678901234567 is not a double; the nearest one is 12345678901234568, and 17 significant
    // digits are the fewest that read back to it.
    QTest::newRow("rounded mantissa") << QByteArray("12345678901234567.0") << QByteArray("1.2345678901234568e+16");
    QTest::newRow("three exponent digits") << QByteArray("-2.5e-300") << QByteArray("-2.5e-300");
    // The long decimal is the exact value of the double nearest 0.1, so the shortest form that
    // reads back is 0.1.
    QTest::newRow("shortest form") << QByteArray("0.1000000000000000055511151231257827") << QByteArray("0.1");
    // 1e400 is beyond the largest double, so it reads as infinity and is written as the bare word
    // Infinity.
    QTest::newRow("overflow") << QByteArray("1e400") << QByteArray("Infinity");
    QTest::newRow("negative overflow") << QByteArray("-1e400") << QByteArray("-Infinity");
}

void TestUpdateManifest::canonical_numbers()
{
    QFETCH(QByteArray, lexeme);
    QFETCH(QByteArray, canonical);
    Manifest m = tamsel::test::sample_manifest();
    // json::Value::number keeps the row's exact spelling, so the lexeme itself, not a value
    // already converted, reaches canonical_manifest.
    m.insert(u"mandatory"_s, json::Value::number(lexeme));
    const QByteArray bytes = tamsel::canonical_manifest(m);
    // In sorted order mandatory is followed directly by notes. Anchoring both ends means "1.5"
    // cannot match inside "1.50".
    const QByteArray member = QByteArray("\"mandatory\":") + canonical + QByteArray(",\"notes\"");
    QVERIFY2(bytes.contains(member), bytes.constData());
}

void TestUpdateManifest::canonical_ignores_form_of_the_document()
{
    const SigningKey key;
    const Manifest signed_manifest = key.signed_copy(tamsel::test::sample_manifest());
    // Written once more, in another order, with escapes, extra members and other white space.
    const QByteArray other = QByteArray(R"({"notes":"\u4fee复导入问题\n改进下载提示","extra":{"any":"thing"},
        "mandatory":false,"size":52428800,"sha256":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
        "download_url":"https://updates.example.org/setup.exe","version":"1.4.0","channel":"stable",
        "app_id":"qelvar-tamsel","signature":")") +
                             signed_manifest.value(u"signature").to_string().toLatin1() + "\"}";
    // The signature of the signed copy is spliced into a document written differently but carrying
    // the same values as sample_manifest(). Acceptance shows verification recomputes the canonical
    // bytes from parsed values rather than comparing raw text.
    QCOMPARE(refusal(parse_object(other), key.public_b64()), QString());
}

// Rows: members changed before signing, members changed after signing, members removed after signing, a change of
// the signature text, and the message expected ("" for acceptance).
void TestUpdateManifest::verify_data()
{
    // before is merged into the sample ahead of signing, after is merged once signed, and remove
    // is a comma list of names dropped after signing.
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QString>("remove");
    QTest::addColumn<QString>("signature_edit");
    QTest::addColumn<QString>("message");

    // "{}" means the stage changes nothing.
    const QByteArray none = "{}";
    QTest::newRow("valid") << none << none << QString() << QString() << QString();
    // Members outside the signed eight, such as x or _newer, may be added after signing without
    // breaking the signature.
    QTest::newRow("extra member after signing")
        << none << QByteArray(R"({"x": 1, "_newer": true})") << QString() << QString() << QString();
    // mandatory and notes accept any JSON value, so only the signature binds them.
    QTest::newRow("any mandatory value") << QByteArray(R"({"mandatory": {"a": [1.5]}, "notes": null})") << none
                                         << QString() << QString() << QString();

    // Every signed member, changed after signing, breaks the signature; changes of form only as well.
    QTest::newRow("app_id altered") << QByteArray(R"({"app_id": "other"})")
                                    << QByteArray(R"({"app_id": "qelvar-tamsel"})") << QString() << QString()
                                    << kSignature;
    // Where a member is set before signing and restored after (app_id, channel, version, notes),
    // the final value passes that member's rule. The refusal then comes from the signature step,
    // showing that the signature is checked after the member rules.
    QTest::newRow("channel altered") << QByteArray(R"({"channel": "beta"})") << QByteArray(R"({"channel": "stable"})")
                                     << QString() << QString() << kSignature;
    QTest::newRow("version altered") << none << QByteArray(R"({"version": "1.4.1"})") << QString() << QString()
                                     << kSignature;
    // A leading blank passes the version rule (see " vv2.0.0 " below), yet it changes the signed
    // text, so a change of form alone is refused.
    QTest::newRow("version blank added") << QByteArray(R"({"version": "2.0.0"})")
                                         << QByteArray(R"({"version": " 2.0.0"})") << QString() << QString()
                                         << kSignature;
    QTest::newRow("download_url altered") << none << QByteArray(R"({"download_url": "https://evil.example/x.exe"})")
                                          << QString() << QString() << kSignature;
    // Upper-case digits pass the SHA-256 rule (see "sha256 upper case"), but the canonical text
    // differs from the one signed.
    QTest::newRow("sha256 case altered")
        << none << QByteArray(R"({"sha256": "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"})")
        << QString() << QString() << kSignature;
    QTest::newRow("size altered") << none << QByteArray(R"({"size": 52428801})") << QString() << QString()
                                  << kSignature;
    // false and 0 have different canonical bytes, and so do 1 and 1.0 below (integer versus
    // double, as in canonical_numbers).
    QTest::newRow("mandatory false to 0")
        << none << QByteArray(R"({"mandatory": 0})") << QString() << QString() << kSignature;
    QTest::newRow("notes 1 to 1.0") << QByteArray(R"({"notes": 1})") << QByteArray(R"({"notes": 1.0})") << QString()
                                    << QString() << kSignature;
    QTest::newRow("notes altered") << none << QByteArray(R"({"notes": "修复导入问题"})") << QString() << QString()
                                   << kSignature;

    // Presence comes first, then the members in order.
    QTest::newRow("missing size and signature") << QByteArray(R"({"app_id": "other"})") << none << u"size,signature"_s
                                                << QString() << u"更新清单缺少字段：signature、size"_s;
    // In the row above, the foreign app_id is outranked by the missing-fields message. Its list
    // names the fields sorted, signature before size, although they were removed in the other
    // order. Here a null member counts as present.
    QTest::newRow("null counts as present")
        << QByteArray(R"({"notes": null, "mandatory": null})") << none << QString() << QString() << QString();
    // app_id is compared case-sensitively.
    QTest::newRow("app_id case") << QByteArray(R"({"app_id": "Qelvar-Tamsel"})") << none << QString() << QString()
                                 << u"更新清单不属于当前应用"_s;
    QTest::newRow("channel") << QByteArray(R"({"channel": "beta"})") << none << QString() << QString()
                             << u"更新清单不属于当前更新通道"_s;
    // Surrounding blanks and a run of lower-case v are stripped before the version is read, so
    // this row is accepted.
    QTest::newRow("version vv with blanks")
        << QByteArray(R"({"version": " vv2.0.0 "})") << none << QString() << QString() << QString();
    // A capital V is not stripped, and the message quotes the text as given.
    QTest::newRow("version capital V") << QByteArray(R"({"version": "V2.0.0"})") << none << QString() << QString()
                                       << u"版本号格式无效：V2.0.0"_s;
    // A number is refused as a version, and the message shows its text.
    QTest::newRow("version not text") << QByteArray(R"({"version": 2})") << none << QString() << QString()
                                      << u"版本号格式无效：2"_s;
    // The scheme is matched case-insensitively.
    QTest::newRow("scheme HTTPS") << QByteArray(R"({"download_url": "HTTPS://updates.example.org/a.exe"})") << none
                                  << QString() << QString() << QString();
    QTest::newRow("scheme http") << QByteArray(R"({"download_url": "http://updates.example.org/a.exe"})") << none
                                 << QString() << QString() << u"安装包下载地址必须是有效的 HTTPS 地址"_s;
    // A URL with an https scheme but an empty host fails with the same message as plain http.
    QTest::newRow("empty host") << QByteArray(R"({"download_url": "https:///a.exe"})") << none << QString() << QString()
                                << u"安装包下载地址必须是有效的 HTTPS 地址"_s;
    QTest::newRow("sha256 upper case")
        << QByteArray(R"({"sha256": "ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789"})") << none
        << QString() << QString() << QString();
    // The digest must be exactly 64 hex digits with nothing around them, not even a trailing line
    // break.
    QTest::newRow("sha256 63 digits")
        << QByteArray(R"({"sha256": "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"})") << none
        << QString() << QString() << u"更新清单中的 SHA-256 无效"_s;
    QTest::newRow("sha256 65 digits")
        << QByteArray(R"({"sha256": "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"})") << none
        << QString() << QString() << u"更新清单中的 SHA-256 无效"_s;
    QTest::newRow("sha256 line break")
        << QByteArray(R"({"sha256": "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\n"})") << none
        << QString() << QString() << u"更新清单中的 SHA-256 无效"_s;
    // size must be a positive integer lexeme. Zero, negatives, -0, 1.0, 1e3, a string and a
    // boolean are all refused. The row name is built from the lexeme.
    for (const char* size : {"0", "-5", "1.0", "\"1024\"", "true", "-0", "1e3"}) {
        QTest::newRow(qPrintable(u"size "_s + QString::fromLatin1(size)))
            << QByteArray(R"({"size": )") + size + "}" << none << QString() << QString()
            << u"更新清单中的文件大小无效"_s;
    }

    // The signature text itself must be strict Base64 of 64 bytes.
    for (const char* edit : {"line break", "space", "url-safe", "missing pad", "surplus pad", "truncated", "empty"})
        QTest::newRow(edit) << none << none << QString() << QString::fromLatin1(edit) << kSignature;
}

void TestUpdateManifest::verify()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QFETCH(QString, remove);
    QFETCH(QString, signature_edit);
    QFETCH(QString, message);

    // Each row signs with a freshly made key, so rows share no signature.
    const SigningKey key;
    Manifest m = tamsel::test::sample_manifest();
    for (const auto& [name, value] : parse_object(before)) m.insert(name, value);
    // Signing after merging `before` means the signature covers those values. m is replaced by the
    // signed copy.
    m = key.signed_copy(m);
    for (const auto& [name, value] : parse_object(after)) m.insert(name, value);
    // SkipEmptyParts makes an empty remove column remove nothing.
    for (const QString& name : remove.split(u',', Qt::SkipEmptyParts)) m.remove(name);

    QString signature = m.value(u"signature").to_string();
    // The 64-byte signature is 88 Base64 characters ending in "==", since 64 = 21·3 + 1. chop(2)
    // drops that padding, left(84) drops the last four-character group, and position 40 lies
    // inside the text.
    if (signature_edit == u"line break")
        signature.insert(40, u'\n');
    else if (signature_edit == u"space")
        signature.insert(40, u' ');
    else if (signature_edit == u"url-safe")
        signature = signature.replace(u'+', u'-').replace(u'/', u'_');
    else if (signature_edit == u"missing pad")
        signature.chop(2);
    else if (signature_edit == u"surplus pad")
        signature += u"===="_s;
    else if (signature_edit == u"truncated")
        signature = signature.left(84);
    else if (signature_edit == u"empty")
        signature.clear();
    if (signature_edit == u"url-safe" && !signature.contains(u'-') && !signature.contains(u'_'))
        signature[0] = u'-';  // a signature without + and / still gets a URL-safe character
    // Only edited rows write the signature back. The "missing size and signature" row therefore
    // keeps it removed.
    if (!signature_edit.isEmpty()) m.insert(u"signature"_s, json::Value(signature));

    // Accepted rows expect an empty QString, because refusal returns {} when nothing is thrown.
    QCOMPARE(refusal(m, key.public_b64()), message);
}

void TestUpdateManifest::verify_keys_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<QString>("message");
    QTest::newRow("right key") << u"right"_s << QString();
    QTest::newRow("another key") << u"other"_s << kSignature;
    // Only the empty key has its own message; every malformed key ends in the signature refusal.
    QTest::newRow("empty key") << u"empty"_s << u"应用尚未配置更新签名公钥"_s;
    QTest::newRow("31 bytes") << u"31"_s << kSignature;
    QTest::newRow("33 bytes") << u"33"_s << kSignature;
    QTest::newRow("key with line break") << u"break"_s << kSignature;
    QTest::newRow("key without pad") << u"nopad"_s << kSignature;
}

void TestUpdateManifest::verify_keys()
{
    QFETCH(QString, which);
    QFETCH(QString, message);
    const SigningKey key;
    // A second, independently generated key. Its public key must not verify a signature made by
    // key.
    const SigningKey other;
    const Manifest m = key.signed_copy(tamsel::test::sample_manifest());
    // The public key is 32 raw bytes, which is 44 Base64 characters with one "=" (32 = 10·3 + 2).
    // 31 bytes encode with "==", 33 bytes with no padding, and chop(1) removes the single "=".
    QString text = key.public_b64();
    if (which == u"other")
        text = other.public_b64();
    else if (which == u"empty")
        text.clear();
    else if (which == u"31")
        text = QString::fromLatin1(key.public_raw().left(31).toBase64());
    else if (which == u"33")
        text = QString::fromLatin1(QByteArray(key.public_raw() + '\0').toBase64());
    else if (which == u"break")
        text.insert(20, u"\n"_s);
    else if (which == u"nopad")
        text.chop(1);
    QCOMPARE(refusal(m, text), message);

    // A manifest that fails an earlier step reports that step, also with an empty key.
    if (which == u"empty") {
        Manifest wrong = m;
        wrong.insert(u"app_id"_s, json::Value(u"x"_s));
        // The app_id step comes before the key check, so its message wins even when no key is
        // given.
        QCOMPARE(refusal(wrong, text), u"更新清单不属于当前应用"_s);
    }
}

void TestUpdateManifest::verify_returns_manifest_unchanged()
{
    const SigningKey key;
    Manifest m = key.signed_copy(tamsel::test::sample_manifest());
    // The extra member is added after signing and must survive verification untouched.
    m.insert(u"extra"_s, json::Value(1));
    const Manifest copy = m;
    // verify_manifest returns a reference to its own argument, as the address comparison shows,
    // and the manifest stays equal to the copy taken before.
    const Manifest& result = tamsel::verify_manifest(m, key.public_b64());
    QCOMPARE(&result, &m);
    QVERIFY(m == copy);
}

void TestUpdateManifest::empty_built_in_key_refuses_everything()
{
    // QSKIP ends this slot as skipped, so the rest runs only when UPDATE_PUBLIC_KEY is empty.
    if (!tamsel::UPDATE_PUBLIC_KEY.isEmpty()) QSKIP("this build carries a publisher key");
    const SigningKey key;
    const Manifest m = key.signed_copy(tamsel::test::sample_manifest());
    // The one-argument call must refuse even a manifest validly signed by a test key. This line
    // fails the test if nothing is thrown, so the try below always reaches its catch.
    QVERIFY_THROWS_EXCEPTION(tamsel::ValueError, tamsel::verify_manifest(m));
    try {
        tamsel::verify_manifest(m);
    } catch (const tamsel::ValueError& e) {
        QCOMPARE(e.message(), u"应用尚未配置更新签名公钥"_s);
    }
}

void TestUpdateManifest::version_order_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("order");  // sign of a compared with b
    // Numeric parts are compared as numbers, so 10 beats 9.
    QTest::newRow("minor by value") << u"1.10.0"_s << u"1.9.9"_s << 1;
    QTest::newRow("release above rc") << u"2.0.0"_s << u"2.0.0-rc.1"_s << 1;
    QTest::newRow("rc above beta") << u"2.0.0-rc.1"_s << u"2.0.0-beta.2"_s << 1;
    // The suffix is compared as one string, so "beta.10" sorts below "beta.9" because '1' precedes
    // '9'.
    QTest::newRow("suffix as text") << u"2.0.0-beta.10"_s << u"2.0.0-beta.9"_s << -1;
    // A "+" suffix ranks like a pre-release suffix, below the bare version. The next row shows the
    // separator itself is not part of the key.
    QTest::newRow("build suffix below plain") << u"2.0.0+build.7"_s << u"2.0.0"_s << -1;
    QTest::newRow("separator not in key") << u"2.0.0-x"_s << u"2.0.0+x"_s << 0;
    // Leading zeros, surrounding blanks and leading v's do not change the key.
    QTest::newRow("leading zeros") << u"02.0.0"_s << u"2.0.0"_s << 0;
    QTest::newRow("leading v") << u" vv2.0.0 "_s << u"2.0.0"_s << 0;
    QTest::newRow("equal") << u"1.4.0"_s << u"1.4.0"_s << 0;
    QTest::newRow("older") << u"1.3.9"_s << u"1.4.0"_s << -1;
    QTest::newRow("newer over 0.0.0") << u"0.0.1"_s << u"0.0.0"_s << 1;
    // Arabic-Indic digits U+0661 to U+0663 in numeric parts read as 1, 2 and 3.
    QTest::newRow("other script digits") << u"\u0661.\u0662.\u0663"_s << u"1.2.3"_s << 0;
    // Parts longer than 64 bits are still compared exactly.
    QTest::newRow("beyond 64 bits") << u"1.99999999999999999999999.0"_s << u"1.99999999999999999999998.0"_s << 1;
    // Suffixes compare by code point, so 'Z' (U+005A) sorts below 'a' (U+0061).
    QTest::newRow("suffix code point order") << u"1.0.0-Z"_s << u"1.0.0-a"_s << -1;
}

void TestUpdateManifest::version_order()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, order);
    // is_newer is strict. For equal rows both calls give false, and only the keys compare equal.
    QCOMPARE(tamsel::is_newer(a, b), order > 0);
    QCOMPARE(tamsel::is_newer(b, a), order < 0);
    QCOMPARE(tamsel::version_key(a) == tamsel::version_key(b), order == 0);
}

void TestUpdateManifest::invalid_versions_data()
{
    QTest::addColumn<QString>("text");
    // Rows cover a capital V, too few or too many parts, an empty part, a negative, an empty or
    // underscored suffix and non-ASCII text. Arabic-Indic digits allowed in parts are refused in a
    // suffix.
    for (const QString& text : {u"V2.0.0"_s, u"2.0"_s, u"2.0.0-"_s, u"2.0.0-rc_1"_s, u"2.0.0.0"_s, u""_s,
                                u"2.0.0\u00e9"_s, u"-1.0.0"_s, u"1..0"_s, u"2.0.0-\u0661"_s})
        QTest::newRow(qPrintable(text.isEmpty() ? u"(empty)"_s : text)) << text;
}

void TestUpdateManifest::invalid_versions()
{
    QFETCH(QString, text);
    try {
        tamsel::version_key(text);
        // Reached only if version_key accepted the text.
        QFAIL("accepted");
    } catch (const tamsel::ValueError& e) {
        // The message is the fixed prefix followed by the text exactly as passed.
        QCOMPARE(e.message(), u"版本号格式无效："_s + text);
    }
    // Either side of a comparison refuses the same way.
    QVERIFY_THROWS_EXCEPTION(tamsel::ValueError, tamsel::is_newer(u"1.0.0"_s, text));
}

// Runs without a GUI application. The .moc include is needed because the Q_OBJECT class is
// declared in this .cpp.
QTEST_GUILESS_MAIN(TestUpdateManifest)
#include "test_update_manifest.moc"
