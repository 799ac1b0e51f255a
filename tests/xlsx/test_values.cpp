// Date serials, ISO dates, date formats and cell references.

#include "xlsx/cell_ref.h"
#include "xlsx/dates.h"
#include "xlsx/style.h"

#include <QTest>

#include <limits>

using namespace Qt::StringLiterals;
using namespace tamsel::xlsx;

// Data-driven QTest: each `_data` slot declares named columns and rows, and QTest then runs the
// slot of the same name once per row, with QFETCH reading the row's values by column name and
// type.
class ValuesTest final : public QObject {
    Q_OBJECT

private slots:
    void serials_data();
    void serials();
    void iso_dates_data();
    void iso_dates();
    void date_formats_data();
    void date_formats();
    void references();
};

void ValuesTest::serials_data()
{
    QTest::addColumn<double>("serial");
    QTest::addColumn<bool>("date1904");
    QTest::addColumn<QString>("text");  // "" for no date
    // In the 1900 system, serial 1 is 1900-01-01 and serial 60 is the fictitious 1900-02-29, so
    // serial 61 lands on March 1. The fraction .5 of 60.5 is half a day, which gives 12:00.
    QTest::newRow("first day") << 1.0 << false << u"1900-01-01 00:00:00"_s;
    QTest::newRow("before the leap day") << 59.0 << false << u"1900-02-28 00:00:00"_s;
    QTest::newRow("fictitious leap day") << 60.5 << false << u"1900-02-29 12:00:00"_s;
    QTest::newRow("after the leap day") << 61.0 << false << u"1900-03-01 00:00:00"_s;
    // Serial 0 is day zero of the 1900 base, shown as 1899-12-31, and 0.25 of a day is 6 hours.
    QTest::newRow("time only") << 0.25 << false << u"1899-12-31 06:00:00"_s;
    QTest::newRow("2024") << 45292.0 << false << u"2024-01-01 00:00:00"_s;
    // 59.6 seconds past midnight rounds to 60 whole seconds, which gives 00:01:00, so seconds are
    // rounded to the nearest second rather than cut.
    QTest::newRow("seconds round") << 45292.0 + 59.6 / 86400 << false << u"2024-01-01 00:01:00"_s;
    // The fraction lies a few microseconds short of the next midnight; rounding to the second
    // carries into the date, giving January 2.
    QTest::newRow("rounds into next day") << 45292.9999999999 << false << u"2024-01-02 00:00:00"_s;
    // 2000 is divisible by 400, so its February 29 exists. It is serial 36585.
    QTest::newRow("leap year 2000") << 36585.0 << false << u"2000-02-29 00:00:00"_s;
    QTest::newRow("last day") << 2958465.0 << false << u"9999-12-31 00:00:00"_s;
    // One day past serial 2958465 (9999-12-31) gives nullopt, which the slot turns into an empty
    // string.
    QTest::newRow("past the last day") << 2958466.0 << false << QString();
    QTest::newRow("negative") << -1.0 << false << QString();
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << false << QString();
    // In the 1904 system, serial 0 is 1904-01-01 and the serials are 1462 lower. For example,
    // 45292 − 1462 = 43830 is again 2024-01-01.
    QTest::newRow("1904 zero") << 0.0 << true << u"1904-01-01 00:00:00"_s;
    QTest::newRow("1904 2024") << 43830.5 << true << u"2024-01-01 12:00:00"_s;
}

void ValuesTest::serials()
{
    QFETCH(double, serial);
    QFETCH(bool, date1904);
    QFETCH(QString, text);
    // `value_or(QString())` turns a refused value into a null string, so a row expecting QString()
    // passes only when the conversion returned nothing.
    QCOMPARE(serial_to_text(serial, date1904).value_or(QString()), text);
}

