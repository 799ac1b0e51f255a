// Reading workbooks: libxlsxwriter-made files for the usual shapes, hand-zipped parts for the rest, and malformed
// inputs that must give XlsxError and nothing else.

#include "core/error.h"
#include "fixtures.h"
#include "real_books.h"
#include "xlsx/dates.h"
#include "xlsx/workbook.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <xlsxwriter.h>

using namespace Qt::StringLiterals;
using namespace tamsel;
using namespace tamsel::xlsx;

namespace {

// One Row is reused by the reader, and each filled state is copied into the vector.
std::vector<Row> all_rows(const Workbook& book, int sheet)
{
    std::vector<Row> rows;
    SheetReader reader = book.read_sheet(sheet);
    Row row;
    while (reader.next(row)) rows.push_back(row);
    return rows;
}

// r and c are 1-based, as the reader numbers them. Only the first row with index r is searched. A
// missing row or column gives a shared default Cell, which the tests read as an empty cell.
const Cell& cell(const std::vector<Row>& rows, int r, int c)
{
    static const Cell none;
    for (const Row& row : rows) {
        if (row.index == r) {
            const Cell* found = row.find(c);
            return found ? *found : none;
        }
    }
    return none;
}

// A workbook of the usual shapes, made with libxlsxwriter.
void write_library_fixture(const QString& path)
{
    // libxlsxwriter counts from 0, so worksheet_write_string(list, 0, 1, ...) lands in B1, which
    // the tests read back as cell(rows, 1, 2).
    lxw_workbook* wb = workbook_new(QFile::encodeName(path).constData());
    lxw_worksheet* list = workbook_add_worksheet(wb, "学生名单");
    lxw_format* date = workbook_add_format(wb);
    format_set_num_format(date, "yyyy-mm-dd");
    lxw_format* builtin_date = workbook_add_format(wb);
    // Built-in format 22, unlike the two custom ones, is set by index. library_workbook expects it
    // to count as a date style.
    format_set_num_format_index(builtin_date, 22);
    lxw_format* decimals = workbook_add_format(wb);
    format_set_num_format(decimals, "0.00");
    worksheet_write_string(list, 0, 0, "班级", nullptr);
    worksheet_write_string(list, 0, 1, "姓 名", nullptr);
    worksheet_write_string(list, 0, 2, "学号", nullptr);
    worksheet_write_string(list, 1, 0, "Z260101", nullptr);
    worksheet_write_string(list, 1, 1, "张三", nullptr);
    worksheet_write_number(list, 1, 2, 20240101, nullptr);
    worksheet_write_number(list, 2, 0, 1.5, nullptr);
    worksheet_write_boolean(list, 2, 1, 1, nullptr);
    // The stored result 3 is what the reader must report, flagged as a formula.
    worksheet_write_formula_num(list, 2, 2, "=1+2", nullptr, 3);
    worksheet_write_formula_str(list, 2, 3, "=\"A\"&\"B\"", nullptr, "AB");
    worksheet_write_number(list, 3, 0, 45292, date);
    worksheet_write_number(list, 3, 1, 45292.75, builtin_date);
    worksheet_write_number(list, 3, 2, 7, decimals);
    // The text lands in A6, and the merge is A6:C6, read back through read_layout.
    worksheet_merge_range(list, 5, 0, 5, 2, "合并", nullptr);

    // A chart sheet between the worksheets. It is not listed, so 活动, fourth in workbook order, is
    // worksheet index 2.
    lxw_chartsheet* chartsheet = workbook_add_chartsheet(wb, "图表");
    lxw_chart* chart = workbook_add_chart(wb, LXW_CHART_COLUMN);
    chart_add_series(chart, nullptr, "='学生名单'!$A$3:$A$4");
    chartsheet_set_chart(chartsheet, chart);

    lxw_worksheet* hidden = workbook_add_worksheet(wb, "隐藏");
    worksheet_write_string(hidden, 0, 0, "看不见", nullptr);
    worksheet_hide(hidden);
    lxw_worksheet* active = workbook_add_worksheet(wb, "活动");
    worksheet_write_number(active, 0, 0, 1, nullptr);
    worksheet_activate(active);
    // QCOMPARE in a void helper returns from it on failure. The caller then goes on and fails at
    // opening the file.
    QCOMPARE(workbook_close(wb), LXW_NO_ERROR);
}

}  // namespace

