// The in-memory model of a workbook being written; writer_save.cpp turns it into a file.

#include "xlsx/writer.h"

#include "core/error.h"
#include "core/text.h"

#include <cmath>

namespace tamsel::xlsx {

using namespace Qt::StringLiterals;

namespace {

// Positions are 1-based and inclusive at both ends: row 1..kMaxRows, column 1..kMaxColumns.
void check_cell(int row, int column)
{
    if (row < 1 || row > kMaxRows || column < 1 || column > kMaxColumns)
        throw ValueError(u"单元格位置超出工作表范围"_s);
}

// Closed intervals on both axes, so ranges that share only an edge cell overlap. A1:B2 and B2:C3
// share B2 and overlap. A1:B2 and C1:D2 do not, because column 2 < 3.
bool overlaps(const CellRange& a, const CellRange& b)
{
    return a.first.row <= b.last.row && b.first.row <= a.last.row && a.first.column <= b.last.column &&
           b.first.column <= a.last.column;
}

void add_color(QString& key, const Color& c)
{
    // Every field is written whatever the kind, and each colour ends with ';'. The tint is written
    // with 17 significant digits so that distinct doubles give distinct keys.
    key += QString::number(static_cast<int>(c.kind)) + u',' + QString::number(c.argb, 16) + u',' +
           QString::number(c.theme) + u',' + QString::number(c.indexed) + u',' + QString::number(c.tint, 'g', 17) +
           u';';
}

void add_edge(QString& key, const BorderEdge& e)
{
    key += QString::number(static_cast<int>(e.style)) + u',';
    add_color(key, e.color);
}

// One text per distinct style: equal keys for equal styles.
QString style_key(const Style& s)
{
    QString key;
    const Font& f = s.font;
    // The font name is followed by the \x1f separator, so its text cannot run into the numbers
    // that follow. The flags are then concatenated in a fixed order.
    key += f.name + u'\x1f' + QString::number(f.size, 'g', 17) + u',' + QString::number(f.bold) +
           QString::number(f.italic) + QString::number(static_cast<int>(f.underline)) + QString::number(f.strike) +
           QString::number(static_cast<int>(f.script)) + QString::number(f.outline) + QString::number(f.shadow) +
           QString::number(f.condense) + QString::number(f.extend) + u',' + QString::number(f.family) + u',' +
           QString::number(f.charset) + u',' + f.scheme + u'\x1f';
    add_color(key, f.color);
    key += QString::number(static_cast<int>(s.fill.pattern)) + u',';
    add_color(key, s.fill.foreground);
    add_color(key, s.fill.background);
    const Border& b = s.border;
    // The five edges are always written in the same order, so equal borders give equal text.
    for (const BorderEdge* e : {&b.left, &b.right, &b.top, &b.bottom, &b.diagonal}) add_edge(key, *e);
    key += QString::number(b.diagonal_up) + QString::number(b.diagonal_down) + u';';
    const Alignment& a = s.alignment;
    key += QString::number(static_cast<int>(a.horizontal)) + u',' + QString::number(static_cast<int>(a.vertical)) +
           u',' + QString::number(a.wrap) + u',' + QString::number(a.rotation) + u',' + QString::number(a.indent) +
           u',' + QString::number(a.shrink) + u',' + QString::number(a.reading_order) + u';';
    // The number format comes last, after a separator, because it is free text.
    key += QString::number(s.protection.locked) + QString::number(s.protection.hidden) + u'\x1f' + s.number_format;
    return key;
}

}  // namespace

WorkbookWriter::WorkbookWriter()
{
    // Style 0 is a default Style and is registered in style_ids_. Interning a default Style
    // therefore returns 0, the same value as CellData's default.
    styles_.emplace_back();
    style_ids_.emplace(style_key(styles_.front()), 0);
}

WorkbookWriter::~WorkbookWriter() = default;

// Ids are dense and follow first use. The first non-default style gets 1, and the same style again
// returns 1 without growing styles_.
int WorkbookWriter::intern(const Style& style)
{
    const QString key = style_key(style);
    const auto it = style_ids_.find(key);
    if (it != style_ids_.end()) return it->second;
    const int id = static_cast<int>(styles_.size());
    styles_.push_back(style);
    style_ids_.emplace(key, id);
    return id;
}

SheetWriter& WorkbookWriter::add_sheet(const QString& name)
{
    // Length is counted with cp_length, not QChar units. The forbidden-character check walks QChar
    // units, which is enough for these ASCII characters.
    const qsizetype length = cp_length(name);
    if (length == 0 || length > 31) throw ValueError(u"工作表名称须为 1 到 31 个字符："_s + name);
    for (QChar c : name) {
        if (c == u':' || c == u'\\' || c == u'/' || c == u'?' || c == u'*' || c == u'[' || c == u']')
            throw ValueError(u"工作表名称不能包含 : \\ / ? * [ ]："_s + name);
    }
    if (name.startsWith(u'\'') || name.endsWith(u'\''))
        throw ValueError(u"工作表名称不能以单引号开头或结尾："_s + name);
    // Names are compared case-insensitively, so "Sheet1" and "SHEET1" clash.
    for (const auto& sheet : sheets_) {
        if (sheet->name().compare(name, Qt::CaseInsensitive) == 0) throw ValueError(u"工作表名称重复："_s + name);
    }
    // SheetWriter's constructor is private, so the object is made here with new; make_unique could
    // not reach the constructor. Because the sheets are held by unique_ptr, the returned reference
    // stays valid as sheets_ grows.
    sheets_.push_back(std::unique_ptr<SheetWriter>(new SheetWriter(*this, name)));
    return *sheets_.back();
}

void SheetWriter::put(int row, int column, CellData data)
{
    check_cell(row, column);
    // Cells are keyed by (row, column), so a second write replaces the first and iteration runs
    // row by row.
    cells_[{row, column}] = std::move(data);
}

void SheetWriter::write_text(int row, int column, const QString& text, const Style& style)
{
    if (cp_length(text) > 32767) throw ValueError(u"单元格文本超过 32767 个字符"_s);
    // An empty text is stored as Blank but keeps its style. Each write interns its style, so equal
    // styles share one id.
    put(row, column, CellData{text.isEmpty() ? Kind::Blank : Kind::Text, text, 0, book_.intern(style)});
}

void SheetWriter::write_number(int row, int column, double value, const Style& style)
{
    // NaN and infinities are rejected.
    if (!std::isfinite(value)) throw ValueError(u"单元格数值无效"_s);
    put(row, column, CellData{Kind::Number, {}, value, book_.intern(style)});
}

void SheetWriter::write_boolean(int row, int column, bool value, const Style& style)
{
    // The value is kept as 1.0 or 0.0 in `number`.
    put(row, column, CellData{Kind::Boolean, {}, value ? 1.0 : 0.0, book_.intern(style)});
}

void SheetWriter::write_formula(int row, int column, const QString& formula, const Style& style)
{
    // Only one leading '=' is removed: "==A1" is stored as "=A1". A formula of just "=" is empty
    // after stripping and throws.
    const QString text = formula.startsWith(u'=') ? formula.mid(1) : formula;
    if (text.isEmpty() || cp_length(text) > 8192) throw ValueError(u"公式无效"_s);
    put(row, column, CellData{Kind::Formula, text, 0, book_.intern(style)});
}

void SheetWriter::write_formula(int row, int column, const QString& formula, double value, const Style& style)
{
    if (!std::isfinite(value)) throw ValueError(u"公式结果无效"_s);
    const QString text = formula.startsWith(u'=') ? formula.mid(1) : formula;
    if (text.isEmpty() || cp_length(text) > 8192) throw ValueError(u"公式无效"_s);
    put(row, column, CellData{Kind::FormulaWithResult, text, value, book_.intern(style)});
}

void SheetWriter::write_blank(int row, int column, const Style& style)
{
    put(row, column, CellData{Kind::Blank, {}, 0, book_.intern(style)});
}

void SheetWriter::merge(const CellRange& range)
{
    check_cell(range.first.row, range.first.column);
    check_cell(range.last.row, range.last.column);
    // Corners are checked after each has passed the bounds check: the first corner may not lie
    // below or right of the last.
    if (range.first.row > range.last.row || range.first.column > range.last.column) throw ValueError(u"合并区域无效"_s);
    // A one-cell range returns before the overlap scan, so it is never stored and cannot clash
    // with later merges.
    if (range.first == range.last) return;
    // Each new merge is compared with every earlier one, so the cost grows with the square of the
    // number of merges.
    for (const CellRange& other : merges_) {
        if (overlaps(other, range))
            throw ValueError(u"合并区域重叠："_s + range_name(other) + u"、"_s + range_name(range));
    }
    merges_.push_back(range);
}

void SheetWriter::set_row_height(int row, double points)
{
    check_cell(row, 1);
    // 0 to 409 points inclusive; a later call for the same row replaces the height.
    if (!std::isfinite(points) || points < 0 || points > 409) throw ValueError(u"行高无效"_s);
    row_heights_[row] = points;
}

void SheetWriter::set_column_width(int first_column, int last_column, double width)
{
    check_cell(1, first_column);
    check_cell(1, last_column);
    if (first_column > last_column || !std::isfinite(width) || width < 0 || width > 255)
        throw ValueError(u"列宽无效"_s);
    // Ranges are appended as given, without merging overlapping ones; the entries keep their call
    // order.
    column_widths_.push_back({{first_column, last_column}, width});
}

void SheetWriter::freeze_panes(int row, int column)
{
    check_cell(row, column);
    frozen_at_ = CellRef{row, column};
}

void SheetWriter::set_auto_filter(const CellRange& range)
{
    check_cell(range.first.row, range.first.column);
    check_cell(range.last.row, range.last.column);
    // Only the corners' bounds are checked; a later call replaces the earlier filter.
    auto_filter_ = range;
}

void SheetWriter::set_show_grid_lines(bool shown)
{
    show_grid_lines_ = shown;
}

void SheetWriter::set_orientation(Orientation orientation)
{
    orientation_ = orientation;
}

void SheetWriter::fit_to_pages(int wide, int tall)
{
    // Each count is 0..32767; 0 means as many pages as needed.
    if (wide < 0 || tall < 0 || wide > 32767 || tall > 32767) throw ValueError(u"页数无效"_s);
    fit_to_pages_ = std::pair{wide, tall};
}

void SheetWriter::set_page_margins(const PageMargins& margins)
{
    // Every margin, including the header and footer margins, must be finite and between 0 and 100.
    for (double v : {margins.left, margins.right, margins.top, margins.bottom, margins.header, margins.footer}) {
        if (!std::isfinite(v) || v < 0 || v > 100) throw ValueError(u"页边距无效"_s);
    }
    margins_ = margins;
}

void SheetWriter::set_print_options(const PrintOptions& options)
{
    print_options_ = options;
}

void SheetWriter::activate()
{
    // The sheet finds its own index by comparing pointers. Each sheet has its own unique_ptr, so
    // at most one entry matches.
    for (std::size_t i = 0; i < book_.sheets_.size(); ++i) {
        if (book_.sheets_[i].get() == this) book_.active_ = static_cast<int>(i);
    }
}

}  // namespace tamsel::xlsx