// Date cells of strict files: dates and date-times as they are; a time of day or a duration from the date base,
// as the same value saved as a serial number reads.
void ValuesTest::iso_dates_data()
{
    QTest::addColumn<QString>("iso");
    QTest::addColumn<bool>("date1904");
    QTest::addColumn<QString>("text");  // "" for no date: the cell shows its raw text
    QTest::newRow("date") << u"2024-03-01"_s << false << u"2024-03-01 00:00:00"_s;
    QTest::newRow("minutes") << u"2024-03-01T08:30"_s << false << u"2024-03-01 08:30:00"_s;
    // The zone designator Z is accepted and does not shift the time; 15.6 seconds rounds to 16.
    QTest::newRow("fraction and zone") << u"2024-03-01T08:30:15.6Z"_s << false << u"2024-03-01 08:30:16"_s;
    // The +08:00 offset is not applied: the clock reading is kept as written, and 59.7 seconds
    // rounds up, carrying through the minute, hour, day and year into 2025-01-01.
    QTest::newRow("offset") << u"2024-12-31T23:59:59.7+08:00"_s << false << u"2025-01-01 00:00:00"_s;
    // A full date-time is read as is, so the 1904 flag leaves it unchanged; only bare times and
    // durations count from the base.
    QTest::newRow("date-time, 1904 dates") << u"2024-03-01T08:30"_s << true << u"2024-03-01 08:30:00"_s;
    // 2023 is not a leap year, so February 29 is refused rather than rolled over to March 1.
    QTest::newRow("not a day") << u"2023-02-29"_s << false << QString();
    QTest::newRow("garbage") << u"2024-03-01X"_s << false << QString();
    QTest::newRow("hour 25") << u"2024-03-01T25:00"_s << false << QString();

    // A bare time counts from day zero of the base (1899-12-31 here). Its long fraction lies just
    // below 11:00:00 and rounds up to it.
    QTest::newRow("time") << u"10:59:59.9999999999984025"_s << false << u"1899-12-31 11:00:00"_s;
    QTest::newRow("time, 1904 dates") << u"10:59:59.9999999999984025"_s << true << u"1904-01-01 11:00:00"_s;
    QTest::newRow("time in minutes") << u"08:30"_s << false << u"1899-12-31 08:30:00"_s;
    QTest::newRow("time with a zone") << u"08:30:15Z"_s << false << u"1899-12-31 08:30:15"_s;
    // 24:00:00 is accepted as the end of day zero, that is serial 1.0. Any time past it, as in the
    // next row, is refused.
    QTest::newRow("midnight at the end") << u"24:00:00"_s << false << u"1900-01-01 00:00:00"_s;
    QTest::newRow("time past midnight") << u"24:00:01"_s << false << QString();
    QTest::newRow("minute 60") << u"10:60"_s << false << QString();
    QTest::newRow("time with garbage") << u"10:59x"_s << false << QString();

    // A duration is an offset from the base, read like a serial: 11 minutes after day zero.
    QTest::newRow("duration") << u"PT0H11M0.000S"_s << false << u"1899-12-31 00:11:00"_s;
    QTest::newRow("duration, 1904 dates") << u"PT0H11M0.000S"_s << true << u"1904-01-01 00:11:00"_s;
    // One day plus 2.5 hours gives serial 1.104…, which is 1900-01-01 02:30.
    QTest::newRow("duration with days") << u"P1DT2H30M"_s << false << u"1900-01-01 02:30:00"_s;
    QTest::newRow("days only") << u"P59D"_s << false << u"1900-02-28 00:00:00"_s;
    // 60 days plus 12 hours is serial 60.5, so durations go through the same fictitious leap day
    // as the serials above.
    QTest::newRow("the fictitious leap day") << u"P60DT12H"_s << false << u"1900-02-29 12:00:00"_s;
    // Hours are not capped at 24: 36 hours is 1.5 days.
    QTest::newRow("hours past a day") << u"PT36H"_s << false << u"1900-01-01 12:00:00"_s;
    QTest::newRow("seconds round") << u"PT59.6S"_s << false << u"1899-12-31 00:01:00"_s;
    // A comma is taken as the decimal mark, so 1,5 hours is 90 minutes.
    QTest::newRow("decimal comma") << u"PT1,5H"_s << false << u"1899-12-31 01:30:00"_s;
    // Rows from here on are refused: a sign, the units Y, M and W, designators without numbers, H
    // without T, D after T, units out of order, a fraction before the last unit, a total past the
    // last day, and a number with too many digits.
    QTest::newRow("negative duration") << u"-PT1H"_s << false << QString();
    QTest::newRow("years") << u"P1Y"_s << false << QString();
    QTest::newRow("months") << u"P1M"_s << false << QString();
    QTest::newRow("weeks") << u"P1W"_s << false << QString();
    QTest::newRow("nothing") << u"P"_s << false << QString();
    QTest::newRow("nothing after T") << u"P1DT"_s << false << QString();
    QTest::newRow("hours without T") << u"P1H"_s << false << QString();
    QTest::newRow("days after T") << u"PT1D"_s << false << QString();
    QTest::newRow("out of order") << u"PT1M1H"_s << false << QString();
    QTest::newRow("fraction not last") << u"PT1.5H2M"_s << false << QString();
    QTest::newRow("no number") << u"PTH"_s << false << QString();
    QTest::newRow("past the last day") << u"P2958466D"_s << false << QString();
    QTest::newRow("too many digits") << u"PT1234567890123456S"_s << false << QString();
}

