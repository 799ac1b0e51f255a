/*
 * Unit tests for the text helpers in core/text.h: a white-space set, trimming, code-point counting
 * and ordering, file suffixes, ISO day checks, strict integer and double parsing,
 * locale-independent number formatting and HTML escaping. Each data-driven test pairs a *_data
 * slot, which adds one row per case, with a slot that fetches the columns and compares one call's
 * result; QTest runs that slot once per row. The tests share no state, except that format_numbers
 * changes the process-wide default QLocale and C numeric locale and sets both back before its
 * round-trip loop.
 */
#include "core/text.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;
using namespace tamsel;

class TestText final : public QObject {
    Q_OBJECT

private slots:
    void white_space_set();
    void strip_ws_data();
    void strip_ws();
    void code_points();
    void cp_compare_data();
    void cp_compare();
    void file_suffix_data();
    void file_suffix();
    void is_iso_day_data();
    void is_iso_day();
    void parse_int_data();
    void parse_int();
    void parse_double_data();
    void parse_double();
    void format_numbers();
    void html_escape();
};

// Every code point from 0 to 0x10FFFF is tried, so the set must match exactly, with nothing extra.
// Both lists are built in ascending order because QCOMPARE checks them element by element.
void TestText::white_space_set()
{
    QList<char32_t> expected;
    for (char32_t c = 0x09; c <= 0x0D; ++c) expected << c;
    // U+001C to U+001F, the file, group, record and unit separators, count as white space next to
    // the plain space U+0020.
    for (char32_t c = 0x1C; c <= 0x20; ++c) expected << c;
    expected << 0x85 << 0xA0 << 0x1680;
    for (char32_t c = 0x2000; c <= 0x200A; ++c) expected << c;
    expected << 0x2028 << 0x2029 << 0x202F << 0x205F << 0x3000;

    QList<char32_t> found;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (is_ws(c)) found << c;
    }
    QCOMPARE(found, expected);
}

void TestText::strip_ws_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    // An empty input must come back empty.
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("only white space") << u" \t\u3000\u00A0\n"_s << QString();
    QTest::newRow("ideographic spaces") << u"\u3000班会\u3000"_s << u"班会"_s;
    QTest::newRow("inner kept") << u" 班会: 3/4 "_s << u"班会: 3/4"_s;
    QTest::newRow("file separators") << u"\u001Cx\u001F"_s << u"x"_s;
    // Controls outside the set stay, even at the edge of the text.
    QTest::newRow("control U+0001 is not white space") << u"x\u0001"_s << u"x\u0001"_s;
    // Characters that other trimmers treat as space but the set leaves out.
    QTest::newRow("zero width space") << u"\u200Bx\u200B"_s << u"\u200Bx\u200B"_s;
    QTest::newRow("byte order mark") << u"\uFEFFx"_s << u"\uFEFFx"_s;
    QTest::newRow("mongolian vowel separator") << u"\u180Ex"_s << u"\u180Ex"_s;
    // The emoji is a surrogate pair, so the trimmer must not split it while looking for white
    // space at the ends.
    QTest::newRow("astral kept") << u" \U0001F600 "_s << u"\U0001F600"_s;
}

void TestText::strip_ws()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(tamsel::strip_ws(input), expected);
}

void TestText::code_points()
{
    const QString s = u"a\U0001F600中\U00020000"_s;  // 6 UTF-16 units, 4 code points
    QCOMPARE(s.size(), 6);
    QCOMPARE(cp_length(s), 4);
    QCOMPARE(cp_left(s, 0), QString());
    QCOMPARE(cp_left(s, 1), u"a"_s);
    QCOMPARE(cp_left(s, 2), u"a\U0001F600"_s);
    QCOMPARE(cp_left(s, 3), u"a\U0001F600中"_s);
    // A count past the end returns the whole string, and a negative count (below) returns an empty
    // one.
    QCOMPARE(cp_left(s, 10), s);
    QCOMPARE(cp_left(s, -1), QString());

    // A lone surrogate counts as one code point and is never joined to its neighbour.
    const QString lone = QString(QChar(0xD800)) + u"x"_s;
    // The unpaired U+D800 followed by x counts as two code points, not as a broken pair joined to
    // x.
    QCOMPARE(cp_length(lone), 2);
    QCOMPARE(cp_left(lone, 1), QString(QChar(0xD800)));

    // Sixty Chinese characters are sixty code points, not bytes.
    const QString chinese = QString(70, QChar(0x73ED));
    // Each U+73ED is a single UTF-16 unit, so 60 code points are also 60 units out of the 70.
    QCOMPARE(cp_left(chinese, 60).size(), 60);
}

