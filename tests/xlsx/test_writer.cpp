// Writing workbooks: what is written reads back as written (styles, merges, sizes, panes, page set-up), a template's
// look survives the copy, failures leave the old file whole, and numbers ignore the process locale.

#include "core/error.h"
#include "fixtures.h"
#include "xlsx/workbook.h"
#include "xlsx/writer.h"
#include "xlsx/writer_check.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <xlsxwriter.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <map>

using namespace Qt::StringLiterals;
using namespace tamsel;
using namespace tamsel::xlsx;

namespace tamsel::xlsx {

// Failure messages show the parts of a style that differ.
char* toString(const Style& s)
{
    // Each colour prints as kind/argb/theme/indexed, with argb in base 16 and a field width of 8.
    auto color = [](const Color& c) -> QString {
        return QStringLiteral("%1/%2/%3/%4").arg(int(c.kind)).arg(c.argb, 8, 16).arg(c.theme).arg(c.indexed);
    };
    auto edge = [&](const BorderEdge& e) -> QString { return QString::number(int(e.style)) + u':' + color(e.color); };
    const Font& f = s.font;
    // Each `.arg` fills the lowest-numbered placeholder that is left, so the order of the calls
    // must follow %1…%15.
    const QString text = QStringLiteral("font[%1 %2 b%3 i%4 u%5 s%6 v%7 %8 fam%9 cs%10 sch'%11' o%12%13%14%15]")
                             .arg(f.name)
                             .arg(f.size)
                             .arg(f.bold)
                             .arg(f.italic)
                             .arg(int(f.underline))
                             .arg(f.strike)
                             .arg(int(f.script))
                             .arg(color(f.color))
                             .arg(f.family)
                             .arg(f.charset)
                             .arg(f.scheme)
                             .arg(f.outline)
                             .arg(f.shadow)
                             .arg(f.condense)
                             .arg(f.extend) +
                         QStringLiteral(" fill[%1 %2 %3]")
                             .arg(int(s.fill.pattern))
                             .arg(color(s.fill.foreground), color(s.fill.background)) +
                         u" border["_s + edge(s.border.left) + u' ' + edge(s.border.right) + u' ' + edge(s.border.top) +
                         u' ' + edge(s.border.bottom) + u' ' + edge(s.border.diagonal) +
                         QString::number(s.border.diagonal_up) + QString::number(s.border.diagonal_down) +
                         QStringLiteral("] align[%1 %2 w%3 r%4 i%5 s%6 ro%7] fmt'%8' prot[%9%10]")
                             .arg(int(s.alignment.horizontal))
                             .arg(int(s.alignment.vertical))
                             .arg(s.alignment.wrap)
                             .arg(s.alignment.rotation)
                             .arg(s.alignment.indent)
                             .arg(s.alignment.shrink)
                             .arg(s.alignment.reading_order)
                             .arg(s.number_format)
                             .arg(s.protection.locked)
                             .arg(s.protection.hidden);
    // QTest frees the returned string with delete[], which matches qstrdup's new[].
    return qstrdup(text.toUtf8().constData());
}

}  // namespace tamsel::xlsx

