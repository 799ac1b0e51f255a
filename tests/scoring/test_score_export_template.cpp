// The summary style template: the installed asset, what is read from which cell, row and column, the composed label
// borders, the 宋体 font copy, and the refusals of a missing or unreadable template.

#include "core/error.h"
#include "scoring/summary_template.h"
#include "xlsx/workbook.h"
#include "xlsx/writer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace tamsel;
using namespace tamsel::xlsx;

namespace {

const QString kInstalled = QStringLiteral(TAMSEL_ASSETS_DIR) + u"/competition-summary-template.xlsx"_s;
// Expected text when the template path is absent or is a folder; the refusals test compares it
// exactly, not as a prefix.
const QString kMissing = u"缺少三项竞赛汇总样式母版，请重新安装或构建Tamsel"_s;

// Gives each of the four sides its own line style and colour, so a comparison shows which cell
// each side came from; only the right side's line style varies with the argument.
Style edged(LineStyle right)
{
    Style s;
    s.border.left = {LineStyle::Thin, Color::from_rgb(0x111111)};
    s.border.top = {LineStyle::Dotted, Color::from_rgb(0x222222)};
    s.border.bottom = {LineStyle::Double, Color::from_rgb(0x333333)};
    s.border.right = {right, Color::from_rgb(0x444444)};
    return s;
}

}  // namespace

class TestSummaryTemplate final : public QObject {
    Q_OBJECT

private slots:
    void installed_template_matches_its_cells()
    {
        // Each field is checked against the cell that template_styles should read from, as the
        // active sheet of the same file reports it directly; cell_style takes row, then column.
        const SummaryStyles s = template_styles(kInstalled);
        const Workbook book(kInstalled);
        const SheetLayout layout = book.read_layout(book.active_sheet());
        QCOMPARE(s.group, book.cell_style(layout, 1, 1));
        QCOMPARE(s.title, book.cell_style(layout, 1, 4));
        QCOMPARE(s.corner, book.cell_style(layout, 4, 1));
        // The corner is read from A4 alone, so A4 itself carries the corner's right line.
        QVERIFY(s.corner.border.right.has_line());
        QCOMPARE(s.class_code, book.cell_style(layout, 4, 4));
        QCOMPARE(s.value, book.cell_style(layout, 5, 4));
        QCOMPARE(s.total_value, book.cell_style(layout, 18, 4));
        // Labels: column A's style with column C's right line, which the template draws as the frame's side.
        for (const auto& [style, row] : {std::pair{s.item, 5}, std::pair{s.dorm, 8}, std::pair{s.total_label, 18}}) {
            Style expected = book.cell_style(layout, row, 1);
            expected.border.right = book.cell_style(layout, row, 3).border.right;
            QCOMPARE(style, expected);
            QVERIFY(style.border.right.has_line());
        }
        // The two fills must differ, so the item and dorm labels cannot be taken from the same
        // row.
        QVERIFY(s.dorm.fill != s.item.fill);
        QCOMPARE(s.title_height, layout.row_height(1));
        QCOMPARE(s.header_height, layout.row_height(4));
        QCOMPARE(s.item_height, layout.row_height(5));
        QCOMPARE(s.total_height, layout.row_height(18));
        // The installed template must set row 19's height; the sparse test covers the absent case.
        QVERIFY(s.spacer_height.has_value());
        QCOMPARE(s.spacer_height, layout.row_height(19));
        // label_widths is indexed from column A, so index 1 is column B; column_width is
        // dereferenced because the installed sheet sets these widths.
        QCOMPARE(s.label_widths[1], *layout.column_width(2));
        QCOMPARE(s.class_width, *layout.column_width(4));
        // Margins must be present in the asset, so the comparison below is not between two
        // defaults.
        QVERIFY(layout.has_margins);
        QCOMPARE(s.page_margins, layout.margins);
        QVERIFY(s.print_options.horizontal_centered);
    }