class ReaderTest final : public QObject {
    Q_OBJECT

private slots:
    void library_workbook();
    void hand_written_parts();
    void layout_and_styles();
    void malformed_data();
    void malformed();
    void cell_references_data();
    void cell_references();
    void real_books_data();
    void real_books();
    void file_errors();

private:
    // Shared by all tests. Each test reuses one file name, so a data row overwrites the previous
    // row's file.
    QTemporaryDir dir_;
};

void ReaderTest::library_workbook()
{
    const QString path = dir_.filePath(u"library.xlsx"_s);
    write_library_fixture(path);
    const Workbook book(path);

    QCOMPARE(book.sheets().size(), std::size_t(3));  // the chart sheet is passed over
    QCOMPARE(book.sheets()[0].name, u"学生名单"_s);
    QCOMPARE(book.sheets()[1].name, u"隐藏"_s);
    QCOMPARE(book.sheets()[1].visibility, Visibility::Hidden);
    QCOMPARE(book.sheets()[2].name, u"活动"_s);
    // Index 2 counts listed worksheets only, skipping the chart sheet.
    QCOMPARE(book.active_sheet(), 2);
    QVERIFY(!book.date1904());

    const std::vector<Row> rows = all_rows(book, 0);
    QCOMPARE(cell(rows, 1, 2).text, u"姓 名"_s);
    QCOMPARE(cell(rows, 2, 3).type, CellType::Number);
    // A plain number, even one that looks like a date, stays a Number without a date style.
    QCOMPARE(cell(rows, 2, 3).number, 20240101.0);
    QCOMPARE(cell(rows, 3, 1).number, 1.5);
    QVERIFY(cell(rows, 3, 2).boolean());
    QCOMPARE(cell(rows, 3, 3).number, 3.0);  // stored result of a formula
    QVERIFY(cell(rows, 3, 3).formula);
    QCOMPARE(cell(rows, 3, 4).type, CellType::String);
    QCOMPARE(cell(rows, 3, 4).text, u"AB"_s);

    const Cell& day = cell(rows, 4, 1);
    QVERIFY(book.is_date_style(day.style));
    // Serial 45292 in the 1900 system is 2024-01-01.
    QCOMPARE(serial_to_text(day.number, book.date1904()).value(), u"2024-01-01 00:00:00"_s);
    QVERIFY(book.is_date_style(cell(rows, 4, 2).style));
    // The .75 of serial 45292.75 is 0.75 × 24 = 18 hours.
    QCOMPARE(serial_to_text(cell(rows, 4, 2).number, false).value(), u"2024-01-01 18:00:00"_s);
    QVERIFY(!book.is_date_style(cell(rows, 4, 3).style));
    QCOMPARE(book.styles().number_format(cell(rows, 4, 3).style), u"0.00"_s);

    QCOMPARE(cell(rows, 6, 1).text, u"合并"_s);
    // parse_range gives an optional, dereferenced here because the literal is well formed.
    QCOMPARE(book.read_layout(0).merged, std::vector<CellRange>{*parse_range(u"A6:C6")});

    const std::vector<Row> hidden = all_rows(book, 1);
    QCOMPARE(cell(hidden, 1, 1).text, u"看不见"_s);
}

