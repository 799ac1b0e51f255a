// The weekly and monthly summary workbooks, written from plain records and read back: blocks per group, item rows,
// net points, formulas, merges, grade fills, fonts, titles, the template's heights, widths and page set-up, and
// the refusals.

#include "core/error.h"
#include "scoring/score_export.h"
#include "scoring/summary_template.h"
#include "xlsx/package.h"
#include "xlsx/workbook.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <map>

using namespace Qt::StringLiterals;
using namespace tamsel;
using namespace tamsel::xlsx;

namespace {

// The summary template, under the assets folder given as a compile definition.
const QString kTemplate = QStringLiteral(TAMSEL_ASSETS_DIR) + u"/competition-summary-template.xlsx"_s;

// Fills every field the exporter reads; ScoreRecord's other fields keep their defaults.
ScoreRecord rec(const QString& day, const QString& week, const QString& code, const QString& item,
                const QString& direction, double points)
{
    ScoreRecord r;
    r.day = day;
    r.week = week;
    r.class_code = code;
    r.item = item;
    r.direction = direction;
    r.points = points;
    return r;
}

// A written summary, read back with the workbook reader.
struct Summary {
    // Cells are keyed by (row, column), both counted from 1, so (1, 1) is A1.
    explicit Summary(const QString& path) : book(path)
    {
        SheetReader rows = book.read_sheet(0);
        Row row;
        while (rows.next(row))
            for (const Cell& c : row.cells) cells[{row.index, c.column}] = c;
        layout = book.read_layout(0);
        // Formulas are stored without results; read their text from the sheet part.
        auto archive = detail::Archive::open_file(path);
        detail::PartStream part(archive, book.sheets().at(0).part, 1 << 26);
        QByteArray xml;
        char buffer[65536];
        // Reads in 64 KiB chunks until read() returns 0 or less.
        for (qint64 n; (n = part.read(buffer, sizeof buffer)) > 0;) xml.append(buffer, n);
        // Captures the cell reference and the formula text of each cell whose first child is an f
        // element. The map is keyed by references such as "D18".
        static const QRegularExpression cell(uR"re(<c r="([A-Z]+[0-9]+)"[^>]*><f>([^<]*)</f>)re"_s);
        for (auto it = cell.globalMatch(QString::fromUtf8(xml)); it.hasNext();) {
            const auto m = it.next();
            formulas[m.captured(1)] = m.captured(2);
        }
    }
    // Null for a cell that was never written.
    const Cell* at(int row, int column) const
    {
        const auto it = cells.find({row, column});
        return it == cells.end() ? nullptr : &it->second;
    }
    QString text(int row, int column) const
    {
        const Cell* c = at(row, column);
        return c ? c->text : QString();
    }
    // Resolves the cell's style through the sheet layout that was read.
    Style style(int row, int column) const { return book.cell_style(layout, row, column); }
    // Compares range names such as "A1:C3".
    bool merged(const QString& range) const
    {
        for (const CellRange& r : layout.merged)
            if (range_name(r) == range) return true;
        return false;
    }

    Workbook book;
    std::map<std::pair<int, int>, Cell> cells;
    SheetLayout layout;
    std::map<QString, QString> formulas;
};

const QString kWeek = u"第2周"_s;
const QString kBonus = u"加分"_s;
const QString kDeduction = u"扣分"_s;

}  // namespace

class TestScoreExport final : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // One temporary folder for the whole test object, so reused names overwrite earlier files.
    QString out(const QString& name) const { return dir.filePath(name); }