    // Absent heights stay absent, absent widths become 13, and the right line comes from column C whatever A has.
    void sparse_template_and_composed_border()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"t.xlsx"_s);
        {
            WorkbookWriter book;
            // The first sheet holds only text; the styled cells sit on the second, activated
            // sheet, so the border checks below fail if the first sheet were read.
            book.add_sheet(u"其他"_s).write_text(1, 1, u"x"_s);
            SheetWriter& sheet = book.add_sheet(u"样式"_s);
            sheet.write_text(5, 1, u"纪律扣分"_s, edged(LineStyle::Thin));
            // C5 has no right line, so the item label ends with none even though A5 has a thin
            // one.
            sheet.write_blank(5, 3, Style{});
            sheet.write_text(8, 1, u"寝室"_s, edged(LineStyle::None));
            // Here it is the other way round: A8 has no right line and C8 a thick one, so the dorm
            // label gets the thick line.
            sheet.write_blank(8, 3, edged(LineStyle::Thick));
            // Sets column A, then columns C and D; column B is left unset and falls back to
            // DEFAULT_TEMPLATE_WIDTH.
            sheet.set_column_width(1, 1, 5.7109375);
            sheet.set_column_width(3, 4, 8.7109375);
            sheet.set_row_height(1, 30);
            sheet.activate();
            book.save(path);
        }
        const SummaryStyles s = template_styles(path);
        QVERIFY(!s.item.border.right.has_line());
        QCOMPARE(s.item.border.left, edged(LineStyle::Thin).border.left);
        QCOMPARE(s.item.border.top, edged(LineStyle::Thin).border.top);
        QCOMPARE(s.item.border.bottom, edged(LineStyle::Thin).border.bottom);
        QCOMPARE(s.dorm.border.right.style, LineStyle::Thick);
        QCOMPARE(s.dorm.border.left.style, LineStyle::Thin);
        // Only row 1 has a height; rows 4 and 19 have none, so header and spacer heights come back
        // empty.
        QCOMPARE(s.title_height, std::optional<double>(30));
        QVERIFY(!s.spacer_height.has_value());
        QVERIFY(!s.header_height.has_value());
        QCOMPARE(s.label_widths[0], 5.7109375);
        QCOMPARE(s.label_widths[1], DEFAULT_TEMPLATE_WIDTH);
        QCOMPARE(s.label_widths[2], 8.7109375);
        QCOMPARE(s.class_width, 8.7109375);
        QCOMPARE(s.group, Workbook(path).styles().style(0));  // a cell the sheet does not hold: the default style
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        // Both a missing file and a folder at the path give the same exact message.
        QTest::newRow("missing") << u"missing"_s << kMissing;
        QTest::newRow("folder of that name") << u"folder"_s << kMissing;
        // A file that exists but cannot be read as a workbook is refused by the reader, and only
        // the message's prefix is checked.
        QTest::newRow("not a workbook") << u"garbage"_s << u"无法读取工作簿："_s;
    }
    void refusals()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        QTemporaryDir dir;
        // Uses the installed asset's file name, so only the kind of file at that path differs from
        // the installed case.
        const QString path = dir.filePath(u"competition-summary-template.xlsx"_s);
        if (kind == u"folder") QVERIFY(QDir().mkpath(path));
        if (kind == u"garbage") {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("PK\x03\x04 not really a zip");
        }
        // Reaching QFAIL means no exception was thrown; a missing-file error must match exactly,
        // while a reader error only has to start with the expected text.
        try {
            template_styles(path);
            QFAIL("no error");
        } catch (const MissingFileError& e) {
            QCOMPARE(e.message(), message);
        } catch (const XlsxError& e) {
            QVERIFY2(e.message().startsWith(message), qPrintable(e.message()));
        }
    }

    // Read afresh at every call: a template replaced between two reads changes the second only.
    void read_afresh()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"t.xlsx"_s);
        // The same path is rewritten with a different row-4 height before each read, and each read
        // must return the height just written.
        for (double height : {20.0, 33.0}) {
            WorkbookWriter book;
            book.add_sheet(u"样式"_s).set_row_height(4, height);
            book.save(path);
            QCOMPARE(template_styles(path).header_height, std::optional<double>(height));
        }
    }

    void songti_copies()
    {
        Font f;
        f.name = u"Calibri"_s;
        f.size = 12;
        f.italic = true;
        f.scheme = u"minor"_s;
        f.color = Color::from_rgb(0xFF0000);
        // With no flags given, the copy keeps italic, size and colour, takes the name 宋体 and
        // clears the font scheme.
        const Font kept = songti(f);
        QCOMPARE(kept.name, u"宋体"_s);
        QVERIFY(kept.italic);
        QVERIFY(!kept.bold);
        QCOMPARE(kept.size, 12.0);
        QCOMPARE(kept.color, f.color);
        QVERIFY(kept.scheme.isEmpty());
        // Explicit flags set bold and clear italic.
        const Font changed = songti(f, true, false);
        QVERIFY(changed.bold);
        QVERIFY(!changed.italic);
        QCOMPARE(f.name, u"Calibri"_s);  // the given font is not changed
    }
};

// No widgets are made here, so a GUI-less application is enough.
QTEST_GUILESS_MAIN(TestSummaryTemplate)
#include "test_score_export_template.moc"