void ReaderTest::hand_written_parts()
{
    // Prefixed namespaces, inline strings, cells and rows without references, kept lexemes, a formula without a
    // stored value, rich and phonetic runs, escapes, stored (uncompressed) entries, the 1904 date system, and an
    // active tab that is a chart sheet.
    const QByteArray sheet =
        "<?xml version=\"1.0\"?><x:worksheet xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:e=\"urn:example\"><x:sheetData>"
        "<x:row r=\"2\"><x:c r=\"B2\" t=\"inlineStr\"><x:is><x:t>内联</x:t></x:is></x:c>"
        "<x:c><x:v>3.0</x:v></x:c><x:c t=\"n\"><x:v>2.0240101E7</x:v></x:c>"
        "<x:c r=\"F2\"><x:f>A1</x:f></x:c><x:c t=\"s\"><x:v>0</x:v></x:c></x:row>"
        "<x:row><x:c t=\"s\"><x:v>1</x:v></x:c><x:c t=\"e\"><x:v>#N/A</x:v></x:c>"
        "<x:c t=\"d\"><x:v>2024-03-01T08:30:00</x:v></x:c><x:c t=\"b\"><x:v>0</x:v></x:c>"
        "<x:c t=\"str\"><x:f>X</x:f><x:v>a_x000D_b_x005F_x0041_</x:v></x:c></x:row>"
        "<x:row r=\"5\"><e:c r=\"A5\"><x:v>9</x:v></e:c><x:c r=\"C5\" s=\"0\"/></x:row>"
        "</x:sheetData></x:worksheet>";
    const QByteArray strings =
        "<?xml version=\"1.0\"?><s:sst xmlns:s=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<s:si><s:t xml:space=\"preserve\">  前后空格  </s:t></s:si>"
        "<s:si><s:r><s:t>富</s:t></s:r><s:r><s:rPr><s:b/></s:rPr><s:t xml:space=\"preserve\">文本 </s:t></s:r>"
        "<s:rPh sb=\"0\" eb=\"1\"><s:t>フリガナ</s:t></s:rPh><s:phoneticPr fontId=\"0\"/></s:si></s:sst>";
    const QByteArray chart = "<chartsheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"/>";
    const QString path = dir_.filePath(u"hand.xlsx"_s);
    // Each sheet is named with a visibility and a kind between bars. The chart sheet is left out
    // of the listing, and the veryHidden one keeps that visibility.
    test::zip_parts(path,
                    test::package({{u"数据||worksheet"_s, sheet},
                                   {u"图||chartsheet"_s, chart},
                                   {u"深藏|veryHidden|worksheet"_s, test::worksheet({})}},
                                  strings, {},
                                  "<workbookPr date1904=\"1\"/><bookViews><workbookView activeTab=\"1\"/></bookViews>"),
                    true);
    const Workbook book(path);
    QCOMPARE(book.sheets().size(), std::size_t(2));
    QCOMPARE(book.sheets()[1].visibility, Visibility::VeryHidden);
    // activeTab 1 points at the chart sheet, which is not listed, so no listed sheet is active.
    QCOMPARE(book.active_sheet(), -1);
    QVERIFY(book.date1904());

    const std::vector<Row> rows = all_rows(book, 0);
    // Rows 2, 3 (no r) and 5.
    QCOMPARE(rows.size(), std::size_t(3));
    QCOMPARE(rows[1].index, 3);  // no reference: the previous row + 1
    QCOMPARE(cell(rows, 2, 2).text, u"内联"_s);
    QCOMPARE(cell(rows, 2, 3).text, u"3.0"_s);  // placed after B2, its lexeme kept
    QCOMPARE(cell(rows, 2, 3).number, 3.0);
    QCOMPARE(cell(rows, 2, 4).text, u"2.0240101E7"_s);
    QCOMPARE(cell(rows, 2, 4).number, 20240101.0);
    // F2 has a formula but no v, so it is empty yet still flagged as a formula.
    QCOMPARE(cell(rows, 2, 6).type, CellType::Empty);
    QVERIFY(cell(rows, 2, 6).formula);
    // G2: the next unreferenced cell after F2, holding shared string 0 with its spaces kept.
    QCOMPARE(cell(rows, 2, 7).text, u"  前后空格  "_s);
    // Rich runs are joined. The phonetic run and its properties add nothing to the text.
    QCOMPARE(cell(rows, 3, 1).text, u"富文本 "_s);
    QCOMPARE(cell(rows, 3, 2).type, CellType::Error);
    QCOMPARE(cell(rows, 3, 2).text, u"#N/A"_s);
    QCOMPARE(cell(rows, 3, 3).type, CellType::Date);
    QCOMPARE(iso_to_text(cell(rows, 3, 3).text, book.date1904()).value(), u"2024-03-01 08:30:00"_s);
    QCOMPARE(cell(rows, 3, 4).type, CellType::Boolean);
    QVERIFY(!cell(rows, 3, 4).boolean());
    // _x000D_ becomes a carriage return, while _x005F_ stands for the underscore itself, so the
    // following _x0041_ survives literally.
    QCOMPARE(cell(rows, 3, 5).text, u"a\rb_x0041_"_s);
    QCOMPARE(rows[2].cells.size(), std::size_t(1));  // the foreign element is not a cell
    QCOMPARE(rows[2].width(), 4);

    // A package without a shared strings part reads its inline strings.
    const QString plain = dir_.filePath(u"plain.xlsx"_s);
    // No shared strings part is passed, only an inline string.
    test::zip_parts(plain, test::package({{u"S||"_s, test::worksheet("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is>"
                                                                     "<t>x</t></is></c></row>")}}));
    const Workbook plain_book(plain);
    QCOMPARE(cell(all_rows(plain_book, 0), 1, 1).text, u"x"_s);
    // Without bookViews the first sheet counts as active.
    QCOMPARE(plain_book.active_sheet(), 0);
}