namespace {

// Pulls every stored row through the reader until next() returns false. Each row is copied into
// the vector, so the one buffer can be refilled.
std::vector<Row> all_rows(const Workbook& book, int sheet)
{
    std::vector<Row> rows;
    SheetReader reader = book.read_sheet(sheet);
    Row row;
    while (reader.next(row)) rows.push_back(row);
    return rows;
}

// Linear search for the row index, then a column lookup in that row. Returns nullptr when no such
// row was stored.
const Cell* find(const std::vector<Row>& rows, int r, int c)
{
    for (const Row& row : rows) {
        if (row.index == r) return row.find(c);
    }
    return nullptr;
}

// What the writer promises about a style: colours as their RGB value (automatic text is black), and the family
// libxlsxwriter gives every font.
Style normalized(Style s)
{
    // Theme, indexed and RGB forms of a set colour all collapse to plain RGB through rgb(); an
    // unset colour stays default.
    auto canonical = [](Color& c) { c = c.is_set() ? Color::from_rgb(c.rgb()) : Color{}; };
    canonical(s.font.color);
    // Unset font colour and explicit black then compare equal.
    if (!s.font.color.is_set()) s.font.color = Color::from_rgb(0);
    canonical(s.fill.foreground);
    canonical(s.fill.background);
    for (BorderEdge* e : {&s.border.left, &s.border.right, &s.border.top, &s.border.bottom, &s.border.diagonal})
        canonical(e->color);
    if (s.font.family == 2) s.font.family = 0;
    if (s.font.scheme == u"minor" && s.font.name == u"Calibri") s.font.scheme.clear();
    return s;
}

// Exercises font, fill and four different edges; the top edge has a line but no colour, to check
// that a missing colour survives.
Style framed()
{
    Style s;
    s.font.name = u"宋体"_s;
    s.font.size = 14;
    s.font.bold = true;
    s.font.color = Color::from_rgb(0x000000);  // black, not "no colour"
    s.fill = Fill::solid(0xD9EAF7);
    s.border.left = {LineStyle::Thin, Color::from_rgb(0xFF0000)};
    s.border.right = {LineStyle::Thick, Color::from_rgb(0x000000)};
    s.border.top = {LineStyle::Medium, {}};
    s.border.bottom = {LineStyle::Double, Color::from_rgb(0x00AA00)};
    s.alignment.horizontal = HorizontalAlignment::Center;
    s.alignment.vertical = VerticalAlignment::Center;
    return s;
}

}  // namespace

// Each slot writes into dir_ and reads the file back through Workbook. Slots that reuse a file
// name overwrite it.
class WriterTest final : public QObject {
    Q_OBJECT

private slots:
    void round_trip();
    void styles_data();
    void styles();
    void template_copy();
    void failed_save_keeps_old_file();
    void written_check_data();
    void written_check();
    void formula_results();
    void numbers_ignore_locale();
    void invalid_calls_data();
    void invalid_calls();

private:
    // Removed together with its contents when the test object is destroyed.
    QTemporaryDir dir_;
};

