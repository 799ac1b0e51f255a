/*
 * Reads the summary's look from the template workbook. template_path resolves the asset beside the
 * executable once. template_styles checks the file and reads its active sheet's layout. It copies
 * fixed cells, row heights, column widths, margins and print options into SummaryStyles. songti
 * derives a 宋体 copy of a font. The workbook is opened afresh at every call; only the path is kept.
 */
#include "scoring/summary_template.h"

#include "core/error.h"
#include "core/files.h"
#include "xlsx/workbook.h"

#include <QCoreApplication>
#include <QDir>

using namespace Qt::StringLiterals;

namespace tamsel {

namespace {

// Column numbers are 1-based: A = 1, C = 3, D = 4.
constexpr int kA = 1;
constexpr int kC = 3;
constexpr int kD = 4;

// Column A's style of `row` with the right line of column C: the label is merged over A:C, and its frame's right
// side is the one drawn at C.
xlsx::Style label_style(const xlsx::Workbook& book, const xlsx::SheetLayout& layout, int row)
{
    xlsx::Style style = book.cell_style(layout, row, kA);
    // Only the right border comes from C; everything else stays A's.
    style.border.right = book.cell_style(layout, row, kC).border.right;
    return style;
}

}  // namespace

QString template_path()
{
    // Computed on the first call and kept for the process lifetime.
    static const QString path = files::resolve(
        QDir(QCoreApplication::applicationDirPath()).filePath(u"assets/competition-summary-template.xlsx"_s));
    return path;
}

SummaryStyles template_styles(const QString& path)
{
    const QString file = path.isEmpty() ? template_path() : path;
    // Anything but a regular file, such as a missing path or a folder, gives the reinstall
    // message.
    if (files::status(file) != files::Kind::File)
        throw MissingFileError(u"缺少三项竞赛汇总样式母版，请重新安装或构建Tamsel"_s);

    const xlsx::Workbook book(file);
    // A negative index means the workbook has no usable worksheet.
    const int active = book.active_sheet();
    if (active < 0) throw XlsxError(u"无法读取工作簿："_s + QDir::toNativeSeparators(file) + u"（没有可用的工作表）"_s);
    const xlsx::SheetLayout layout = book.read_layout(active);

    SummaryStyles s;
    s.group = book.cell_style(layout, 1, kA);
    s.title = book.cell_style(layout, 1, kD);
    s.corner = book.cell_style(layout, 4, kA);
    s.class_code = book.cell_style(layout, 4, kD);
    s.item = label_style(book, layout, 5);
    s.dorm = label_style(book, layout, 8);
    s.value = book.cell_style(layout, 5, kD);
    s.total_label = label_style(book, layout, 18);
    s.total_value = book.cell_style(layout, 18, kD);
    s.title_height = layout.row_height(1);
    s.header_height = layout.row_height(4);
    s.item_height = layout.row_height(5);
    s.total_height = layout.row_height(18);
    s.spacer_height = layout.row_height(19);
    // Columns A to C in order; a column without its own width in the template gets
    // DEFAULT_TEMPLATE_WIDTH (13).
    for (int c = 0; c < 3; ++c) s.label_widths[c] = layout.column_width(kA + c).value_or(DEFAULT_TEMPLATE_WIDTH);
    s.class_width = layout.column_width(kD).value_or(DEFAULT_TEMPLATE_WIDTH);
    s.page_margins = layout.margins;
    s.print_options = layout.print_options;
    return s;
}

xlsx::Font songti(const xlsx::Font& font, std::optional<bool> bold, std::optional<bool> italic)
{
    xlsx::Font f = font;
    f.name = u"宋体"_s;
    // Cleared so a theme font cannot override the name set above.
    f.scheme.clear();
    if (bold) f.bold = *bold;
    if (italic) f.italic = *italic;
    return f;
}

}  // namespace tamsel