void ReaderTest::layout_and_styles()
{
    const QByteArray styles =
        "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<numFmts count=\"1\"><numFmt numFmtId=\"170\" formatCode=\"yyyy&quot;年&quot;m&quot;月&quot;\"/></numFmts>"
        "<fonts><font><sz val=\"11\"/><color theme=\"1\"/><name val=\"Calibri\"/><family val=\"2\"/>"
        "<scheme val=\"minor\"/></font>"
        "<font><b/><i val=\"0\"/><u val=\"double\"/><sz val=\"16\"/><color rgb=\"FF2768A8\"/><name val=\"宋体\"/>"
        "<family val=\"3\"/><charset val=\"134\"/></font></fonts>"
        "<fills><fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/></fill>"
        "<fill><patternFill patternType=\"solid\"><fgColor theme=\"4\" tint=\"0.59999389629810485\"/>"
        "<bgColor indexed=\"64\"/></patternFill></fill></fills>"
        "<borders><border><left/><right/><top/><bottom/><diagonal/></border>"
        "<border diagonalUp=\"1\"><left style=\"thin\"><color indexed=\"10\"/></left><right style=\"thick\">"
        "<color auto=\"1\"/></right><top style=\"dashed\"/><bottom style=\"double\"><color rgb=\"FF000000\"/>"
        "</bottom><diagonal style=\"hair\"/></border></borders>"
        "<cellXfs><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>"
        "<xf numFmtId=\"170\" fontId=\"1\" fillId=\"2\" borderId=\"1\" applyAlignment=\"1\"><alignment "
        "horizontal=\"center\" vertical=\"center\" wrapText=\"1\" textRotation=\"135\" indent=\"2\"/>"
        "<protection locked=\"0\" hidden=\"1\"/></xf><xf numFmtId=\"49\"/></cellXfs></styleSheet>";
    const QByteArray sheet = test::worksheet(
        "<row r=\"1\" ht=\"26\" customHeight=\"1\"><c r=\"A1\" s=\"1\"/><c r=\"B1\" s=\"2\"><v>1</v></c></row>"
        "<row r=\"3\"><c r=\"C3\"/></row>",
        "<sheetPr><pageSetUpPr fitToPage=\"1\"/></sheetPr><sheetViews><sheetView showGridLines=\"0\" "
        "workbookViewId=\"0\"><pane xSplit=\"3\" ySplit=\"3\" topLeftCell=\"D4\" state=\"frozen\"/></sheetView>"
        "</sheetViews><sheetFormatPr defaultRowHeight=\"15\"/><cols><col min=\"1\" max=\"1\" width=\"13.7109375\" "
        "customWidth=\"1\"/><col min=\"3\" max=\"5\" width=\"20\"/></cols>",
        "<autoFilter ref=\"A1:H1\"/><mergeCells count=\"1\"><mergeCell ref=\"A1:C3\"/></mergeCells>"
        "<printOptions horizontalCentered=\"1\" gridLines=\"true\"/><pageMargins left=\"0.5\" right=\"0.4\" "
        "top=\"0.9\" bottom=\"0.8\" header=\"0.2\" footer=\"0.25\"/><pageSetup orientation=\"landscape\" "
        "fitToHeight=\"0\"/>");
    const QString path = dir_.filePath(u"styled.xlsx"_s);
    test::zip_parts(path, test::package({{u"模板||"_s, sheet}}, {}, styles));
    const Workbook book(path);
    // With one sheet and no bookViews, the active sheet is 0.
    const SheetLayout layout = book.read_layout(book.active_sheet());

    // Only row 1 has ht, so row 3 has no height of its own.
    QCOMPARE(layout.row_height(1), std::optional<double>(26));
    QCOMPARE(layout.row_height(3), std::nullopt);
    // Column 2 lies in no <col> range. Column 4 falls inside min 3 to max 5, so it is 20.
    QCOMPARE(layout.column_width(1), std::optional<double>(13.7109375));
    QCOMPARE(layout.column_width(2), std::nullopt);
    QCOMPARE(layout.column_width(4), std::optional<double>(20));
    // xSplit 3 and ySplit 3 leave three frozen columns and rows, so scrolling starts at D4, column
    // 4 and row 4.
    QCOMPARE(layout.frozen_at, std::optional<CellRef>(CellRef{4, 4}));
    QCOMPARE(layout.auto_filter, parse_range(u"A1:H1"));
    QVERIFY(!layout.show_grid_lines);
    QCOMPARE(layout.margins, (PageMargins{0.5, 0.4, 0.9, 0.8, 0.2, 0.25}));
    // The two flags set in printOptions, one written as "true" rather than "1".
    QCOMPARE(layout.print_options, (PrintOptions{true, false, false, true}));
    QCOMPARE(layout.page_setup.orientation, Orientation::Landscape);
    QVERIFY(layout.page_setup.fit_to_page);
    // fitToWidth is absent and reads as 1. fitToHeight="0" is kept as 0.
    QCOMPARE(layout.page_setup.fit_to_width, 1);
    QCOMPARE(layout.page_setup.fit_to_height, 0);

    // A1 has s="1". C3 has no s, so it takes 0.
    QCOMPARE(layout.style_at(1, 1), 1);
    QCOMPARE(layout.style_at(3, 3), 0);
    QCOMPARE(layout.style_at(9, 9), 0);  // absent cells take format 0

    // xf 1 ties font 1, fill 2, border 1 and numFmt 170 together, and each is checked below.
    const Style s = book.cell_style(layout, 1, 1);
    QCOMPARE(s.font.name, u"宋体"_s);
    QCOMPARE(s.font.size, 16.0);
    QVERIFY(s.font.bold);
    // <i val="0"/> is present yet turns italic off.
    QVERIFY(!s.font.italic);
    QCOMPARE(s.font.underline, Underline::Double);
    QCOMPARE(s.font.color.hex(), u"2768A8"_s);
    QCOMPARE(s.font.family, 3);
    QCOMPARE(s.font.charset, 134);
    QCOMPARE(s.fill.pattern, Pattern::Solid);
    QCOMPARE(s.fill.foreground.kind, Color::Kind::Theme);
    QCOMPARE(s.fill.foreground.hex(), u"B9CDE5"_s);  // accent 1 of the default theme, lightened by the tint
    // bgColor indexed 64 reads as an automatic colour.
    QCOMPARE(s.fill.background.kind, Color::Kind::Auto);
    QCOMPARE(s.border.left.style, LineStyle::Thin);
    QCOMPARE(s.border.left.color.hex(), u"FF0000"_s);  // entry 10 of the default palette
    QCOMPARE(s.border.right.style, LineStyle::Thick);
    // The right border's color auto="1" leaves the border colour unset.
    QVERIFY(!s.border.right.color.is_set());
    QCOMPARE(s.border.top.style, LineStyle::Dashed);
    QCOMPARE(s.border.bottom.style, LineStyle::Double);
    QCOMPARE(s.border.bottom.color.hex(), u"000000"_s);
    QVERIFY(s.border.diagonal_up);
    QCOMPARE(s.alignment.horizontal, HorizontalAlignment::Center);
    QCOMPARE(s.alignment.vertical, VerticalAlignment::Center);
    QVERIFY(s.alignment.wrap);
    QCOMPARE(s.alignment.rotation, 135);
    QCOMPARE(s.alignment.indent, 2);
    QCOMPARE(s.protection, (Protection{false, true}));
    // The &quot; entities in formatCode come back as plain quotes.
    QCOMPARE(s.number_format, u"yyyy\"年\"m\"月\""_s);
    QVERIFY(book.is_date_style(1));
    // xf 2 has only numFmtId 49, which reads as "@" and is not a date style.
    QCOMPARE(book.styles().number_format(2), u"@"_s);
    QVERIFY(!book.is_date_style(2));
    // A cell absent from the sheet gets exactly cellXfs entry 0.
    QCOMPARE(book.cell_style(layout, 9, 9), book.styles().style(0));
    QCOMPARE(book.styles().style(0).font.color.hex(), u"000000"_s);  // theme 1: dark 1
}