void WriterTest::round_trip()
{
    WorkbookWriter writer;
    // Sheets take indices in the order added: 0 and 1.
    SheetWriter& summary = writer.add_sheet(u"汇总表"_s);
    SheetWriter& students = writer.add_sheet(u"学生与寝室"_s);

    const Style frame = framed();
    summary.merge(*parse_range(u"A1:C3"));  // merged before its anchor is written
    // Writes at row 1, column 1 (A1), the anchor of the merged range A1:C3.
    summary.write_text(1, 1, u"第一组"_s, frame);
    summary.write_text(2, 2, u"被合并"_s);  // inner cells of a range hold nothing
    Style value;
    value.number_format = u"0.0\"分\""_s;
    summary.write_number(5, 4, 1.5, value);
    summary.write_number(6, 4, -2.25);
    // A large and a tiny value check that written number text loses no digits.
    summary.write_number(7, 4, 123456789012.0);
    summary.write_number(8, 4, 1e-7);
    summary.write_boolean(9, 4, true);
    summary.write_formula(10, 4, u"=SUM(D5:D8)"_s, value);
    // Leading spaces, a literal _x0041_ sequence and a control character must all read back
    // exactly.
    summary.write_text(11, 4, u"  前后空格 _x0041_ \x01"_s);
    summary.set_row_height(1, 30);
    summary.set_row_height(5, 14.25);
    // Applies one fractional width to columns 1 to 3; column 2 is checked below as a column inside
    // the span.
    summary.set_column_width(1, 3, 13.7109375);
    summary.set_column_width(4, 4, 9.140625);
    summary.set_column_width(5, 5, 13);
    summary.freeze_panes(4, 4);
    summary.set_auto_filter(*parse_range(u"A4:F4"));
    summary.set_show_grid_lines(false);
    summary.set_orientation(Orientation::Landscape);
    // Read back as fit_to_page, with a width of 1 and a height of 1.
    summary.fit_to_pages(1, 1);
    summary.set_page_margins({0.5, 0.4, 0.9, 0.8, 0.2, 0.25});
    summary.set_print_options({true, true, true, true});

    Style text;
    text.number_format = u"@"_s;
    // Under the text format "@", "0012" keeps its leading zeros as text.
    students.write_text(2, 3, u"0012"_s, text);
    students.freeze_panes(2, 1);
    // Makes the second sheet the active one, which active_sheet() reports as 1.
    students.activate();

    const QString path = dir_.filePath(u"round.xlsx"_s);
    writer.save(path);
    const Workbook book(path);
    QCOMPARE(book.sheets().size(), std::size_t(2));
    QCOMPARE(book.sheets()[0].name, u"汇总表"_s);
    QCOMPARE(book.sheets()[1].name, u"学生与寝室"_s);
    QCOMPARE(book.active_sheet(), 1);

    const std::vector<Row> rows = all_rows(book, 0);
    const SheetLayout layout = book.read_layout(0);
    QCOMPARE(find(rows, 1, 1)->text, u"第一组"_s);
    // Styles are compared after normalized(), so colour forms and the added font family do not
    // count as differences.
    QCOMPARE(normalized(book.cell_style(layout, 1, 1)), normalized(frame));
    // The inner cell B2 is either absent or empty.
    QVERIFY(!find(rows, 2, 2) || find(rows, 2, 2)->type == CellType::Empty);
    // Edge cells take the anchor's line of their edge; the inner cell takes none.
    const Border b12 = book.cell_style(layout, 1, 2).border;
    QCOMPARE(b12.top.style, frame.border.top.style);
    QVERIFY(!b12.left.has_line() && !b12.right.has_line() && !b12.bottom.has_line());
    const Border b33 = book.cell_style(layout, 3, 3).border;
    QCOMPARE(b33.right, frame.border.right);
    QCOMPARE(b33.bottom, frame.border.bottom);
    QVERIFY(!b33.top.has_line() && !b33.left.has_line());
    QCOMPARE(book.cell_style(layout, 2, 1).border.left, frame.border.left);
    // B2, inside the range, gets neither a border nor a fill.
    QCOMPARE(book.cell_style(layout, 2, 2).border, Border{});
    QCOMPARE(book.cell_style(layout, 2, 2).fill, Fill{});
    QCOMPARE(layout.merged, std::vector<CellRange>{*parse_range(u"A1:C3")});

    QCOMPARE(find(rows, 5, 4)->number, 1.5);
    QCOMPARE(book.cell_style(layout, 5, 4).number_format, u"0.0\"分\""_s);
    QCOMPARE(find(rows, 6, 4)->number, -2.25);
    QCOMPARE(find(rows, 7, 4)->number, 123456789012.0);
    QCOMPARE(find(rows, 8, 4)->number, 1e-7);
    QVERIFY(find(rows, 9, 4)->boolean());
    // The formula flag is set, while the type stays Empty.
    QVERIFY(find(rows, 10, 4)->formula);
    QCOMPARE(find(rows, 10, 4)->type, CellType::Empty);  // no computed value is stored
    QCOMPARE(find(rows, 11, 4)->text, u"  前后空格 _x0041_ \x01"_s);

    // Heights and widths must come back exactly, fractions included.
    QCOMPARE(layout.row_height(1), std::optional<double>(30));
    QCOMPARE(layout.row_height(5), std::optional<double>(14.25));
    QCOMPARE(layout.column_width(2), std::optional<double>(13.7109375));
    QCOMPARE(layout.column_width(4), std::optional<double>(9.140625));
    QCOMPARE(layout.column_width(5), std::optional<double>(13));
    QCOMPARE(layout.frozen_at, std::optional<CellRef>(CellRef{4, 4}));
    QCOMPARE(layout.auto_filter, parse_range(u"A4:F4"));
    QVERIFY(!layout.show_grid_lines);
    QCOMPARE(layout.page_setup.orientation, Orientation::Landscape);
    QVERIFY(layout.page_setup.fit_to_page);
    QCOMPARE(layout.page_setup.fit_to_width, 1);
    QCOMPARE(layout.page_setup.fit_to_height, 1);
    QCOMPARE(layout.margins, (PageMargins{0.5, 0.4, 0.9, 0.8, 0.2, 0.25}));
    QCOMPARE(layout.print_options, (PrintOptions{true, true, true, true}));

    const SheetLayout second = book.read_layout(1);
    QCOMPARE(second.frozen_at, std::optional<CellRef>(CellRef{2, 1}));
    QCOMPARE(find(all_rows(book, 1), 2, 3)->text, u"0012"_s);
    QCOMPARE(book.cell_style(second, 2, 3).number_format, u"@"_s);
    // The second sheet never turned grid lines off, so they read back as on.
    QVERIFY(second.show_grid_lines);
}