private slots:
    // The default groups with the fixed items only: the worked example of the layout.
    void weekly_default_layout()
    {
        // Traced: Z2101 under 纪律扣分 nets 3 - 1.5 = 1.5, and Z2102 under 寝室 nets -2. J2401 under
        // 文明寝室 nets 0.1 + 0.2, shown as 0.3. The days 9.7 to 9.11 give the title's range.
        const std::vector<ScoreRecord> records{
            rec(u"2026-09-11"_s, kWeek, u"Z2101"_s, u"纪律扣分"_s, kBonus, 3),
            rec(u"2026-09-07"_s, kWeek, u"Z2101"_s, u"纪律扣分"_s, kDeduction, 1.5),
            rec(u"2026-09-09"_s, kWeek, u"Z2102"_s, u"寝室"_s, kDeduction, 2),
            rec(u"2026-09-09"_s, kWeek, u"J2401"_s, u"文明寝室"_s, kBonus, 0.1),
            rec(u"2026-09-09"_s, kWeek, u"J2401"_s, u"文明寝室"_s, kBonus, 0.2),
        };
        const QString path = out(u"week.xlsx"_s);
        // Empty groups and colours select the default groups and grade colours.
        export_weekly_summary(path, kWeek, records, {}, {}, kTemplate);
        const Summary s(path);
        const SummaryStyles t = template_styles(kTemplate);

        QCOMPARE(s.book.sheets().size(), size_t(1));
        QCOMPARE(s.book.sheets().at(0).name, u"汇总表"_s);
        QVERIFY(!s.layout.show_grid_lines);
        // Blocks at rows 1, 20 and 39, in export order.
        QCOMPARE(s.text(1, 1), u"大学组"_s);
        QCOMPARE(s.text(20, 1), u"高中组-技师"_s);
        QCOMPARE(s.text(39, 1), u"高中组-高级工"_s);
        // Each block has 19 rows: 3 title rows, the header, 13 items, the total and a spacer, so
        // the tops are 1, 20 and 39.
        for (int top : {1, 20, 39}) {
            QCOMPARE(s.text(top, 4), u"Veskard三项竞赛第2周汇总表（9.7-9.11）"_s);
            QCOMPARE(s.text(top + 3, 1), u"项目\\班级"_s);
            QCOMPARE(s.text(top + 4, 1), u"纪律扣分"_s);
            QCOMPARE(s.text(top + 7, 1), u"寝室"_s);
            QCOMPARE(s.text(top + 16, 1), u"好人好事"_s);
            QCOMPARE(s.text(top + 17, 1), u"总分"_s);
            // The spacer row below the total is empty.
            QVERIFY(!s.at(top + 18, 1));
        }
        QVERIFY(s.merged(u"A1:C3"_s));
        // 19 classes span columns 4 to 22, that is, D to V.
        QVERIFY(s.merged(u"D1:V3"_s));
        QVERIFY(s.merged(u"A4:C4"_s));
        QVERIFY(s.merged(u"A8:C8"_s));
        QVERIFY(s.merged(u"A18:C18"_s));
        QVERIFY(s.merged(u"D20:R22"_s));  // 15 classes: D to R
        // Header: the group's classes in order.
        QCOMPARE(s.text(4, 4), u"Z2101"_s);
        QCOMPARE(s.text(4, 22), u"J2305"_s);
        // No header cell after the group's last class.
        QVERIFY(!s.at(4, 23));
        QCOMPARE(s.text(23, 7), u"J2401"_s);
        // Net points: 3 - 1.5; -2; 0.1 + 0.2 rounded; 0 elsewhere, written as an integer.
        QCOMPARE(s.at(5, 4)->number, 1.5);
        QCOMPARE(s.at(8, 5)->number, -2.0);
        // Row 34 is block top 20 + 4 + 10. The text is the rounded "0.3", not the raw
        // floating-point sum.
        QCOMPARE(s.at(20 + 4 + 10, 7)->text, u"0.3"_s);
        // A zero is still a number cell, whose text is "0".
        QCOMPARE(s.at(6, 4)->type, CellType::Number);
        QCOMPARE(s.at(6, 4)->text, u"0"_s);
        QCOMPARE(s.at(17, 22)->text, u"0"_s);
        // Totals: sum formulas over the block's item rows.
        QCOMPARE(s.formulas.at(u"D18"_s), u"SUM(D5:D17)"_s);
        QCOMPARE(s.formulas.at(u"V18"_s), u"SUM(V5:V17)"_s);
        QCOMPARE(s.formulas.at(u"D37"_s), u"SUM(D24:D36)"_s);
        QCOMPARE(s.formulas.at(u"R56"_s), u"SUM(R43:R55)"_s);
        // One total formula per class: 19 + 15 + 15 = 49.
        QCOMPARE(s.formulas.size(), size_t(19 + 15 + 15));

        // Styles: the template's, in 宋体, with the grade fill on class headers.
        const auto font_of = [](const Style& st, bool bold) { return songti(st.font, bold, false); };
        QCOMPARE(s.style(1, 1).font, font_of(t.group, true));
        QCOMPARE(s.style(1, 4).font, font_of(t.title, true));
        // Corner and item labels keep the template's own bold setting.
        QCOMPARE(s.style(4, 1).font, font_of(t.corner, t.corner.font.bold));
        QCOMPARE(s.style(5, 1).font, font_of(t.item, t.item.font.bold));
        QCOMPARE(s.style(5, 1).border.left, t.item.border.left);
        QCOMPARE(s.style(5, 3).border.right, t.item.border.right);  // the frame runs around the merged label
        // Row 8 is the 寝室 row, which has its own fill; row 9 takes the ordinary item fill.
        QCOMPARE(s.style(8, 1).fill, t.dorm.fill);
        QCOMPARE(s.style(9, 1).fill, t.item.fill);
        QCOMPARE(s.style(5, 4).number_format, t.value.number_format);
        QCOMPARE(s.style(18, 1).fill, t.total_label.fill);
        QCOMPARE(s.style(18, 4).font.bold, true);
        QCOMPARE(s.style(18, 4).fill, t.total_value.fill);
        QCOMPARE(s.style(4, 4).font, font_of(t.class_code, true));
        QCOMPARE(s.style(4, 4).fill.pattern, Pattern::Solid);
        QCOMPARE(s.style(4, 4).fill.foreground.hex(), u"18B7E9"_s);    // Z2101: grade 21
        QCOMPARE(s.style(23, 7).fill.foreground.hex(), u"70AD47"_s);   // J2401: grade 24
        QCOMPARE(s.style(23, 16).fill.foreground.hex(), u"F28C6F"_s);  // Z260101: grade 26

        // Heights per block; the last spacer keeps the default.
        for (int top : {1, 20, 39}) {
            QCOMPARE(s.layout.row_height(top), t.title_height);
            // Rows below a block's first title row keep the default height.
            QVERIFY(!s.layout.row_height(top + 1));
            QCOMPARE(s.layout.row_height(top + 3), t.header_height);
            QCOMPARE(s.layout.row_height(top + 4), t.item_height);
            QCOMPARE(s.layout.row_height(top + 16), t.item_height);
            QCOMPARE(s.layout.row_height(top + 17), t.total_height);
        }
        QCOMPARE(s.layout.row_height(19), t.spacer_height);
        QCOMPARE(s.layout.row_height(38), t.spacer_height);
        // Row 57 is the last block's spacer, which gets no height.
        QVERIFY(!s.layout.row_height(57));
        // Widths, pane, page set-up.
        for (int c = 0; c < 3; ++c) QCOMPARE(s.layout.column_width(1 + c), std::optional(t.label_widths[c]));
        QCOMPARE(s.layout.column_width(4), std::optional(t.class_width));
        QCOMPARE(s.layout.column_width(22), std::optional(t.class_width));
        // No width after the widest group's last class column.
        QVERIFY(!s.layout.column_width(23));
        // The frozen pane is at row 4, column 4, that is, D4.
        QCOMPARE(s.layout.frozen_at, std::optional(CellRef{4, 4}));
        QCOMPARE(s.layout.page_setup.orientation, Orientation::Landscape);
        QVERIFY(s.layout.page_setup.fit_to_page);
        QCOMPARE(s.layout.page_setup.fit_to_width, 1);
        // Landscape, fitted to one page wide and one page high.
        QCOMPARE(s.layout.page_setup.fit_to_height, 1);
        QCOMPARE(s.layout.margins, t.page_margins);
        QCOMPARE(s.layout.print_options, t.print_options);
    }

    // Other items after the fixed rows in code-point order; given groups and colours; empty and one-class groups.
    void extra_items_and_given_groups()
    {
        // 甲 has one class, 乙 has none, and 丙 holds Z2101 again after Q1.
        const ClassGroups groups{{u"甲"_s, {u"Z2101"_s}}, {u"乙"_s, {}}, {u"丙"_s, {u"Q1"_s, u"Z2101"_s}}};
        const GradeColors colors{{u"21"_s, u"112233"_s}};
        // 安全加分 and 征文加分 are not fixed items, so they get rows after the fixed ones. 安全加分 gets a
        // row even though only Z9901, which is in no group, has it. Z2101's two 纪律扣分 records
        // cancel to 0.
        const std::vector<ScoreRecord> records{
            rec(u"2026-09-08"_s, kWeek, u"Z2101"_s, u"征文加分"_s, kBonus, 4),
            rec(u"2026-09-08"_s, kWeek, u"Z9901"_s, u"安全加分"_s, kBonus, 1),
            rec(u"2026-09-08"_s, kWeek, u"Z2101"_s, u"纪律扣分"_s, kDeduction, 2),
            rec(u"2026-09-08"_s, kWeek, u"Z2101"_s, u"纪律扣分"_s, kBonus, 2),
        };
        const QString path = out(u"groups.xlsx"_s);
        export_weekly_summary(path, kWeek, records, groups, colors, kTemplate);
        const Summary s(path);
        // n = 15: blocks of 21 rows at 1, 22, 43.
        QCOMPARE(s.text(1, 4), u"Veskard三项竞赛第2周汇总表（9.8）"_s);
        QCOMPARE(s.text(18, 1), u"安全加分"_s);
        QCOMPARE(s.text(19, 1), u"征文加分"_s);
        QCOMPARE(s.text(20, 1), u"总分"_s);
        QCOMPARE(s.at(19, 4)->number, 4.0);
        QCOMPARE(s.at(5, 4)->text, u"0"_s);  // 2 - 2
        // The total now covers 15 item rows, 5 to 19.
        QCOMPARE(s.formulas.at(u"D20"_s), u"SUM(D5:D19)"_s);
        QVERIFY(s.merged(u"D1:D3"_s));  // one class: the title spans D only
        // The empty group: labels only.
        QCOMPARE(s.text(22, 1), u"乙"_s);
        QVERIFY(s.merged(u"D22:D24"_s));
        QCOMPARE(s.text(25, 1), u"项目\\班级"_s);
        // A block without classes has no header or value cells.
        QVERIFY(!s.at(25, 4));
        QVERIFY(!s.at(26, 4));
        QCOMPARE(s.text(41, 1), u"总分"_s);
        // No total formula either.
        QVERIFY(!s.formulas.contains(u"D41"_s));
        // A class in two groups shows the same numbers in both.
        QCOMPARE(s.text(46, 5), u"Z2101"_s);
        // Row 61 is 43 + 18, the 征文加分 row of the third block. Column 5 holds Z2101 there.
        QCOMPARE(s.at(61, 5)->number, 4.0);
        QCOMPARE(s.formulas.at(u"E62"_s), u"SUM(E47:E61)"_s);
        QCOMPARE(s.style(4, 4).fill.foreground.hex(), u"112233"_s);
        QCOMPARE(s.style(46, 4).fill.foreground.hex(), u"D9EAF7"_s);  // Q1: no colour for its key
        // Z9901 stands in no group: shown nowhere.
        for (const auto& [pos, cell] : s.cells) QVERIFY(cell.text != u"Z9901"_s);
        // Widths reach column 5 only, for the two-class group.
        QVERIFY(s.layout.column_width(5));
        QVERIFY(!s.layout.column_width(6));
        QCOMPARE(s.layout.row_height(21), template_styles(kTemplate).spacer_height);
        // Row 63 is the last spacer (43 + 20), with no height.
        QVERIFY(!s.layout.row_height(63));
    }

    // Each total carries its sum formula and, as stored result, the sum of the column's stored numbers (read
    // top-down), so readers that show stored results agree with a spreadsheet; never an empty or zero placeholder.
    void totals_store_their_sums()
    {
        // Three classes, and an empty group that must produce no totals.
        const ClassGroups groups{{u"甲"_s, {u"Z2101"_s, u"Z2102"_s, u"Z2103"_s}}, {u"乙"_s, {}}};
        const std::vector<ScoreRecord> records{
            rec(u"2026-09-08"_s, kWeek, u"Z2101"_s, u"纪律扣分"_s, kDeduction, 1.5),
            rec(u"2026-09-08"_s, kWeek, u"Z2101"_s, u"卫生优胜"_s, kBonus, 4),
            rec(u"2026-09-08"_s, kWeek, u"Z2101"_s, u"征文加分"_s, kBonus, 0.25),
            rec(u"2026-09-09"_s, kWeek, u"Z2102"_s, u"文明寝室"_s, kBonus, 0.1),
            rec(u"2026-09-09"_s, kWeek, u"Z2102"_s, u"好人好事"_s, kBonus, 0.2),
            rec(u"2026-09-09"_s, kWeek, u"Z2102"_s, u"寝室"_s, kDeduction, 7),
        };
        const QString path = out(u"totals.xlsx"_s);
        export_weekly_summary(path, kWeek, records, groups, {}, kTemplate);
        const Summary s(path);
        const int total_row = 5 + 14;  // 13 fixed items and 征文加分
        // Z2101: -1.5 + 4 + 0.25 = 2.75. Z2102: 0.1 + 0.2 - 7 = -6.7. Z2103 has no records, so 0.
        const std::map<int, double> expected{{4, 2.75}, {5, -6.7}, {6, 0.0}};
        for (const auto& [column, sum] : expected) {
            double column_sum = 0;
            // Summed top-down like the exporter, so an exact comparison with the stored result
            // holds.
            for (int row = 5; row < total_row; ++row) column_sum += s.at(row, column)->number;
            const Cell* total = s.at(total_row, column);
            QVERIFY(total);
            QVERIFY(total->formula);
            QCOMPARE(total->type, CellType::Number);
            QCOMPARE(total->number, column_sum);
            QCOMPARE(total->number, sum);
        }
        QCOMPARE(s.formulas.at(u"E19"_s), u"SUM(E5:E18)"_s);
        // No column 7, since only three classes exist.
        QVERIFY(!s.at(total_row, 7));
        // Row 39 would be the total row of the empty second block (top 21 + 18).
        QVERIFY(!s.at(20 + 1 + 18, 4));  // the empty group has no totals
    }

    // The corner label is closed on its right also in a block without classes: the template's corner carries the
    // line, and the merge carries it to the range's edge.
    void corner_has_its_right_line()
    {
        // The empty group comes first, so its block has no class columns beside the corner.
        const ClassGroups groups{{u"空组"_s, {}}, {u"甲"_s, {u"Z2101"_s}}};
        const std::vector<ScoreRecord> one{rec(u"2026-09-01"_s, u"第1周"_s, u"Z2101"_s, u"校服"_s, kBonus, 1)};
        const QString path = out(u"corner.xlsx"_s);
        export_weekly_summary(path, kWeek, one, groups, {}, kTemplate);
        const Summary s(path);
        QVERIFY(template_styles(kTemplate).corner.border.right.has_line());
        // With 13 fixed items, blocks are 19 rows, so the headers are at rows 4 and 23.
        for (int header : {4, 4 + 19}) {
            QCOMPARE(s.text(header, 1), u"项目\\班级"_s);
            QVERIFY(s.style(header, 1).border.right.has_line());
            QVERIFY(s.style(header, 3).border.right.has_line());
        }
    }

    void weekly_date_labels_data()
    {
        QTest::addColumn<QStringList>("days");
        QTest::addColumn<QString>("label");
        // A repeated day gives a single date. Otherwise the earliest and latest day form the
        // range, in any input order and across a month boundary.
        QTest::newRow("one day") << QStringList{u"2026-09-08"_s, u"2026-09-08"_s} << u"9.8"_s;
        QTest::newRow("range") << QStringList{u"2026-09-11"_s, u"2026-09-07"_s, u"2026-09-09"_s} << u"9.7-9.11"_s;
        QTest::newRow("across months") << QStringList{u"2026-09-04"_s, u"2026-08-31"_s} << u"8.31-9.4"_s;
    }
    void weekly_date_labels()
    {
        QFETCH(QStringList, days);
        QFETCH(QString, label);
        std::vector<ScoreRecord> records;
        for (const QString& day : days) records.push_back(rec(day, kWeek, u"Z2101"_s, u"校服"_s, kDeduction, 1));
        const QString path = out(u"labels.xlsx"_s);
        export_weekly_summary(path, kWeek, records, {}, {}, kTemplate);
        QCOMPARE(Summary(path).text(1, 4), u"Veskard三项竞赛第2周汇总表（"_s + label + u"）"_s);
    }

    void monthly_exclusions_data()
    {
        QTest::addColumn<QStringList>("excluded");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("net");
        // Without exclusions all 4 records count. Z2101's net is 1 + 2 + 3 = 6, and Z9901 is
        // counted but not in that cell.
        QTest::newRow("none") << QStringList{} << QString() << 4 << 6.0;
        // Excluding weeks 1 and 2 leaves only week 3: 1 record, net 3.
        QTest::newRow("two, sorted") << QStringList{u"第2周"_s, u"第1周"_s} << u"；不含第1周、第2周"_s << 1 << 3.0;
        // Excluding weeks 2 and 10 leaves weeks 1 and 3 (net 4). The suffix lists 第10周 first
        // because '1' sorts before '2'.
        QTest::newRow("code-point order")
            << QStringList{u"第2周"_s, u"第10周"_s} << u"；不含第10周、第2周"_s << 2 << 4.0;
    }
    void monthly_exclusions()
    {
        QFETCH(QStringList, excluded);
        QFETCH(QString, suffix);
        QFETCH(int, count);
        QFETCH(double, net);
        const std::vector<ScoreRecord> records{
            rec(u"2026-09-01"_s, u"第1周"_s, u"Z2101"_s, u"卫生优胜"_s, kBonus, 1),
            rec(u"2026-09-08"_s, u"第2周"_s, u"Z2101"_s, u"卫生优胜"_s, kBonus, 2),
            rec(u"2026-09-09"_s, u"第2周"_s, u"Z9901"_s, u"卫生优胜"_s, kBonus, 2),  // in no group, still counted
            rec(u"2026-09-15"_s, u"第3周"_s, u"Z2101"_s, u"卫生优胜"_s, kBonus, 3),
        };
        const QString path = out(u"month.xlsx"_s);
        const QSet<QString> set(excluded.begin(), excluded.end());
        // The returned count is the number of records included in the month.
        QCOMPARE(export_monthly_summary(path, u"2026-09"_s, records, set, {}, {}, kTemplate), count);
        const Summary s(path);
        QCOMPARE(s.text(1, 4), u"Veskard三项竞赛2026年9月汇总表（计入总成绩"_s + suffix + u"）"_s);
        QCOMPARE(s.at(13, 4)->number, net);  // 卫生优胜 of Z2101
    }

    // Refusals: each input check comes before the template is read, and nothing is written.
    void refusals_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("weekly without records") << u"week"_s << u"当前周次还没有计分记录"_s;
        QTest::newRow("monthly all excluded") << u"month"_s << u"排除所选周次后，本月没有可计入总成绩的记录"_s;
        QTest::newRow("layout without records") << u"layout"_s << u"当前统计范围没有计分记录"_s;
        QTest::newRow("template missing") << u"template"_s << u"缺少三项竞赛汇总样式母版，请重新安装或构建Tamsel"_s;
        QTest::newRow("template damaged") << u"damaged"_s << u"无法读取工作簿："_s;
    }
    void refusals()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        // A workbook already at the target must keep its content after every refusal.
        const QString path = out(u"old.xlsx"_s);
        {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
            old.write("old");
        }
        const QString missing = out(u"nowhere/competition-summary-template.xlsx"_s);
        const QString damaged = out(u"damaged-template.xlsx"_s);
        {
            QFile bad(damaged);
            QVERIFY(bad.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // A file with a zip signature but nothing valid after it.
            bad.write("PK\x03\x04 cut short");
        }
        const std::vector<ScoreRecord> one{rec(u"2026-09-01"_s, u"第1周"_s, u"Z2101"_s, u"校服"_s, kBonus, 1)};
        // Every kind must throw; reaching QFAIL means no error was raised.
        try {
            if (kind == u"week") export_weekly_summary(path, kWeek, {}, {}, {}, missing);
            if (kind == u"month") export_monthly_summary(path, u"2026-09"_s, one, {u"第1周"_s}, {}, {}, missing);
            if (kind == u"layout") _export_summary(path, u"t"_s, {}, {}, {}, missing);
            if (kind == u"template") export_weekly_summary(path, kWeek, one, {}, {}, missing);
            if (kind == u"damaged") export_weekly_summary(path, kWeek, one, {}, {}, damaged);
            QFAIL("no error");
        } catch (const Error& e) {
            QVERIFY2(e.message().startsWith(message), qPrintable(e.message()));
            // Only the missing template raises MissingFileError, only the damaged one raises
            // XlsxError, and the three input refusals raise ValueError.
            QCOMPARE(kind == u"template", dynamic_cast<const MissingFileError*>(&e) != nullptr);
            QCOMPARE(kind == u"damaged", dynamic_cast<const XlsxError*>(&e) != nullptr);
            QCOMPARE(kind == u"damaged" || kind == u"template", dynamic_cast<const ValueError*>(&e) == nullptr);
        }
        QFile old(path);
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("old"));
    }

    // A failed save leaves none of the folders it created behind, and keeps the folders that were there before.
    void failed_save_removes_the_folders_it_made()
    {
        const std::vector<ScoreRecord> one{rec(u"2026-09-01"_s, u"第1周"_s, u"Z2101"_s, u"校服"_s, kBonus, 1)};
        QVERIFY(QDir().mkpath(out(u"kept"_s)));
        // A name longer than a file name can be: the folders are made, the workbook cannot be.
        const QString path = out(u"kept/new/deeper/"_s + QString(90, u'周') + u".xlsx"_s);
        QVERIFY_THROWS_EXCEPTION(FileError, export_weekly_summary(path, kWeek, one, {}, {}, kTemplate));
        QVERIFY(QFileInfo(out(u"kept"_s)).isDir());
        QVERIFY(!QFileInfo::exists(out(u"kept/new"_s)));
        // The kept folder ends up empty, with no hidden or temporary entries.
        QCOMPARE(QDir(out(u"kept"_s)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    }

    // A new folder is created; an existing workbook is replaced; a target that cannot be written is an error.
    void saving()
    {
        const std::vector<ScoreRecord> one{rec(u"2026-09-01"_s, u"第1周"_s, u"Z2101"_s, u"校服"_s, kBonus, 1)};
        const QString nested = out(u"a/b/周汇总.xlsx"_s);
        export_weekly_summary(nested, u"第1周"_s, one, {}, {}, kTemplate);
        QCOMPARE(Summary(nested).text(1, 4), u"Veskard三项竞赛第1周汇总表（9.1）"_s);
        // A second export to the same path replaces the workbook, so the title now names week 9.
        export_weekly_summary(nested, u"第9周"_s, one, {}, {}, kTemplate);
        QCOMPARE(Summary(nested).text(1, 4), u"Veskard三项竞赛第9周汇总表（9.1）"_s);

        const QString folder = out(u"taken.xlsx"_s);
        QVERIFY(QDir().mkpath(folder + u"/inside"_s));
        // A folder at the target path is refused with FileError, and its contents stay in place.
        QVERIFY_THROWS_EXCEPTION(FileError, export_weekly_summary(folder, kWeek, one, {}, {}, kTemplate));
        QVERIFY(QFileInfo(folder + u"/inside"_s).isDir());
        // No temporary files are left behind in the output folder.
        QCOMPARE(QDir(out(QString())).entryList({u"*.tmp*"_s, u".*tmp*"_s}, QDir::Files | QDir::Hidden), QStringList());
    }

    void date_label()
    {
        // Month and day are written without leading zeros.
        QCOMPARE(_date_label(u"2026-09-08"_s), u"9.8"_s);
        QCOMPARE(_date_label(u"2026-12-31"_s), u"12.31"_s);
        // 30 February does not exist, so the date is refused with ValueError.
        QVERIFY_THROWS_EXCEPTION(ValueError, _date_label(u"2026-02-30"_s));
    }
};

// The export tests create no widgets, so no GUI application object is needed.
QTEST_GUILESS_MAIN(TestScoreExport)
#include "test_score_export.moc"