void ReaderTest::malformed_data()
{
    QTest::addColumn<test::Parts>("parts");
    QTest::addColumn<QByteArray>("raw");  // used instead of the parts when not empty

    const QString valid = dir_.filePath(u"valid.xlsx"_s);
    write_library_fixture(valid);
    QFile file(valid);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();

    auto sheet_only = [](const QByteArray& xml, const QByteArray& strings = {}) {
        return test::package({{u"S||"_s, xml}}, strings);
    };
    // Starts with the letters "PK" of a zip signature but is plain text after them.
    QTest::newRow("not a zip") << test::Parts{} << QByteArray("PK? this is plain text, not a workbook at all");
    QTest::newRow("text") << test::Parts{} << QByteArray("班级,姓名\n");
    QTest::newRow("truncated") << test::Parts{} << bytes.left(bytes.size() / 2);
    QTest::newRow("tail cut") << test::Parts{} << bytes.left(bytes.size() - 10);
    // An 8-byte signature padded with 504 zero bytes to 512 bytes in all.
    QTest::newRow("compound file") << test::Parts{}
                                   << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1") + QByteArray(504, '\0');
    // Keeps only the root relationships, taken from the second entry of an empty package, so the
    // workbook they point at is absent.
    QTest::newRow("missing workbook") << test::Parts{{u"_rels/.rels"_s, test::package({}).at(1).second}}
                                      << QByteArray();
    test::Parts bad_workbook = test::package({{u"S||"_s, test::worksheet({})}});
    for (auto& [name, data] : bad_workbook) {
        // The workbook part is cut off in the middle of a tag.
        if (name == u"xl/workbook.xml") data = "<workbook><sheets><sheet name=\"S\"";
    }
    QTest::newRow("bad workbook xml") << bad_workbook << QByteArray();
    QTest::newRow("unclosed sheet") << sheet_only("<worksheet><sheetData><row><c><v>1</v></c>") << QByteArray();
    QTest::newRow("mismatched tags") << sheet_only("<worksheet><sheetData><row></c></sheetData></worksheet>")
                                     << QByteArray();
    // A DTD declares an entity used in the cell text. The row expects the workbook to be refused
    // rather than the entity expanded.
    QTest::newRow("entity") << sheet_only(
                                   "<!DOCTYPE x [<!ENTITY a \"aaaaaaaa\">]><worksheet><sheetData><row><c "
                                   "t=\"inlineStr\"><is><t>&a;</t></is></c></row></sheetData></worksheet>")
                            << QByteArray();
    // 20 << 20 = 20,971,520 spaces after the worksheet, so the entry compresses to very little.
    QTest::newRow("zip bomb") << sheet_only(test::worksheet({}) + QByteArray(20 << 20, ' ')) << QByteArray();
    // Index 5 into a table of one string.
    QTest::newRow("string index") << sheet_only(test::worksheet("<row><c t=\"s\"><v>5</v></c></row>"),
                                                "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/"
                                                "main\"><si><t>a</t></si></sst>")
                                  << QByteArray();
    // A shared string cell with no shared strings part at all.
    QTest::newRow("no strings") << sheet_only(test::worksheet("<row><c t=\"s\"><v>0</v></c></row>")) << QByteArray();
    // A comma decimal separator.
    QTest::newRow("bad number") << sheet_only(test::worksheet("<row><c><v>1,5</v></c></row>")) << QByteArray();
    QTest::newRow("bad reference") << sheet_only(test::worksheet("<row><c r=\"1A\"><v>1</v></c></row>"))
                                   << QByteArray();
    // XFE is one column past XFD.
    QTest::newRow("column past XFD") << sheet_only(test::worksheet("<row><c r=\"XFE1\"><v>1</v></c></row>"))
                                     << QByteArray();
    QTest::newRow("bad row") << sheet_only(test::worksheet("<row r=\"0\"/>")) << QByteArray();
    QTest::newRow("bad type") << sheet_only(test::worksheet("<row><c t=\"q\"><v>1</v></c></row>")) << QByteArray();
    QTest::newRow("not a worksheet") << sheet_only("<html/>") << QByteArray();
    test::Parts missing_sheet = sheet_only(test::worksheet({}));
    // The workbook still lists the sheet, but its part is gone.
    std::erase_if(missing_sheet, [](const auto& p) { return p.first == u"xl/worksheets/sheet1.xml"; });
    QTest::newRow("missing sheet") << missing_sheet << QByteArray();
}