void WriterTest::styles_data()
{
    QTest::addColumn<Style>("style");
    // Builds a default Style and applies one change, so each row isolates one feature.
    auto with = [](auto&& change) {
        Style s;
        change(s);
        return s;
    };
    QTest::newRow("default") << Style{};
    // Explicit black must match a default style after normalization.
    QTest::newRow("black font") << with([](Style& s) { s.font.color = Color::from_rgb(0); });
    QTest::newRow("font") << with([](Style& s) {
        s.font.name = u"宋体"_s;
        s.font.size = 10.5;
        s.font.italic = true;
        s.font.underline = Underline::DoubleAccounting;
        s.font.strike = true;
        s.font.script = VerticalScript::Superscript;
        s.font.family = 3;
        s.font.color = Color::from_rgb(0x2768A8);
    });
    QTest::newRow("solid fill") << with([](Style& s) { s.fill = Fill::solid(0x2768A8); });
    // A black fill has the RGB value 0 but is still a set colour, not "no fill".
    QTest::newRow("solid fill, black") << with([](Style& s) { s.fill = Fill::solid(0); });
    QTest::newRow("solid fill with background") << with([](Style& s) {
        s.fill = Fill{Pattern::Solid, Color::from_rgb(0x2768A8), Color::from_rgb(0x112233)};
    });
    QTest::newRow("pattern fill") << with([](Style& s) {
        s.fill = Fill{Pattern::DarkGrid, Color::from_rgb(0xFF0000), Color::from_rgb(0x000000)};
    });
    QTest::newRow("borders") << with([](Style& s) {
        s.border.left = {LineStyle::MediumDashDotDot, Color::from_rgb(0x123456)};
        s.border.bottom = {LineStyle::Hair, Color::from_rgb(0)};
        s.border.diagonal = {LineStyle::Thin, Color::from_rgb(0xFF0000)};
        s.border.diagonal_up = true;
        s.border.diagonal_down = true;
    });
    QTest::newRow("clockwise text") << with([](Style& s) {
        // In the spreadsheet format, rotations from 91 to 180 are downward angles.
        s.alignment.rotation = 135;
        s.alignment.horizontal = HorizontalAlignment::Right;
        s.alignment.indent = 3;
    });
    QTest::newRow("vertical text") << with([](Style& s) {
        // The value 255 is vertically stacked text in the spreadsheet format.
        s.alignment.rotation = 255;
        s.alignment.vertical = VerticalAlignment::Top;
        s.alignment.wrap = true;
    });
    QTest::newRow("shrink") << with([](Style& s) { s.alignment.shrink = true; });
    QTest::newRow("built-in format") << with([](Style& s) { s.number_format = u"0.00"_s; });
    QTest::newRow("date format") << with([](Style& s) { s.number_format = u"yyyy\"年\"m\"月\"d\"日\""_s; });
    QTest::newRow("protection") << with([](Style& s) { s.protection = {false, true}; });
}

