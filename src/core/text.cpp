/*
 * Provides string helpers for white-space trimming, code-point counting, cutting and ordering,
 * file suffixes, ISO day checks, and formatting and parsing numbers independently of the locale.
 * The code-point helpers walk UTF-16 through cp_at, which joins surrogate pairs and counts a lone
 * surrogate as one code point. The number parsers copy ASCII text into a byte buffer, check a
 * strict grammar by hand and then call std::from_chars.
 */
#include "core/text.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <system_error>

namespace tamsel {

namespace {

// Code point at `i` and the number of UTF-16 units it takes (a lone surrogate is one code point of its own).
char32_t cp_at(QStringView s, qsizetype i, qsizetype* width)
{
    // Requires i < s.size().
    const char16_t c = s[i].unicode();
    // A high surrogate at the end, or one followed by anything but a low surrogate, has width 1.
    if (QChar::isHighSurrogate(c) && i + 1 < s.size() && QChar::isLowSurrogate(s[i + 1].unicode())) {
        *width = 2;
        return QChar::surrogateToUcs4(c, s[i + 1].unicode());
    }
    *width = 1;
    return c;
}

// ASCII text of at most `max` units, else empty: the number parsers work on bytes.
bool to_ascii(QStringView s, char* out, qsizetype max)
{
    // Empty text fails, so callers can rely on at least one byte; the buffer is not
    // NUL-terminated.
    if (s.isEmpty() || s.size() > max) return false;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        if (c >= 0x80) return false;
        out[i] = static_cast<char>(c);
    }
    return true;
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// Rough power of ten of a grammar-checked decimal (positive: at least 1), enough to tell overflow from underflow.
long long decimal_magnitude(const char* p, const char* end)
{
    // The count is the number of integer digits after leading zeros, lowered by the zeros after
    // the point when the integer part is zero, plus the exponent. Examples: "123.4" gives 3,
    // "0.004" gives −2, "1e400" gives 401, and "1e-400" gives −399.
    if (*p == '-') ++p;
    long long magnitude = 0;
    bool seen_nonzero = false;
    while (p < end && is_digit(*p)) {
        seen_nonzero = seen_nonzero || *p != '0';
        if (seen_nonzero) ++magnitude;
        ++p;
    }
    if (p < end && *p == '.') {
        ++p;
        while (!seen_nonzero && p < end && is_digit(*p)) {
            seen_nonzero = *p != '0';
            if (!seen_nonzero) --magnitude;
            ++p;
        }
        while (p < end && is_digit(*p)) ++p;
    }
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        const bool negative = *p == '-';
        if (*p == '-' || *p == '+') ++p;
        long long exponent = 0;
        // The cap keeps a long exponent from overflowing the count.
        for (; p < end; ++p) exponent = std::min<long long>(exponent * 10 + (*p - '0'), 1000000000LL);
        magnitude += negative ? -exponent : exponent;
    }
    return magnitude;
}

}  // namespace

bool is_ws(char32_t c)
{
    // Zero-width characters such as U+200B fall outside 0x2000–0x200A and are not white space
    // here.
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

QString strip_ws(QStringView s)
{
    // Every white-space character lies in the BMP, so unit-wise tests never cut a surrogate pair.
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && is_ws(s[begin].unicode())) ++begin;
    while (end > begin && is_ws(s[end - 1].unicode())) --end;
    // Text that is all white space gives an empty string.
    return s.sliced(begin, end - begin).toString();
}

qsizetype cp_length(QStringView s)
{
    qsizetype n = 0;
    // cp_at sets w on each pass. Example: "a" followed by one emoji is 3 units and 2 code points.
    for (qsizetype i = 0, w = 0; i < s.size(); i += w) {
        cp_at(s, i, &w);
        ++n;
    }
    return n;
}

QString cp_left(QStringView s, qsizetype n)
{
    qsizetype i = 0;
    // An n of zero or less gives empty text, an n past the end gives the whole text, and a
    // surrogate pair is never split.
    for (qsizetype w = 0; n > 0 && i < s.size(); i += w, --n) cp_at(s, i, &w);
    return s.first(i).toString();
}

int cp_compare(QStringView a, QStringView b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        qsizetype wa = 0;
        qsizetype wb = 0;
        const char32_t ca = cp_at(a, i, &wa);
        const char32_t cb = cp_at(b, j, &wb);
        // This is code-point order, not UTF-16 unit order. Example: U+FF5E sorts before U+1F600
        // here, though the emoji's first unit, 0xD83D, is smaller.
        if (ca != cb) return ca < cb ? -1 : 1;
        i += wa;
        j += wb;
    }
    // When one text is a prefix of the other, the shorter sorts first.
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