void ReaderTest::malformed()
{
    QFETCH(test::Parts, parts);
    QFETCH(QByteArray, raw);
    const QString path = dir_.filePath(u"bad.xlsx"_s);
    // Rows with raw bytes write them as they are. Rows without build a package from the parts.
    if (raw.isEmpty()) {
        test::zip_parts(path, parts);
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(raw);
    }
    try {
        const Workbook book(path);
        for (int i = 0; i < static_cast<int>(book.sheets().size()); ++i) {
            all_rows(book, i);
            book.read_layout(i);
        }
        QFAIL("read without error");
    } catch (const XlsxError& e) {
        // Only the prefix is checked: each row's own reason is not pinned down here.
        QVERIFY2(e.message().startsWith(u"无法读取工作簿："_s + QDir::toNativeSeparators(path) + u"（"_s),
                 qPrintable(e.message()));
    }
    // The same bytes from memory fail the same way.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    try {
        // The display name given to from_bytes stands where the path would be in the message.
        const Workbook book = Workbook::from_bytes(file.readAll(), u"内存"_s);
        // Only the rows are read here, not the layout.
        for (int i = 0; i < static_cast<int>(book.sheets().size()); ++i) all_rows(book, i);
        QFAIL("read without error");
    } catch (const XlsxError& e) {
        QVERIFY2(e.message().startsWith(u"无法读取工作簿：内存（"_s), qPrintable(e.message()));
    }
}