void WriterTest::styles()
{
    QFETCH(Style, style);
    WorkbookWriter writer;
    // One value at B2 (row 2, column 2) carries the style under test.
    writer.add_sheet(u"S"_s).write_number(2, 2, 1, style);
    const QString path = dir_.filePath(u"style.xlsx"_s);
    writer.save(path);
    const Workbook book(path);
    QCOMPARE(normalized(book.cell_style(book.read_layout(0), 2, 2)), normalized(style));
}

void WriterTest::template_copy()
{
    // A template made elsewhere (here directly with libxlsxwriter): its styles, sizes, margins and print options
    // are read, then written into a new workbook, and must read back unchanged.
    const QString template_path = dir_.filePath(u"template.xlsx"_s);
    // encodeName gives the path in the local 8-bit encoding that the C library expects.
    lxw_workbook* wb = workbook_new(QFile::encodeName(template_path).constData());
    lxw_worksheet* ws = workbook_add_worksheet(wb, "模板");
    lxw_format* f = workbook_add_format(wb);
    format_set_font_name(f, "黑体");
    format_set_font_size(f, 18);
    format_set_bold(f);
    format_set_pattern(f, LXW_PATTERN_SOLID);
    // With a solid pattern, libxlsxwriter paints the cell in the bg colour.
    format_set_bg_color(f, 0xFCE4D6);
    format_set_border(f, LXW_BORDER_THIN);
    // All four edges are set thin first; then the right edge is replaced by medium.
    format_set_right(f, LXW_BORDER_MEDIUM);
    format_set_align(f, LXW_ALIGN_CENTER);
    // Horizontal and vertical alignment each take their own call.
    format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
    worksheet_write_string(ws, 0, 0, "标题", f);
    // libxlsxwriter counts rows and columns from 0, so this is row 1, and column 3 below is column
    // 4 (D).
    worksheet_set_row(ws, 0, 28.5, nullptr);
    worksheet_set_column(ws, 0, 0, 13, nullptr);
    worksheet_set_column(ws, 3, 3, 6.5, nullptr);
    worksheet_set_margins(ws, 0.3, 0.3, 0.6, 0.55);
    // The header margin can only be set through the header options; the header text is empty.
    lxw_header_footer_options header{};
    header.margin = 0.35;
    worksheet_set_header_opt(ws, "", &header);
    worksheet_center_horizontally(ws);
    // Writes the file and frees wb.
    QCOMPARE(workbook_close(wb), LXW_NO_ERROR);

    const Workbook source(template_path);
    // Reads the layout of the template's active sheet; its only sheet is the one the template
    // defined.
    const SheetLayout look = source.read_layout(source.active_sheet());
    const Style title = source.cell_style(look, 1, 1);

    WorkbookWriter writer;
    SheetWriter& sheet = writer.add_sheet(u"汇总表"_s);
    sheet.write_text(4, 2, u"复制"_s, title);
    // Row 1's height and the widths of columns A and D move to other places in the copy, so the
    // read values must not depend on position.
    sheet.set_row_height(4, *look.row_height(1));
    sheet.set_column_width(1, 1, *look.column_width(1));
    sheet.set_column_width(2, 2, *look.column_width(4));
    sheet.set_page_margins(look.margins);
    sheet.set_print_options(look.print_options);
    const QString path = dir_.filePath(u"copy.xlsx"_s);
    writer.save(path);

    const Workbook copy(path);
    const SheetLayout layout = copy.read_layout(0);
    QCOMPARE(normalized(copy.cell_style(layout, 4, 2)), normalized(title));
    QCOMPARE(layout.row_height(4), look.row_height(1));
    QCOMPARE(layout.column_width(1), look.column_width(1));
    QCOMPARE(layout.column_width(2), look.column_width(4));
    QCOMPARE(layout.margins, look.margins);
    // The header margin set through the header options must arrive in margins.header.
    QCOMPARE(layout.margins.header, 0.35);
    QCOMPARE(layout.print_options, look.print_options);
    QVERIFY(layout.print_options.horizontal_centered);
}