void TestText::cp_compare_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("sign");
    QTest::newRow("equal") << u"abc"_s << u"abc"_s << 0;
    QTest::newRow("prefix") << u"ab"_s << u"abc"_s << -1;
    // U+0042 sorts before U+0061, so the order is by raw code point with no case folding.
    QTest::newRow("ascii") << u"B"_s << u"a"_s << -1;
    // UTF-16 puts a surrogate (U+D83D) before U+FF61; code points put U+FF61 before U+1F600.
    QTest::newRow("astral after BMP") << u"\U0001F600"_s << u"\uFF61"_s << 1;
    QTest::newRow("BMP before astral") << u"\uFFFF"_s << u"\U00010000"_s << -1;
    QTest::newRow("chinese") << u"一"_s << u"二"_s << -1;  // U+4E00 < U+4E8C
}

void TestText::cp_compare()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, sign);
    const int r = tamsel::cp_compare(a, b);
    // Only the sign of the result is defined, so it is reduced to -1, 0 or 1 before comparing.
    QCOMPARE((r > 0) - (r < 0), sign);
    // Swapping the arguments must flip the order, and cp_less must agree with cp_compare.
    QCOMPARE(tamsel::cp_compare(b, a) > 0, sign < 0);
    QCOMPARE(cp_less(a, b), sign < 0);
}

void TestText::file_suffix_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("suffix");
    // The suffix keeps its dot and its case as written.
    QTest::newRow("plain") << u"IMG_0815.JPG"_s << u".JPG"_s;
    QTest::newRow("last dot") << u"a.tar.gz"_s << u".gz"_s;
    // A dot at the start of the name does not begin a suffix; the last dot must have text on both
    // sides.
    QTest::newRow("leading dot only") << u".bashrc"_s << QString();
    QTest::newRow("trailing dot") << u"name."_s << QString();
    QTest::newRow("no dot") << u"README"_s << QString();
    QTest::newRow("only a dot") << u"."_s << QString();
    QTest::newRow("two dots") << u".."_s << QString();
    // A leading dot does not stop a later dot from giving a suffix.
    QTest::newRow("hidden with suffix") << u".x.png"_s << u".png"_s;
    QTest::newRow("chinese") << u"照片.jpeg"_s << u".jpeg"_s;
}

void TestText::file_suffix()
{
    QFETCH(QString, name);
    QFETCH(QString, suffix);
    QCOMPARE(tamsel::file_suffix(name), suffix);
}

void TestText::is_iso_day_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::newRow("plain") << u"2026-03-14"_s << true;
    QTest::newRow("leap day") << u"2024-02-29"_s << true;
    // 2000 is divisible by 400 and so is a leap year; 1900 below is divisible by 100 but not by
    // 400 and is not.
    QTest::newRow("leap 2000") << u"2000-02-29"_s << true;
    QTest::newRow("no leap 1900") << u"1900-02-29"_s << false;
    QTest::newRow("no leap 2026") << u"2026-02-29"_s << false;
    QTest::newRow("feb 30") << u"2026-02-30"_s << false;
    QTest::newRow("april 31") << u"2026-04-31"_s << false;
    QTest::newRow("month 13") << u"2026-13-01"_s << false;
    QTest::newRow("month 0") << u"2026-00-10"_s << false;
    QTest::newRow("day 0") << u"2026-01-00"_s << false;
    // Year 0000 is refused even though its shape is right.
    QTest::newRow("year 0") << u"0000-01-01"_s << false;
    // Each field must be zero-padded to its full width: four, two and two digits.
    QTest::newRow("short") << u"2026-3-14"_s << false;
    QTest::newRow("slashes") << u"2026/03/14"_s << false;
    QTest::newRow("compact") << u"20260314"_s << false;
    QTest::newRow("time") << u"2026-03-14T00:00"_s << false;
    QTest::newRow("spaces") << u" 2026-03-14"_s << false;
    // Only ASCII digits count; fullwidth and Arabic-Indic digits are refused although they are
    // decimal digits.
    QTest::newRow("fullwidth digits") << u"２０２６-03-14"_s << false;
    QTest::newRow("arabic-indic digits") << u"\u0662\u0660\u0662\u0666-03-14"_s << false;
    QTest::newRow("empty") << QString() << false;
}

void TestText::is_iso_day()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QCOMPARE(tamsel::is_iso_day(text), valid);
}