bool cp_less(QStringView a, QStringView b)
{
    return cp_compare(a, b) < 0;
}

QString file_suffix(QStringView name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    // No dot, a leading dot only (".bashrc") or a trailing dot gives no suffix. The suffix keeps
    // its dot: "a.tar.gz" gives ".gz".
    if (dot <= 0 || dot == name.size() - 1) return {};
    return name.sliced(dot).toString();
}

bool is_iso_day(QStringView s)
{
    // The check needs the exact shape YYYY-MM-DD with ASCII digits.
    if (s.size() != 10 || s[4] != u'-' || s[7] != u'-') return false;
    int parts[3] = {0, 0, 0};
    const qsizetype starts[3] = {0, 5, 8};
    const qsizetype lengths[3] = {4, 2, 2};
    for (int p = 0; p < 3; ++p) {
        for (qsizetype k = 0; k < lengths[p]; ++k) {
            const char16_t c = s[starts[p] + k].unicode();
            if (c < u'0' || c > u'9') return false;
            parts[p] = parts[p] * 10 + (c - u'0');
        }
    }
    const int year = parts[0];
    const int month = parts[1];
    const int day = parts[2];
    // Year 0000 is refused. The leap rule is Gregorian: "2000-02-29" is valid, while "1900-02-29"
    // is not.
    if (year < 1 || month < 1 || month > 12 || day < 1) return false;
    static constexpr int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    const int limit = month == 2 && leap ? 29 : days[month - 1];
    return day <= limit;
}

QString format_int(qint64 v)
{
    // The buffer fits the longest qint64, "-9223372036854775808", which is 20 characters.
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return QString::fromLatin1(buf, r.ptr - buf);
}

QString format_double(double v)
{
    char buf[32];
    // Without a precision, to_chars writes the shortest text that reads back to the same double.
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return QString::fromLatin1(buf, r.ptr - buf);
}

std::optional<qint64> parse_int(QStringView s)
{
    char buf[32];
    // Text longer than 32 units is refused even when it is all digits.
    if (!to_ascii(s, buf, sizeof buf)) return std::nullopt;
    const char* p = buf;
    const char* end = buf + s.size();
    // Only '-' is accepted as a sign. Overflow makes from_chars report an error, so
    // "9223372036854775808" gives nullopt.
    if (*p == '-') ++p;
    if (p == end) return std::nullopt;
    for (const char* q = p; q < end; ++q) {
        if (!is_digit(*q)) return std::nullopt;
    }
    qint64 v = 0;
    const auto r = std::from_chars(buf, end, v);
    if (r.ec != std::errc() || r.ptr != end) return std::nullopt;
    return v;
}

std::optional<double> parse_double(QStringView s)
{
    // The buffer is sized to the input, so there is no length limit here.
    std::string text(static_cast<size_t>(s.size()), '\0');
    if (!to_ascii(s, text.data(), s.size())) return std::nullopt;
    const char* buf = text.data();
    const char* p = buf;
    const char* end = buf + s.size();
    auto digits = [&] {
        const char* start = p;
        while (p < end && is_digit(*p)) ++p;
        return p > start;
    };
    // The grammar is an optional '-', digits, an optional '.' with digits, and an optional
    // exponent. ".5", "5.", "+1", "inf" and "nan" are refused.
    if (p < end && *p == '-') ++p;
    if (!digits()) return std::nullopt;
    if (p < end && *p == '.') {
        ++p;
        if (!digits()) return std::nullopt;
    }
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p < end && (*p == '+' || *p == '-')) ++p;
        if (!digits()) return std::nullopt;
    }
    if (p != end) return std::nullopt;
    double v = 0;
    const auto r = std::from_chars(buf, end, v);
    if (r.ptr != end) return std::nullopt;
    if (r.ec == std::errc::result_out_of_range) {
        // from_chars reports underflow and overflow alike: a tiny value is zero, a huge one is refused.
        if (decimal_magnitude(buf, end) > 0) return std::nullopt;
        return buf[0] == '-' ? -0.0 : 0.0;
    }
    if (r.ec != std::errc()) return std::nullopt;
    return v;
}

QString html_escape(QStringView s)
{
    // toHtmlEscaped covers &, <, > and "; the apostrophe is added here.
    return s.toString().toHtmlEscaped().replace(u'\'', QStringLiteral("&#39;"));
}

}  // namespace tamsel