void ReaderTest::cell_references_data()
{
    QTest::addColumn<QByteArray>("row");  // a <row> element
    // Rows with 0 expect both readers to refuse the cell.
    QTest::addColumn<int>("column");      // 0: refused
    QTest::newRow("plain") << QByteArray("<row r=\"2\"><c r=\"B2\" s=\"1\"/></row>") << 2;
    QTest::newRow("absolute") << QByteArray("<row r=\"2\"><c r=\"$C$2\" s=\"1\"/></row>") << 3;
    QTest::newRow("lower case") << QByteArray("<row r=\"2\"><c r=\"d2\" s=\"1\"/></row>") << 4;
    QTest::newRow("last cell") << QByteArray("<row r=\"1048576\"><c r=\"XFD1048576\" s=\"1\"/></row>") << 16384;
    // A cell without r takes the first column.
    QTest::newRow("no reference") << QByteArray("<row r=\"2\"><c s=\"1\"/></row>") << 1;
    QTest::newRow("row zero") << QByteArray("<row r=\"2\"><c r=\"A0\" s=\"1\"/></row>") << 0;
    QTest::newRow("past the last row") << QByteArray("<row r=\"2\"><c r=\"XFD1048577\" s=\"1\"/></row>") << 0;
    QTest::newRow("no row number") << QByteArray("<row r=\"2\"><c r=\"XFD\" s=\"1\"/></row>") << 0;
    QTest::newRow("past the last column") << QByteArray("<row r=\"2\"><c r=\"XFE2\" s=\"1\"/></row>") << 0;
    QTest::newRow("row number first") << QByteArray("<row r=\"2\"><c r=\"2B\" s=\"1\"/></row>") << 0;
    QTest::newRow("row past the last") << QByteArray("<row r=\"1048577\"><c s=\"1\"/></row>") << 0;
    // The unreferenced row after 1048576 would be row 1048577.
    QTest::newRow("next row past the last") << QByteArray("<row r=\"1048576\"/><row><c s=\"1\"/></row>") << 0;
}