void WriterTest::failed_save_keeps_old_file()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(u"导出.xlsx"_s);
    {
        // A file with known content stands in the way of the save.
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old content");
    }
    WorkbookWriter writer;
    Style bad;
    bad.number_format = QString(200, u'0');  // longer than the library takes
    writer.add_sheet(u"S"_s).write_number(1, 1, 1, bad);
    // The save fails with ValueError. Then the old bytes are unchanged, and the folder holds no
    // other file, so no temporary file is left behind.
    QVERIFY_THROWS_EXCEPTION(ValueError, writer.save(path));
    QFile old(path);
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("old content"));
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{u"导出.xlsx"_s});

    WorkbookWriter good;
    good.add_sheet(u"S"_s).write_number(1, 1, 1);
    // A directory that does not exist gives FileError.
    QVERIFY_THROWS_EXCEPTION(FileError, good.save(folder.filePath(u"无此目录/a.xlsx"_s)));
    // A directory holding the target name also gives FileError.
    QVERIFY(QDir().mkdir(folder.filePath(u"占位.xlsx"_s)));
    QVERIFY_THROWS_EXCEPTION(FileError, good.save(folder.filePath(u"占位.xlsx"_s)));
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{u"导出.xlsx"_s});

    good.save(path);  // and a good save replaces it
    QCOMPARE(Workbook(path).sheets().size(), std::size_t(1));
}

// The read-back before the rename: whatever the library left broken (a cut file, a flipped byte, an XML part cut
// short by a failed temporary part, a missing part) is refused under the name of the file the user chose, in our
// own words (never the parser's English).
void WriterTest::written_check_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("reason");  // "" for a whole file
    QTest::newRow("whole") << u"none"_s << QString();
    QTest::newRow("file cut short") << u"cut file"_s << u"压缩包的目录无法读取"_s;
    QTest::newRow("byte flipped in a stored part") << u"flip"_s << u"部件“xl/sharedStrings.xml”的校验和不符"_s;
    QTest::newRow("sheet part cut short") << u"cut part"_s << u"部件“xl/worksheets/sheet1.xml”不完整"_s;
    QTest::newRow("shared strings cut short") << u"cut strings"_s << u"部件“xl/sharedStrings.xml”不完整"_s;
    QTest::newRow("tags that do not match")
        << u"bad tags"_s << u"部件“xl/worksheets/sheet1.xml”的 XML 格式错误（第 1 行第 "_s;
    QTest::newRow("workbook part missing") << u"no workbook"_s << u"缺少部件“xl/workbook.xml”"_s;
}

