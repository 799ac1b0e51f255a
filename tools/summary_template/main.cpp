// Writes the style template of the competition summaries: one block of a summary sheet (three title rows, the
// header row, thirteen item rows, the total row and the spacer row) whose cells, rows, columns, margins and print
// options carry the look that every exported summary copies.
//
//   tamsel_summary_template <output.xlsx>

#include "core/error.h"
#include "xlsx/writer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>

using namespace Qt::StringLiterals;
using namespace tamsel::xlsx;

namespace {

constexpr quint32 kLine = 0x404040;
constexpr quint32 kHeaderFill = 0xDDEBF7;
constexpr quint32 kDormFill = 0xFCE4D6;
constexpr quint32 kTotalFill = 0xFFF2CC;

BorderEdge thin()
{
    return BorderEdge{LineStyle::Thin, Color::from_rgb(kLine)};
}
BorderEdge medium()
{
    return BorderEdge{LineStyle::Medium, Color::from_rgb(kLine)};
}

Style base(double size, bool bold)
{
    Style s;
    s.font.name = u"宋体"_s;
    s.font.size = size;
    s.font.bold = bold;
    s.font.charset = 134;
    s.font.color = Color::from_rgb(0x000000);
    s.alignment.horizontal = HorizontalAlignment::Center;
    s.alignment.vertical = VerticalAlignment::Center;
    return s;
}

Style boxed(double size, bool bold)
{
    Style s = base(size, bold);
    s.border.left = thin();
    s.border.right = thin();
    s.border.top = thin();
    s.border.bottom = thin();
    return s;
}

// A label of columns A-C: column A carries the left, top and bottom lines, column C the right line, so the merged
// label keeps one frame.
void label(SheetWriter& sheet, int row, const QString& text, Style a)
{
    Style middle = a;
    middle.border.left = {};
    middle.border.right = {};
    Style c = middle;
    c.border.right = a.border.right;
    a.border.right = {};
    sheet.write_text(row, 1, text, a);
    sheet.write_blank(row, 2, middle);
    sheet.write_blank(row, 3, c);
    sheet.merge({{row, 1}, {row, 3}});
}

void write_template(const QString& path)
{
    WorkbookWriter book;
    SheetWriter& sheet = book.add_sheet(u"汇总表"_s);
    sheet.set_show_grid_lines(false);

    Style group = boxed(14, true);
    group.alignment.wrap = true;
    sheet.write_text(1, 1, u"大学组"_s, group);
    sheet.merge({{1, 1}, {3, 3}});

    Style title = boxed(16, true);
    sheet.write_text(1, 4, u"Veskard三项竞赛第1周汇总表（9.1-9.5）"_s, title);
    sheet.merge({{1, 4}, {3, 8}});

    Style corner = boxed(11, true);
    corner.fill = Fill::solid(kHeaderFill);
    label(sheet, 4, u"项目\\班级"_s, corner);
    // The summary takes the corner's whole look from A4 alone (no line composed from C4 as for the item labels):
    // A4 keeps its right line, so the corner is closed also where no class column follows it.
    sheet.write_text(4, 1, u"项目\\班级"_s, corner);

    Style klass = boxed(11, true);
    klass.fill = Fill::solid(kHeaderFill);
    const QStringList classes{u"Z2101"_s, u"Z2102"_s, u"J2101"_s, u"J2102"_s, u"J2103"_s};
    for (int i = 0; i < classes.size(); ++i) sheet.write_text(4, 4 + i, classes[i], klass);

    const QStringList items{u"纪律扣分"_s, u"卫生扣分"_s,     u"出勤扣分"_s, u"寝室"_s,     u"校服"_s,
                            u"7S"_s,       u"严重违纪扣分"_s, u"纪律优胜"_s, u"卫生优胜"_s, u"校服面貌优胜"_s,
                            u"文明寝室"_s, u"值周班加分"_s,   u"好人好事"_s};
    Style item = boxed(11, false);
    Style dorm = item;
    dorm.fill = Fill::solid(kDormFill);
    Style value = boxed(11, false);  // "General": net points show as 1.5, -2 or 0
    for (int j = 0; j < items.size(); ++j) {
        const int row = 5 + j;
        label(sheet, row, items[j], row == 8 ? dorm : item);
        for (int c = 0; c < classes.size(); ++c) sheet.write_number(row, 4 + c, 0, value);
    }

    Style total_label = boxed(12, true);
    total_label.fill = Fill::solid(kTotalFill);
    total_label.border.top = medium();
    label(sheet, 18, u"总分"_s, total_label);
    const Style total_value = total_label;
    for (int c = 0; c < classes.size(); ++c) {
        const QString column = QChar(u'D' + c);
        sheet.write_formula(18, 4 + c, u"=SUM("_s + column + u"5:"_s + column + u"17)"_s, total_value);
    }

    sheet.set_row_height(1, 24);
    sheet.set_row_height(4, 22.5);
    sheet.set_row_height(5, 18.75);
    for (int row = 6; row <= 17; ++row) sheet.set_row_height(row, 18.75);
    sheet.set_row_height(18, 22.5);
    sheet.set_row_height(19, 12);
    // Widths on the pixel grid, so they read back exactly as stored.
    sheet.set_column_width(1, 3, 5.7109375);
    sheet.set_column_width(4, 8, 8.7109375);
    sheet.freeze_panes(4, 4);
    sheet.set_orientation(Orientation::Landscape);
    sheet.fit_to_pages(1, 1);
    sheet.set_page_margins(PageMargins{0.25, 0.25, 0.5, 0.5, 0.3, 0.3});
    sheet.set_print_options(PrintOptions{true, false, false, false});

    QDir().mkpath(QFileInfo(path).absolutePath());
    book.save(path);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 2) {
        std::fputs("usage: tamsel_summary_template <output.xlsx>\n", stderr);
        return 2;
    }
    try {
        write_template(args.at(1));
    } catch (const tamsel::Error& e) {
        std::fprintf(stderr, "%s\n", e.message().toUtf8().constData());
        return 1;
    }
    return 0;
}