void ReaderTest::cell_references()
{
    // The row reader and the layout reader judge a cell's place alike.
    QFETCH(QByteArray, row);
    QFETCH(int, column);
    const QString path = dir_.filePath(u"refs.xlsx"_s);
    test::zip_parts(path, test::package({{u"S||"_s, test::worksheet(row)}}));
    const Workbook book(path);
    int from_rows = 0;
    int from_layout = 0;
    try {
        const std::vector<Row> rows = all_rows(book, 0);
        // The column of the last row's first cell. It stays 0 when reading throws.
        from_rows = rows.back().cells.at(0).column;
    } catch (const XlsxError&) {
    }
    try {
        const SheetLayout layout = book.read_layout(0);
        // Probes the columns the cases can land in, on rows 2 and 1048576. The last hit wins. For
        // example, $C$2 gives style_at(2, 3) == 1, so the result is 3, and no hit leaves 0.
        for (int c : {1, 2, 3, 4, 16384}) {
            if (layout.style_at(2, c) == 1 || layout.style_at(1048576, c) == 1) from_layout = c;
        }
    } catch (const XlsxError&) {
    }
    QCOMPARE(from_rows, column);
    QCOMPARE(from_layout, column);
}

// Packages as programs and archivers really write them: each reads as a spreadsheet program reads it, or is
// refused for a reason of its own.
void ReaderTest::real_books_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("sheets");
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("refusal");
    for (const test::RealBook& book : test::real_books())
        QTest::newRow(qPrintable(book.name)) << book.name << book.sheets << book.note << book.refusal;
}

void ReaderTest::real_books()
{
    QFETCH(QString, name);
    QFETCH(QStringList, sheets);
    QFETCH(QString, note);
    QFETCH(QString, refusal);
    const QString path = dir_.filePath(u"real.xlsx"_s);
    QVERIFY(test::write_real_book(name, path));
    try {
        const Workbook book(path);
        QStringList listed;
        for (const SheetInfo& sheet : book.sheets()) listed << sheet.name;
        QCOMPARE(listed, sheets);
        const std::vector<Row> rows = all_rows(book, 0);
        // B2 is shared string 5, the student's name.
        QCOMPARE(cell(rows, 2, 2).text, u"甲"_s);
        // Every case must leave E2 to G2 empty, including the one that stores cells there with
        // empty values.
        for (int column = 5; column <= 7; ++column) QCOMPARE(cell(rows, 2, column).type, CellType::Empty);
        const Cell& d2 = cell(rows, 2, 4);
        QString shown = d2.text;
        // Date cells go through iso_to_text and fall back to their own text when it gives nothing.
        // For example, -PT1H is expected as -PT1H.
        if (d2.type == CellType::Date) shown = iso_to_text(d2.text, book.date1904()).value_or(d2.text);
        if (d2.type == CellType::Number && book.is_date_style(d2.style))
            shown = serial_to_text(d2.number, book.date1904()).value_or(d2.text);
        QCOMPARE(shown, note);
        // A case that expects a refusal fails here if it read without error.
        QVERIFY2(refusal.isEmpty(), "read without error");
    } catch (const XlsxError& e) {
        // An unexpected error in a readable case fails too, since the expected message then has an
        // empty reason.
        QCOMPARE(e.message(), u"无法读取工作簿："_s + QDir::toNativeSeparators(path) + u"（"_s + refusal + u"）"_s);
    }
}

void ReaderTest::file_errors()
{
    // A path that does not exist gives MissingFileError.
    QVERIFY_THROWS_EXCEPTION(MissingFileError, Workbook(dir_.filePath(u"absent.xlsx"_s)));
    try {
        // A folder must give a FileError. The catch clauses are tried in order, so an XlsxError
        // fails the test even if it were a kind of FileError.
        Workbook book(dir_.path());
        QFAIL("a folder opened as a workbook");
    } catch (const XlsxError&) {
        QFAIL("a folder is a file error");
    } catch (const FileError& e) {
        QVERIFY(!e.message().isEmpty());
    }
}

QTEST_GUILESS_MAIN(ReaderTest)
#include "test_reader.moc"