void ValuesTest::iso_dates()
{
    QFETCH(QString, iso);
    QFETCH(bool, date1904);
    QFETCH(QString, text);
    // Uses the same nullopt-to-empty mapping as the serial slot.
    QCOMPARE(iso_to_text(iso, date1904).value_or(QString()), text);
}

void ValuesTest::date_formats_data()
{
    // For the built-in ids (under 164 here), only the id decides, since the code column is empty;
    // ids 14, 22, 31, 46 and 57 are dates and 23 is not.
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("date");
    QTest::newRow("general") << 0 << u"General"_s << false;
    QTest::newRow("built-in 14") << 14 << QString() << true;
    QTest::newRow("built-in 22") << 22 << QString() << true;
    QTest::newRow("built-in 31") << 31 << QString() << true;
    QTest::newRow("built-in 46") << 46 << QString() << true;
    QTest::newRow("built-in 57") << 57 << QString() << true;
    QTest::newRow("built-in 23") << 23 << QString() << false;
    // For custom ids, the decision rests on the code alone: date and time letters count only
    // outside quoted text, brackets other than time brackets like [h], backslash escapes, and the
    // characters after `_` and `*`.
    QTest::newRow("custom date") << 164 << u"yyyy/mm/dd"_s << true;
    QTest::newRow("custom time") << 165 << u"[h]:mm"_s << true;
    QTest::newRow("chinese") << 166 << u"yyyy\"年\"m\"月\"d\"日\""_s << true;
    // Here d, a, y and s sit inside quotes, so the code is a number format.
    QTest::newRow("quoted letters") << 167 << u"0.00\"days\""_s << false;
    QTest::newRow("colour bracket") << 168 << u"[Red]0.00;[Blue]-0.00"_s << false;
    QTest::newRow("escaped") << 169 << u"0\\d"_s << false;
    QTest::newRow("padding") << 170 << u"_m0.00*s"_s << false;
    QTest::newRow("scientific") << 171 << u"0.00E+00"_s << false;
    // The locale bracket is skipped, and the yyyy-mm after it makes this a date.
    QTest::newRow("locale bracket date") << 172 << u"[$-804]yyyy-mm"_s << true;
    QTest::newRow("text") << 49 << u"@"_s << false;
}

void ValuesTest::date_formats()
{
    QFETCH(int, id);
    QFETCH(QString, code);
    QFETCH(bool, date);
    QCOMPARE(is_date_format(id, code), date);
}

// Columns are 1-based; 26/27, 52/53 and 702/703 are the points where the name gains a letter or
// rolls over, and each must round-trip through the name.
void ValuesTest::references()
{
    QCOMPARE(column_name(1), u"A"_s);
    QCOMPARE(column_name(26), u"Z"_s);
    QCOMPARE(column_name(27), u"AA"_s);
    QCOMPARE(column_name(kMaxColumns), u"XFD"_s);
    // One past kMaxColumns (XFD) gives an empty name.
    QCOMPARE(column_name(kMaxColumns + 1), QString());
    for (int c : {1, 26, 27, 52, 53, 702, 703, kMaxColumns}) QCOMPARE(column_number(column_name(c)), c);
    // A name past XFD maps to 0.
    QCOMPARE(column_number(u"xfe"), 0);
    // The `$` anchors are ignored, so D4 is row 4, column 4.
    QCOMPARE(parse_cell_ref(u"$D$4"), std::optional<CellRef>(CellRef{4, 4}));
    QCOMPARE(parse_cell_ref(u"D0"), std::nullopt);
    // 1048577 is one row past the last row, 1048576.
    QCOMPARE(parse_cell_ref(u"D1048577"), std::nullopt);
    QCOMPARE(parse_cell_ref(u"4D"), std::nullopt);
    // The corners of a range are put in order, so C3:A1 becomes A1:C3.
    QCOMPARE(parse_range(u"C3:A1"), std::optional<CellRange>(CellRange{{1, 1}, {3, 3}}));
    // A single cell parses as a one-cell range, and range_name always writes both corners.
    QCOMPARE(range_name(*parse_range(u"B2")), u"B2:B2"_s);
    // cell_name takes the row first and then the column.
    QCOMPARE(cell_name(17, 4), u"D17"_s);
}

// Provides main with a QCoreApplication only. The moc include is needed because the Q_OBJECT class
// is declared in this .cpp file.
QTEST_GUILESS_MAIN(ValuesTest)
#include "test_values.moc"