void WriterTest::written_check()
{
    QFETCH(QString, damage);
    QFETCH(QString, reason);
    QTemporaryDir folder;
    const QString file = folder.filePath(u".temp"_s);
    const QString shown = folder.filePath(u"选的.xlsx"_s);
    // A1 holds shared string 0 and B1 holds the number 42.
    QByteArray sheet = test::worksheet(R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1"><v>42</v></c></row>)");
    // Dropping the last 30 bytes cuts off the end of the sheet XML.
    if (damage == u"cut part") sheet.chop(30);
    // Closing the row with </c> leaves the tags unmatched.
    if (damage == u"bad tags") sheet.replace("</row>", "</c>");
    const QByteArray strings =
        R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><si><t>MARKER</t></si></sst>)";
    test::Parts parts =
        test::package({{u"S||worksheet"_s, sheet}}, damage == u"cut strings" ? strings.left(60) : strings);
    if (damage == u"no workbook") {
        parts.erase(
            std::remove_if(parts.begin(), parts.end(), [](const auto& p) { return p.first == u"xl/workbook.xml"; }),
            parts.end());
    }
    // The flip case searches the raw file for MARKER below, so its part must appear there as plain
    // bytes.
    test::zip_parts(file, parts, damage == u"flip");
    if (damage == u"cut file" || damage == u"flip") {
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QByteArray bytes = f.readAll();
        // The zip format keeps its central directory at the end of the file, so cutting 40 bytes
        // makes the directory unreadable.
        if (damage == u"cut file") bytes.chop(40);
        // Changing one byte of MARKER breaks the checksum of that part.
        if (damage == u"flip") bytes[bytes.indexOf("MARKER")] = 'N';
        // Truncates the file, then rewrites the damaged bytes in place.
        QVERIFY(f.resize(0));
        f.write(bytes);
    }

    // An undamaged file must pass; any exception fails the row.
    if (reason.isEmpty()) {
        detail::check_written(file, shown);
        return;
    }
    try {
        detail::check_written(file, shown);
        QFAIL("not refused");
    } catch (const XlsxError& e) {
        // The message names the user's chosen path with native separators, then gives the reason.
        const QString head =
            u"无法写入工作簿："_s + QDir::toNativeSeparators(shown) + u"（写出的文件不完整或已损坏："_s;
        QVERIFY2(e.message().startsWith(head + reason), qPrintable(e.message()));
        QVERIFY2(e.message().endsWith(u"）"_s), qPrintable(e.message()));
        // The temporary name never appears in the message.
        QVERIFY(!e.message().contains(u".temp"_s));
        // Apart from part names and the word XML, the reason is Chinese.
        static const QRegularExpression part_names(u"“[^”]*”"_s);
        // After the quoted part names and the word XML are removed, no Latin letter may remain.
        const QString words = e.message().mid(head.size()).remove(part_names).remove(u"XML"_s);
        QVERIFY2(!words.contains(QRegularExpression(u"[A-Za-z]"_s)), qPrintable(e.message()));
    }
}

// A formula given its result stores it (read back as the cell's number); one without stores nothing.
void WriterTest::formula_results()
{
    const QString path = dir_.filePath(u"formulas.xlsx"_s);
    WorkbookWriter writer;
    SheetWriter& sheet = writer.add_sheet(u"S"_s);
    sheet.write_number(1, 1, 0.1);
    sheet.write_number(2, 1, 0.2);
    // The stored result reads back as the cell's number, with type Number.
    sheet.write_formula(3, 1, u"=SUM(A1:A2)"_s, 0.1 + 0.2);
    // A formula without a leading `=` is accepted; with no result it reads back with type Empty.
    sheet.write_formula(4, 1, u"SUM(A1:A2)"_s);
    sheet.write_formula(5, 1, u"=A1-A1"_s, 0.0);
    // A NaN result is refused at once, and nothing is stored at row 6.
    QVERIFY_THROWS_EXCEPTION(ValueError, sheet.write_formula(6, 1, u"=1/0"_s, std::nan("")));
    writer.save(path);
    SheetReader rows = Workbook(path).read_sheet(0);
    Row row;
    std::map<int, Cell> cells;
    while (rows.next(row)) cells[row.index] = row.cells.at(0);
    QVERIFY(cells[3].formula);
    QCOMPARE(cells[3].type, CellType::Number);
    QCOMPARE(cells[3].number, 0.1 + 0.2);
    QVERIFY(cells[4].formula);
    QCOMPARE(cells[4].type, CellType::Empty);
    QCOMPARE(cells[5].type, CellType::Number);
    QCOMPARE(cells[5].text, u"0"_s);
    QVERIFY(!cells.contains(6));
}