void TestText::parse_int_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<qint64>("value");
    QTest::newRow("zero") << u"0"_s << true << qint64(0);
    QTest::newRow("negative") << u"-42"_s << true << qint64(-42);
    QTest::newRow("leading zeros") << u"007"_s << true << qint64(7);
    // Both qint64 limits are accepted exactly, and the text one past the maximum fails instead of
    // wrapping around.
    QTest::newRow("max") << u"9223372036854775807"_s << true << std::numeric_limits<qint64>::max();
    QTest::newRow("min") << u"-9223372036854775808"_s << true << std::numeric_limits<qint64>::min();
    QTest::newRow("over max") << u"9223372036854775808"_s << false << qint64(0);
    // A leading plus sign is refused; only a minus may precede the digits.
    QTest::newRow("plus") << u"+1"_s << false << qint64(0);
    QTest::newRow("space") << u" 1"_s << false << qint64(0);
    QTest::newRow("trailing space") << u"1 "_s << false << qint64(0);
    QTest::newRow("minus only") << u"-"_s << false << qint64(0);
    QTest::newRow("empty") << QString() << false << qint64(0);
    QTest::newRow("decimal") << u"1.0"_s << false << qint64(0);
    QTest::newRow("fullwidth") << u"１"_s << false << qint64(0);
    QTest::newRow("hex") << u"0x10"_s << false << qint64(0);
}

void TestText::parse_int()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(qint64, value);
    const std::optional<qint64> r = tamsel::parse_int(text);
    QCOMPARE(r.has_value(), ok);
    // The value is checked only when parsing succeeded, so the 0 in failing rows is a placeholder.
    if (ok) QCOMPARE(*r, value);
}

void TestText::parse_double_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("value");
    QTest::newRow("int") << u"3"_s << true << 3.0;
    QTest::newRow("decimal") << u"-0.5"_s << true << -0.5;
    QTest::newRow("exponent") << u"1.5e3"_s << true << 1500.0;
    QTest::newRow("exponent sign") << u"25E-1"_s << true << 2.5;
    // Values too small for a double read as 0 and succeed, while values too large (1e400 and the
    // 400 nines below) fail.
    QTest::newRow("underflow is zero") << u"1e-400"_s << true << 0.0;
    QTest::newRow("long underflow is zero") << u"0.000001e-399"_s << true << 0.0;
    QTest::newRow("overflow") << u"1e400"_s << false << 0.0;
    QTest::newRow("long overflow") << (QString(400, u'9') + u".5"_s) << false << 0.0;
    // Digits are required on both sides of the decimal point.
    QTest::newRow("bare dot end") << u"1."_s << false << 0.0;
    QTest::newRow("bare dot start") << u".5"_s << false << 0.0;
    QTest::newRow("plus") << u"+1"_s << false << 0.0;
    QTest::newRow("comma") << u"1,5"_s << false << 0.0;
    // Words such as inf and nan and hex floats are refused.
    QTest::newRow("inf") << u"inf"_s << false << 0.0;
    QTest::newRow("nan") << u"nan"_s << false << 0.0;
    QTest::newRow("hex") << u"0x1p3"_s << false << 0.0;
    QTest::newRow("space") << u"1 "_s << false << 0.0;
    QTest::newRow("empty exponent") << u"1e"_s << false << 0.0;
    QTest::newRow("empty") << QString() << false << 0.0;
}

void TestText::parse_double()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(double, value);
    const std::optional<double> r = tamsel::parse_double(text);
    QCOMPARE(r.has_value(), ok);
    if (ok) QCOMPARE(*r, value);
}

void TestText::format_numbers()
{
    // Under a locale with a decimal comma the text must not change.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German));
    // Both the Qt default locale and the C numeric locale are changed, so a formatter that read
    // either one would show a comma here.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    QCOMPARE(format_int(1234567), u"1234567"_s);
    QCOMPARE(format_int(std::numeric_limits<qint64>::min()), u"-9223372036854775808"_s);
    QCOMPARE(format_double(0.1), u"0.1"_s);
    QCOMPARE(format_double(2.5), u"2.5"_s);
    QCOMPARE(format_double(-3), u"-3"_s);
    // Large magnitudes come out in exponent form with an explicit sign on the exponent.
    QCOMPARE(format_double(1e21), u"1e+21"_s);
    // The C numeric locale is set back to "C" and the Qt default to the saved one.
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(saved);

    // Shortest text that reads back the same value.
    for (double v : {0.1 + 0.2, 1.0 / 3.0, 5e-324, 1.7976931348623157e308, -123.456}) {
        const std::optional<double> back = tamsel::parse_double(format_double(v));
        QVERIFY(back.has_value());
        QCOMPARE(*back, v);
    }
}

void TestText::html_escape()
{
    // All five of the characters < > & " and ' are replaced, the single quote by &#39;, and
    // non-ASCII text passes unchanged.
    QCOMPARE(tamsel::html_escape(u"<b>a&b</b> \"x\" 'y' 中"_s),
             u"&lt;b&gt;a&amp;b&lt;/b&gt; &quot;x&quot; &#39;y&#39; 中"_s);
}

// The tests need no QApplication, so the appless main is enough; the moc include below is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_APPLESS_MAIN(TestText)
#include "test_text.moc"
