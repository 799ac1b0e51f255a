// Reading a worksheet's layout: everything about its look, nothing of its values.

#include "xlsx/book.h"
#include "xlsx/workbook.h"

#include <algorithm>
#include <cmath>

namespace tamsel::xlsx {

using namespace Qt::StringLiterals;
using detail::XmlPart;

namespace {

// The cap applies to each list on its own: extra column ranges and merges are dropped silently,
// while one row height too many fails the read.
constexpr std::size_t kMaxRanges = 100000;  // column ranges, merged ranges and rows with a height each

// nullopt for a missing, non-numeric, infinite or NaN value, so callers can keep their own default
// with value_or.
std::optional<double> number_attr(const XmlPart& x, const char* name)
{
    bool ok = false;
    const double v = x.attr(name).toDouble(&ok);
    return ok && std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

int int_attr(const XmlPart& x, const char* name, int fallback)
{
    bool ok = false;
    const int v = x.attr(name).toInt(&ok);
    return ok ? v : fallback;
}

// The row goes above bit 16 and the column into the low 16 bits, so row 3, column 2 gives 196610.
quint64 key(int row, int column)
{
    return (static_cast<quint64>(row) << 16) | static_cast<quint64>(column);
}

void read_views(XmlPart& x, SheetLayout& layout)
{
    // Only the first sheetView counts; later views are skipped whole.
    bool first = true;
    while (x.next_child()) {
        if (!first || !x.is(u"sheetView")) {
            x.skip();
            continue;
        }
        first = false;
        layout.show_grid_lines = detail::xml_bool(x.attr("showGridLines"), true);
        while (x.next_child()) {
            if (x.is(u"pane")) {
                const QStringView state = x.attr("state");
                if (state == u"frozen" || state == u"frozenSplit") {
                    std::optional<CellRef> at = parse_cell_ref(x.attr("topLeftCell"));
                    if (!at) {
                        // Without a usable topLeftCell, the freeze starts just past the split:
                        // xSplit 2 and ySplit 1 give CellRef{2, 3}.
                        const int columns = std::clamp(int_attr(x, "xSplit", 0), 0, kMaxColumns - 1);
                        const int rows = std::clamp(int_attr(x, "ySplit", 0), 0, kMaxRows - 1);
                        at = CellRef{rows + 1, columns + 1};
                    }
                    layout.frozen_at = at;
                }
            }
            x.skip();
        }
    }
}

void read_columns(XmlPart& x, SheetLayout& layout)
{
    while (x.next_child()) {
        if (x.is(u"col") && layout.columns.size() < kMaxRanges) {
            ColumnInfo c;
            c.first = std::clamp(int_attr(x, "min", 0), 0, kMaxColumns);
            // max defaults to min, so a col with only min covers that one column; ranges starting
            // below 1 or ending before they start are dropped.
            c.last = std::clamp(int_attr(x, "max", c.first), 0, kMaxColumns);
            c.width = number_attr(x, "width");
            c.hidden = detail::xml_bool(x.attr("hidden"), false);
            if (c.first >= 1 && c.last >= c.first) layout.columns.push_back(c);
        }
        x.skip();
    }
}

void read_data(XmlPart& x, SheetLayout& layout, const QString& sheet_name)
{
    // Reads only row heights and cell style indexes; cell values are left to another reader.
    int last_row = 0;
    qint64 cells = 0;
    while (x.next_child()) {
        if (!x.is(u"row")) {
            x.skip();
            continue;
        }
        const int row = detail::row_number(x, last_row);
        last_row = row;
        if (const auto height = number_attr(x, "ht")) {
            // Fails only when a new row would pass the cap; changing an existing row's height is
            // always allowed.
            if (layout.row_heights.size() >= kMaxRanges && !layout.row_heights.contains(row))
                x.archive().fail(u"工作表“"_s + sheet_name + u"”的行过多"_s);
            layout.row_heights[row] = *height;
        }
        int column = 0;
        while (x.next_child()) {
            if (x.is(u"c")) {
                column = detail::cell_column(x, column);
                // Every cell counts toward the limit, styled or not.
                if (++cells > detail::kMaxSheetCells) x.archive().fail(u"工作表“"_s + sheet_name + u"”的单元格过多"_s);
                const int style = int_attr(x, "s", 0);
                if (style != 0) {
                    if (layout.cell_styles.size() >= detail::kMaxLayoutCells)
                        x.archive().fail(u"工作表“"_s + sheet_name + u"”的单元格过多"_s);
                    layout.cell_styles.insert(key(row, column), style);
                } else {
                    layout.cell_styles.remove(key(row, column));
                }
            }
            x.skip();
        }
    }
}

void read_merges(XmlPart& x, SheetLayout& layout)
{
    while (x.next_child()) {
        if (x.is(u"mergeCell") && layout.merged.size() < kMaxRanges) {
            // Unparsable refs are skipped, as are merges past the cap.
            if (const auto range = parse_range(x.attr("ref"))) layout.merged.push_back(*range);
        }
        x.skip();
    }
}

}  // namespace

int SheetLayout::style_at(int row, int column) const
{
    return cell_styles.value(key(row, column), 0);
}

std::optional<double> SheetLayout::row_height(int row) const
{
    const auto it = row_heights.find(row);
    return it == row_heights.end() ? std::nullopt : std::optional<double>(it->second);
}

std::optional<double> SheetLayout::column_width(int column) const
{
    // Searches from the last range backwards, so a later col overrides an earlier overlapping one;
    // a matching range without a width still ends the search with nullopt.
    for (auto it = columns.rbegin(); it != columns.rend(); ++it) {
        if (column >= it->first && column <= it->last) return it->width;
    }
    return std::nullopt;
}

SheetLayout Workbook::read_layout(int index) const
{
    const QString& part = sheet_part(index);
    const QString& name = sheets_[static_cast<std::size_t>(index)].name;
    SheetLayout layout;
    XmlPart x(book_->archive, part, detail::kMaxSheetPart);
    // The first element must be worksheet; everything after is read from its children.
    if (!x.next_child() || x.xml().name() != u"worksheet") x.fail(u"缺少 worksheet 元素"_s);
    while (x.next_child()) {
        if (x.is(u"sheetPr")) {
            while (x.next_child()) {
                if (x.is(u"pageSetUpPr")) layout.page_setup.fit_to_page = detail::xml_bool(x.attr("fitToPage"), false);
                x.skip();
            }
        } else if (x.is(u"sheetViews")) {
            read_views(x, layout);
        } else if (x.is(u"sheetFormatPr")) {
            layout.default_row_height = number_attr(x, "defaultRowHeight");
            layout.default_column_width = number_attr(x, "defaultColWidth");
            x.skip();
        } else if (x.is(u"cols")) {
            read_columns(x, layout);
        } else if (x.is(u"sheetData")) {
            read_data(x, layout, name);
        } else if (x.is(u"mergeCells")) {
            read_merges(x, layout);
        } else if (x.is(u"autoFilter")) {
            layout.auto_filter = parse_range(x.attr("ref"));
            x.skip();
        } else if (x.is(u"printOptions")) {
            PrintOptions& p = layout.print_options;
            p.horizontal_centered = detail::xml_bool(x.attr("horizontalCentered"), false);
            p.vertical_centered = detail::xml_bool(x.attr("verticalCentered"), false);
            p.headings = detail::xml_bool(x.attr("headings"), false);
            p.grid_lines = detail::xml_bool(x.attr("gridLines"), false);
            x.skip();
        } else if (x.is(u"pageMargins")) {
            PageMargins& m = layout.margins;
            layout.has_margins = true;
            // Missing or non-numeric margins keep PageMargins' defaults, though has_margins is set
            // either way.
            m.left = number_attr(x, "left").value_or(m.left);
            m.right = number_attr(x, "right").value_or(m.right);
            m.top = number_attr(x, "top").value_or(m.top);
            m.bottom = number_attr(x, "bottom").value_or(m.bottom);
            m.header = number_attr(x, "header").value_or(m.header);
            m.footer = number_attr(x, "footer").value_or(m.footer);
            x.skip();
        } else if (x.is(u"pageSetup")) {
            PageSetup& s = layout.page_setup;
            const QStringView orientation = x.attr("orientation");
            s.orientation = orientation == u"landscape"  ? Orientation::Landscape
                            : orientation == u"portrait" ? Orientation::Portrait
                                                         : Orientation::Default;
            // Fit counts default to 1 and scale to 100; negative values are raised to 0.
            s.fit_to_width = std::max(0, int_attr(x, "fitToWidth", 1));
            s.fit_to_height = std::max(0, int_attr(x, "fitToHeight", 1));
            s.paper_size = std::max(0, int_attr(x, "paperSize", 0));
            s.scale = std::max(0, int_attr(x, "scale", 100));
            x.skip();
        } else {
            x.skip();
        }
    }
    return layout;
}

}  // namespace tamsel::xlsx