void WriterTest::numbers_ignore_locale()
{
    // A locale whose decimal separator is a comma; built on the fly (a small one) when the machine has only the
    // locale sources.
    QTemporaryDir locales;
    // Tries the two common names of a German locale before building one.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "de_DE")) {
        // localedef compiles the locale into the temporary directory, and LOCPATH makes the C
        // library look there.
        const int built = QProcess::execute(
            u"localedef"_s, {u"-i"_s, u"de_DE"_s, u"-f"_s, u"ISO-8859-1"_s, locales.filePath(u"de_DE"_s)});
        qputenv("LOCPATH", QFile::encodeName(locales.path()));
        if (built != 0 || !std::setlocale(LC_NUMERIC, "de_DE")) {
            qunsetenv("LOCPATH");
            QSKIP("no locale with a decimal comma on this machine");
        }
    }
    // Restores the "C" numeric locale and clears LOCPATH on every way out of the slot, failed
    // checks included.
    struct Restore {
        ~Restore()
        {
            std::setlocale(LC_NUMERIC, "C");
            qunsetenv("LOCPATH");
        }
    } restore;
    char buffer[16];
    // snprintf follows LC_NUMERIC, so "1,5" proves the comma locale is in force during the save.
    std::snprintf(buffer, sizeof buffer, "%.1f", 1.5);
    QCOMPARE(QByteArray(buffer), QByteArray("1,5"));  // the trap is armed

    WorkbookWriter writer;
    SheetWriter& sheet = writer.add_sheet(u"S"_s);
    sheet.write_number(1, 1, 1.5);
    sheet.set_row_height(1, 14.25);
    sheet.set_column_width(1, 1, 13.7109375);
    sheet.set_page_margins({0.5, 0.5, 0.75, 0.75, 0.3, 0.3});
    const QString path = dir_.filePath(u"locale.xlsx"_s);
    writer.save(path);
    // Switches back before reading, so only the writer runs under the comma locale.
    std::setlocale(LC_NUMERIC, "C");

    const Workbook book(path);
    // The number's stored text uses a dot.
    QCOMPARE(find(all_rows(book, 0), 1, 1)->text, u"1.5"_s);
    const SheetLayout layout = book.read_layout(0);
    QCOMPARE(layout.row_height(1), std::optional<double>(14.25));
    QCOMPARE(layout.column_width(1), std::optional<double>(13.7109375));
    QCOMPARE(layout.margins.left, 0.5);
}

void WriterTest::invalid_calls_data()
{
    QTest::addColumn<int>("which");
    QTest::newRow("empty sheet name") << 0;
    QTest::newRow("sheet name with /") << 1;
    QTest::newRow("sheet name too long") << 2;
    QTest::newRow("duplicate sheet name") << 3;
    QTest::newRow("row 0") << 4;
    QTest::newRow("column past XFD") << 5;
    QTest::newRow("overlapping merge") << 6;
    QTest::newRow("text too long") << 7;
    QTest::newRow("not a number") << 8;
}

void WriterTest::invalid_calls()
{
    QFETCH(int, which);
    // Each row starts fresh: the sheet 班级 and the merge A1:C1 are the sheet and range that the
    // duplicate-name and overlap cases collide with.
    WorkbookWriter writer;
    SheetWriter& sheet = writer.add_sheet(u"班级"_s);
    sheet.merge(*parse_range(u"A1:C1"));
    auto call = [&] {
        switch (which) {
            case 0:
                writer.add_sheet(QString());
                break;
            case 1:
                writer.add_sheet(u"a/b"_s);
                break;
            case 2:
                // 32 characters is one more than the 31-character limit for sheet names.
                writer.add_sheet(QString(32, u'表'));
                break;
            case 3:
                writer.add_sheet(u"班级"_s);
                break;
            case 4:
                sheet.write_text(0, 1, u"x"_s);
                break;
            case 5:
                sheet.write_text(1, kMaxColumns + 1, u"x"_s);
                break;
            case 6:
                // C1:D2 shares C1 with A1:C1.
                sheet.merge(*parse_range(u"C1:D2"));
                break;
            case 7:
                // 32768 characters is one more than the 32767-character limit for cell text.
                sheet.write_text(1, 1, QString(32768, u'x'));
                break;
            case 8:
                sheet.write_number(1, 1, std::nan(""));
                break;
        }
    };
    // Every case must throw ValueError; any other exception type, or none, fails the row.
    QVERIFY_THROWS_EXCEPTION(ValueError, call());
}

QTEST_GUILESS_MAIN(WriterTest)
#include "test_writer.moc"
