// Turning the writer's model into a file through libxlsxwriter, and the library's pitfalls kept away from callers.

#include "xlsx/writer.h"

#include "core/error.h"
#include "core/files.h"
#include "platform/platform.h"
#include "xlsx/writer_check.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <xlsxwriter.h>

#include <cerrno>
#include <cmath>
#include <optional>
#include <system_error>

namespace tamsel::xlsx {

using namespace Qt::StringLiterals;

namespace {

// Frees a workbook that was never closed (closing is what writes it).
struct WorkbookGuard {
    // Null means nothing to free: write() sets this to null before workbook_close, which frees the
    // workbook whatever its result.
    lxw_workbook* book = nullptr;
    ~WorkbookGuard()
    {
        if (book) lxw_workbook_free(book);
    }
};

// Callers compare the result with LXW_COLOR_UNSET to decide whether to set a colour at all; any
// other set colour passes its rgb value through unchanged.
lxw_color_t lxw_color(const Color& c)
{
    if (!c.is_set()) return LXW_COLOR_UNSET;
    // The library takes 0 for "no colour": black has a value of its own.
    return c.rgb() == 0 ? static_cast<lxw_color_t>(LXW_COLOR_BLACK) : c.rgb();
}

// The width to give the library so that it stores `stored`: it rounds widths to whole pixels of a 7-pixel digit
// with 5 pixels of padding (12 pixels per unit below one character).
double library_width(double stored)
{
    // Worked through: stored 12 gives 84 pixels and so (84 − 5) / 7 ≈ 11.29, which the library
    // turns back into 84 pixels and thus 12; stored 1 gives 7 pixels, below 12, so 7 / 12 ≈ 0.58.
    const double pixels = std::round(stored * 7);
    // Zero and negative widths both go to the library as 0.
    if (pixels <= 0) return 0;
    return pixels < 12 ? pixels / 12 : (pixels - 5) / 7;
}

// Text that reads back as itself: a literal "_xHHHH_" would be taken for an escape, so its '_' is escaped.
QString protect_escapes(const QString& text)
{
    // Quick exit: without "_x" nothing can look like an escape, so the text is returned as it is.
    if (!text.contains(u"_x")) return text;
    // Static so the pattern is compiled once; it matches '_' followed by 'x', four hex digits and
    // '_'.
    static const QRegularExpression escape(u"_(x[0-9A-Fa-f]{4}_)"_s);
    QString out = text;
    // For example "_x0041_" becomes "_x005F_x0041_": "_x005F_" is the escape for '_' itself, so a
    // reader decodes the cell back to "_x0041_".
    out.replace(escape, u"_x005F_\\1"_s);
    return out;
}

// General maps to LXW_ALIGN_NONE, and make_format does not call this for General.
uint8_t horizontal(HorizontalAlignment a)
{
    switch (a) {
        case HorizontalAlignment::General:
            return LXW_ALIGN_NONE;
        case HorizontalAlignment::Left:
            return LXW_ALIGN_LEFT;
        case HorizontalAlignment::Center:
            return LXW_ALIGN_CENTER;
        case HorizontalAlignment::Right:
            return LXW_ALIGN_RIGHT;
        case HorizontalAlignment::Fill:
            return LXW_ALIGN_FILL;
        case HorizontalAlignment::Justify:
            return LXW_ALIGN_JUSTIFY;
        case HorizontalAlignment::CenterContinuous:
            return LXW_ALIGN_CENTER_ACROSS;
        case HorizontalAlignment::Distributed:
            return LXW_ALIGN_DISTRIBUTED;
    }
    // Reached only for a value outside the listed enumerators.
    return LXW_ALIGN_NONE;
}

// Bottom maps to LXW_ALIGN_NONE, and make_format does not call this for Bottom.
uint8_t vertical(VerticalAlignment a)
{
    switch (a) {
        case VerticalAlignment::Bottom:
            return LXW_ALIGN_NONE;
        case VerticalAlignment::Top:
            return LXW_ALIGN_VERTICAL_TOP;
        case VerticalAlignment::Center:
            return LXW_ALIGN_VERTICAL_CENTER;
        case VerticalAlignment::Justify:
            return LXW_ALIGN_VERTICAL_JUSTIFY;
        case VerticalAlignment::Distributed:
            return LXW_ALIGN_VERTICAL_DISTRIBUTED;
    }
    return LXW_ALIGN_NONE;
}

}  // namespace

// Holds the model and its own copy of the styles. formats_ runs parallel to styles_, and one
// lxw_format is made lazily for each style id that a cell uses. book_ is set by write() and used
// by every other member, so write() is the only entry point.
class WriterBackend final {
public:
    WriterBackend(const WorkbookWriter& book, const QString& path) : model_(book), path_(path)
    {
        // A copy, so that merged_cells can intern framed styles without touching the model; ids
        // index this vector.
        styles_ = book.styles_;
        // One slot per style, null until format() first needs it.
        formats_.assign(styles_.size(), nullptr);
    }

    // `file` and `folder`: the narrow forms of `temp_path` and of its folder, where the library makes its own parts.
    void write(const QString& temp_path, const QByteArray& file, QByteArray folder)
    {
        // Zeroed so every option not set here keeps the library's default. The by-value `folder`
        // supplies the non-const char buffer tmpdir needs, and it lives until write returns.
        lxw_workbook_options options{};
        options.tmpdir = folder.data();
        WorkbookGuard guard;
        // A null book is reported as a memory failure.
        guard.book = workbook_new_opt(file.constData(), &options);
        if (!guard.book) library_error(LXW_ERROR_MEMORY_MALLOC_FAILED);
        book_ = guard.book;
        // Sheets go in model order, which write_sheet relies on to find the active one.
        for (const auto& sheet : model_.sheets_) write_sheet(*sheet);
        if (model_.sheets_.empty()) {  // a workbook needs a sheet
            if (!workbook_add_worksheet(book_, nullptr)) library_error(LXW_ERROR_MEMORY_MALLOC_FAILED);
        }
        // The guard no longer holds the book, so a throw after this point does not free it a
        // second time.
        guard.book = nullptr;  // closing frees it, whatever the outcome
        // Cleared so that an errno left over from earlier calls is not taken for the cause of
        // close's failure.
        errno = 0;
        const lxw_error result = workbook_close(book_);
        // Captured at once, before any other call can change errno.
        const int system = errno;
        if (result != LXW_NO_ERROR) {
            // These results concern creating, reading or zipping files, where the system's error
            // or a full disk is the likely cause.
            const bool writing = result == LXW_ERROR_CREATING_XLSX_FILE || result == LXW_ERROR_CREATING_TMPFILE ||
                                 result == LXW_ERROR_READING_TMPFILE || result == LXW_ERROR_ZIP_FILE_OPERATION ||
                                 result == LXW_ERROR_ZIP_FILE_ADD || result == LXW_ERROR_ZIP_CLOSE;
            // With an errno, the failure is reported as that system error on the target path, not
            // the temporary one.
            if (writing && system != 0) files::throw_system_error(system, path_);
            // If check_room finds enough room and does not throw, the library's own reason is
            // reported instead.
            if (writing) files::check_room(path_, detail::room_needed(temp_path));  // the system's error lost
            library_error(result);
        }
    }

private:
    // The message names the target in native separators and adds the library's reason in
    // full-width parentheses.
    [[noreturn]] void library_error(lxw_error error) const
    {
        throw XlsxError(u"无法写入工作簿："_s + QDir::toNativeSeparators(path_) + u"（"_s +
                        QString::fromUtf8(lxw_strerror(error)) + u"）"_s);
    }

    void check(lxw_error error) const
    {
        if (error != LXW_NO_ERROR) library_error(error);
    }

    // Linear search for an equal style, so the same framed style shares one id. A new style gets a
    // null format slot at the same index, which keeps the two vectors the same length.
    int intern(const Style& style)
    {
        for (std::size_t i = 0; i < styles_.size(); ++i) {
            if (styles_[i] == style) return static_cast<int>(i);
        }
        styles_.push_back(style);
        formats_.push_back(nullptr);
        return static_cast<int>(styles_.size() - 1);
    }

    lxw_format* format(int id)
    {
        // Id 0 and ids out of range give no format, which the library writes as its default.
        if (id <= 0 || id >= static_cast<int>(styles_.size())) return nullptr;
        // A reference into formats_ is safe here because make_format never grows the vector.
        lxw_format*& cached = formats_[static_cast<std::size_t>(id)];
        if (!cached) cached = make_format(styles_[static_cast<std::size_t>(id)]);
        return cached;
    }

    // The UTF-8 form must stay below LXW_FORMAT_FIELD_LEN, which leaves room for the terminator. A
    // longer value is a ValueError naming the field, not a truncated value.
    static QByteArray field(const QString& text, const QString& what)
    {
        const QByteArray utf8 = text.toUtf8();
        if (utf8.size() >= LXW_FORMAT_FIELD_LEN)  // the library would cut it silently
            throw ValueError(what + u"过长："_s + text);
        return utf8;
    }

    lxw_format* make_format(const Style& s)
    {
        // Each style id gets its own lxw_format, made once and reused through formats_.
        lxw_format* f = workbook_add_format(book_);
        if (!f) library_error(LXW_ERROR_MEMORY_MALLOC_FAILED);
        const Font& font = s.font;
        // An empty font name and Calibri are both left to the library's default font.
        if (!font.name.isEmpty() && font.name != u"Calibri")
            format_set_font_name(f, field(font.name, u"字体名称"_s).constData());
        // Size 11 is left to the default; sizes outside 1–409 are not written at all.
        if (font.size != 11 && font.size >= 1 && font.size <= 409) format_set_font_size(f, font.size);
        if (font.bold) format_set_bold(f);
        if (font.italic) format_set_italic(f);
        // The underline enum's value is passed straight through as the library's underline code.
        if (font.underline != Underline::None) format_set_underline(f, static_cast<uint8_t>(font.underline));
        if (font.strike) format_set_font_strikeout(f);
        if (font.script == VerticalScript::Superscript)
            format_set_font_script(f, LXW_FONT_SUPERSCRIPT);
        else if (font.script == VerticalScript::Subscript)
            format_set_font_script(f, LXW_FONT_SUBSCRIPT);
        if (font.outline) format_set_font_outline(f);
        if (font.shadow) format_set_font_shadow(f);
        if (font.condense) format_set_font_condense(f);
        if (font.extend) format_set_font_extend(f);
        // A family or charset of 0, or one that does not fit a uint8_t, is left unset.
        if (font.family > 0 && font.family < 256) format_set_font_family(f, static_cast<uint8_t>(font.family));
        if (font.charset > 0 && font.charset < 256) format_set_font_charset(f, static_cast<uint8_t>(font.charset));
        if (!font.scheme.isEmpty()) format_set_font_scheme(f, field(font.scheme, u"字体方案"_s).constData());
        if (const lxw_color_t c = lxw_color(font.color); c != LXW_COLOR_UNSET) format_set_font_color(f, c);

        // General and an empty format both leave the number format unset.
        if (s.number_format != u"General" && !s.number_format.isEmpty()) {
            // A built-in format is stored by its index. Any other format is stored as text and
            // must pass field()'s length limit.
            const int builtin = builtin_number_format_id(s.number_format);
            if (builtin > 0)
                format_set_num_format_index(f, static_cast<uint8_t>(builtin));
            else
                format_set_num_format(f, field(s.number_format, u"数字格式"_s).constData());
        }

        const Alignment& a = s.alignment;
        // Both axes go through format_set_align, each value setting its own axis, so the two calls
        // do not overwrite each other.
        if (a.horizontal != HorizontalAlignment::General) format_set_align(f, horizontal(a.horizontal));
        if (a.vertical != VerticalAlignment::Bottom) format_set_align(f, vertical(a.vertical));
        if (a.wrap) format_set_text_wrap(f);
        // The stored rotation follows the file format's convention. 255 is stacked vertical text,
        // which the library takes as 270. 91–180 are angles below the horizontal, so 135 becomes
        // 90 − 135 = −45. 1–90 pass as they are, and 0 or any other value leaves the rotation
        // unset.
        if (a.rotation == 255)
            format_set_rotation(f, 270);
        else if (a.rotation > 90 && a.rotation <= 180)
            format_set_rotation(f, static_cast<int16_t>(90 - a.rotation));
        else if (a.rotation > 0 && a.rotation <= 90)
            format_set_rotation(f, static_cast<int16_t>(a.rotation));
        // Indents of 0, and indents too large for a uint8_t, are not written.
        if (a.indent > 0 && a.indent < 256) format_set_indent(f, static_cast<uint8_t>(a.indent));
        if (a.shrink) format_set_shrink(f);
        // Only reading orders 1 and 2 are written; 0 and any other value stay unset.
        if (a.reading_order == 1 || a.reading_order == 2)
            format_set_reading_order(f, static_cast<uint8_t>(a.reading_order));

        // Locked is the default, so only an unlocked cell needs a call.
        if (!s.protection.locked) format_set_unlocked(f);
        if (s.protection.hidden) format_set_hidden(f);

        set_fill(f, s.fill);
        set_border(f, s.border);
        return f;
    }

    static void set_fill(lxw_format* f, const Fill& fill)
    {
        // Without a pattern, the fill's colours are ignored too.
        if (fill.pattern == Pattern::None) return;
        format_set_pattern(f, static_cast<uint8_t>(fill.pattern));
        const lxw_color_t fg = lxw_color(fill.foreground);
        const lxw_color_t bg = lxw_color(fill.background);
        // The swap applies only when the fill is solid and both colours are set. One set colour,
        // or any other pattern, goes through unchanged.
        if (fill.pattern == Pattern::Solid && fg != LXW_COLOR_UNSET && bg != LXW_COLOR_UNSET) {
            // For a solid fill with both colours the library swaps them.
            format_set_fg_color(f, bg);
            format_set_bg_color(f, fg);
            return;
        }
        if (fg != LXW_COLOR_UNSET) format_set_fg_color(f, fg);
        if (bg != LXW_COLOR_UNSET) format_set_bg_color(f, bg);
    }

    static void set_border(lxw_format* f, const Border& b)
    {
        // A small table, so that the four edges share one loop; `edge` refers into `b`.
        struct Side {
            const BorderEdge& edge;
            void (*style)(lxw_format*, uint8_t);
            void (*color)(lxw_format*, lxw_color_t);
        };
        for (const Side& side : {Side{b.left, format_set_left, format_set_left_color},
                                 Side{b.right, format_set_right, format_set_right_color},
                                 Side{b.top, format_set_top, format_set_top_color},
                                 Side{b.bottom, format_set_bottom, format_set_bottom_color}}) {
            // An edge without a line is skipped, and so is its colour.
            if (!side.edge.has_line()) continue;
            side.style(f, static_cast<uint8_t>(side.edge.style));
            if (const lxw_color_t c = lxw_color(side.edge.color); c != LXW_COLOR_UNSET) side.color(f, c);
        }
        // A diagonal is written only when it has both a line and at least one direction.
        if (b.diagonal.has_line() && (b.diagonal_up || b.diagonal_down)) {
            format_set_diag_type(f, b.diagonal_up && b.diagonal_down ? LXW_DIAGONAL_BORDER_UP_DOWN
                                    : b.diagonal_up                  ? LXW_DIAGONAL_BORDER_UP
                                                                     : LXW_DIAGONAL_BORDER_DOWN);
            format_set_diag_border(f, static_cast<uint8_t>(b.diagonal.style));
            if (const lxw_color_t c = lxw_color(b.diagonal.color); c != LXW_COLOR_UNSET) format_set_diag_color(f, c);
        }
    }

    // The cells to write: the model's, with the non-anchor cells of merged ranges emptied and framed.
    std::map<std::pair<int, int>, SheetWriter::CellData> merged_cells(const SheetWriter& sheet)
    {
        // A copy of the model's cells, ordered by (row, column). Any edits are made here, never in
        // the model.
        std::map<std::pair<int, int>, SheetWriter::CellData> cells = sheet.cells_;
        for (const CellRange& range : sheet.merges_) {
            const auto anchor_it = cells.find({range.first.row, range.first.column});
            // A merge whose anchor cell is absent frames with the default style, which has no
            // border.
            const Style anchor =
                anchor_it == cells.end() ? Style{} : styles_[static_cast<std::size_t>(anchor_it->second.style)];
            const Border& frame = anchor.border;
            for (int r = range.first.row; r <= range.last.row; ++r) {
                for (int c = range.first.column; c <= range.last.column; ++c) {
                    // The anchor keeps its own cell data and is written as it is.
                    if (r == range.first.row && c == range.first.column) continue;
                    const auto it = cells.find({r, c});
                    // Each other cell keeps its own style and takes the frame's edges on the
                    // range's outer sides. In a 2×2 range at (1,1), cell (1,2) gets top and right,
                    // (2,1) bottom and left, and (2,2) bottom and right.
                    Style style = it == cells.end() ? Style{} : styles_[static_cast<std::size_t>(it->second.style)];
                    if (r == range.first.row && frame.top.has_line()) style.border.top = frame.top;
                    if (r == range.last.row && frame.bottom.has_line()) style.border.bottom = frame.bottom;
                    if (c == range.first.column && frame.left.has_line()) style.border.left = frame.left;
                    if (c == range.last.column && frame.right.has_line()) style.border.right = frame.right;
                    const int id = intern(style);
                    // When the result is the default style, the cell is dropped. Otherwise it
                    // becomes a blank with that style, and any value it held is discarded.
                    if (id == 0)
                        cells.erase({r, c});
                    else
                        cells[{r, c}] = SheetWriter::CellData{SheetWriter::Kind::Blank, {}, 0, id};
                }
            }
        }
        return cells;
    }

    void write_sheet(const SheetWriter& sheet)
    {
        // The library rejects sheet names it cannot take by returning null, reported as a
        // parameter error.
        const QByteArray name = sheet.name_.toUtf8();
        lxw_worksheet* ws = workbook_add_worksheet(book_, name.constData());
        if (!ws) library_error(LXW_ERROR_PARAMETER_VALIDATION);
        // active_ indexes sheets_, and the match is made by address.
        if (&sheet == model_.sheets_[static_cast<std::size_t>(model_.active_)].get()) worksheet_activate(ws);

        // Model positions are 1-based and the library's are 0-based, hence the − 1 throughout.
        // Each entry covers columns first through second.
        for (const auto& [columns, width] : sheet.column_widths_) {
            check(worksheet_set_column(ws, static_cast<lxw_col_t>(columns.first - 1),
                                       static_cast<lxw_col_t>(columns.second - 1), library_width(width), nullptr));
        }
        for (const auto& [row, height] : sheet.row_heights_)
            check(worksheet_set_row(ws, static_cast<lxw_row_t>(row - 1), height, nullptr));

        // Merge first with nothing in the cells: the library would fill them with the anchor's format.
        for (const CellRange& range : sheet.merges_) {
            // The merge writes an empty string with no format into the anchor, and write_cell
            // later overwrites it.
            check(worksheet_merge_range(ws, static_cast<lxw_row_t>(range.first.row - 1),
                                        static_cast<lxw_col_t>(range.first.column - 1),
                                        static_cast<lxw_row_t>(range.last.row - 1),
                                        static_cast<lxw_col_t>(range.last.column - 1), "", nullptr));
        }
        // Cells come in row-major order from the map, already framed for merges.
        for (const auto& [position, cell] : merged_cells(sheet))
            write_cell(ws, position.first - 1, position.second - 1, cell);

        // A freeze at (2,1) keeps row 1 in view, giving freeze_panes(1, 0). A freeze at (1,1)
        // freezes nothing and is skipped.
        if (sheet.frozen_at_ && (sheet.frozen_at_->row > 1 || sheet.frozen_at_->column > 1)) {
            worksheet_freeze_panes(ws, static_cast<lxw_row_t>(sheet.frozen_at_->row - 1),
                                   static_cast<lxw_col_t>(sheet.frozen_at_->column - 1));
        }
        if (const auto& f = sheet.auto_filter_) {
            check(worksheet_autofilter(
                ws, static_cast<lxw_row_t>(f->first.row - 1), static_cast<lxw_col_t>(f->first.column - 1),
                static_cast<lxw_row_t>(f->last.row - 1), static_cast<lxw_col_t>(f->last.column - 1)));
        }
        const PrintOptions& print = sheet.print_options_;
        // One call sets both kinds, and only switches on what it names: clear both first.
        worksheet_gridlines(ws, LXW_HIDE_ALL_GRIDLINES);
        // For example, screen grid lines without print grid lines give LXW_SHOW_SCREEN_GRIDLINES
        // alone. Neither gives 0, which leaves both hidden.
        const int grid = (sheet.show_grid_lines_ ? LXW_SHOW_SCREEN_GRIDLINES : 0) |
                         (print.grid_lines ? LXW_SHOW_PRINT_GRIDLINES : 0);
        if (grid != 0) worksheet_gridlines(ws, static_cast<uint8_t>(grid));
        if (print.horizontal_centered) worksheet_center_horizontally(ws);
        if (print.vertical_centered) worksheet_center_vertically(ws);
        if (print.headings) worksheet_print_row_col_headers(ws);
        // Any other orientation is left to the library's default.
        if (sheet.orientation_ == Orientation::Landscape)
            worksheet_set_landscape(ws);
        else if (sheet.orientation_ == Orientation::Portrait)
            worksheet_set_portrait(ws);
        if (sheet.fit_to_pages_) {
            // The pair goes in as pages wide, then pages tall.
            worksheet_fit_to_pages(ws, static_cast<uint16_t>(sheet.fit_to_pages_->first),
                                   static_cast<uint16_t>(sheet.fit_to_pages_->second));
        }
        if (const auto& m = sheet.margins_) {
            worksheet_set_margins(ws, m->left, m->right, m->top, m->bottom);
            // The header and footer margins only go in with a header and footer text.
            lxw_header_footer_options header{};
            header.margin = m->header;
            lxw_header_footer_options footer{};
            footer.margin = m->footer;
            // Empty header and footer texts, carried only for their margins.
            check(worksheet_set_header_opt(ws, "", &header));
            check(worksheet_set_footer_opt(ws, "", &footer));
        }
    }

    void write_cell(lxw_worksheet* ws, int row, int column, const SheetWriter::CellData& cell)
    {
        // Row and column arrive already 0-based from write_sheet.
        const auto r = static_cast<lxw_row_t>(row);
        const auto c = static_cast<lxw_col_t>(column);
        // Null for the default style, and the library then uses its default format.
        lxw_format* f = format(cell.style);
        switch (cell.kind) {
            case SheetWriter::Kind::Blank:
                // A blank without a format writes nothing, so the cell stays absent.
                if (f) check(worksheet_write_blank(ws, r, c, f));
                break;
            case SheetWriter::Kind::Text:
                // Only plain text is escaped; formula text goes through unchanged.
                check(worksheet_write_string(ws, r, c, protect_escapes(cell.text).toUtf8().constData(), f));
                break;
            case SheetWriter::Kind::Number:
                check(worksheet_write_number(ws, r, c, cell.number, f));
                break;
            case SheetWriter::Kind::Boolean:
                // A boolean is kept in `number`; any nonzero value is true.
                check(worksheet_write_boolean(ws, r, c, cell.number != 0, f));
                break;
            case SheetWriter::Kind::FormulaWithResult:
                // The stored number is written as the formula's cached result.
                check(worksheet_write_formula_num(ws, r, c, cell.text.toUtf8().constData(), f, cell.number));
                break;
            case SheetWriter::Kind::Formula:
                // An empty text result: no value is stored, and applications recompute on opening.
                check(worksheet_write_formula_str(ws, r, c, cell.text.toUtf8().constData(), f, ""));
                break;
        }
    }

    // A reference: the model must outlive the backend, which save() keeps inside one block.
    const WorkbookWriter& model_;
    QString path_;
    std::vector<Style> styles_;
    std::vector<lxw_format*> formats_;
    // Not owned: workbook_close frees it.
    lxw_workbook* book_ = nullptr;
};

namespace {

// Narrow, NUL-terminated forms of the file path and its folder, handed to the library.
struct LibraryPaths {
    QByteArray file;
    QByteArray folder;
};

// The library opens its file and, in the same folder, temporaries of its own through narrow calls, which are held
// to a shorter path than ours (MAX_PATH on Windows) and, on older Windows, to names its code page can hold: it gets
// a path only when both have a narrow form with room to spare. `error`: the system's code when no narrow form exists.
std::optional<LibraryPaths> library_paths(const QString& path, std::error_code& error)
{
    // Units reserved beyond the folder's length for the library's own temporary names.
    constexpr qsizetype kOwnTemporaries = 40;
    const qsizetype limit = platform::narrow_path_limit();
    const QString folder = QFileInfo(path).absolutePath();
    error.clear();
    // A path that is too long yields nullopt with `error` clear. The caller tells this apart from
    // a conversion failure by whether `error` is set.
    if (platform::file_name_units(path) > limit || platform::file_name_units(folder) + kOwnTemporaries > limit)
        return std::nullopt;
    LibraryPaths paths;
    paths.file = platform::narrow_path(path, error);
    // The folder is converted only if the file path converted.
    if (!error) paths.folder = platform::narrow_path(folder, error);
    if (error) return std::nullopt;
    return paths;
}

}  // namespace

void WorkbookWriter::save(const QString& path) const
{
    // The library writes into target.temp_path(); the target itself changes only at commit().
    files::AtomicReplace target(path);
    const auto write_to = [&](const QString& file, const LibraryPaths& narrow) {
        {
            platform::CNumericScope numbers;
            // The backend is given `path`, so its errors name the target rather than the temporary
            // file.
            WriterBackend backend(*this, path);
            backend.write(file, narrow.file, narrow.folder);
        }
        try {
            // Errors from the check also name `path`.
            detail::check_written(file, path);
        } catch (const XlsxError&) {
            // The library's temporary parts fail without a word when the disk fills: the system's error says it.
            files::check_room(path, detail::room_needed(file));
            // When check_room finds enough room, the damaged-file error goes on unchanged.
            throw;
        }
    };
    std::error_code unnamed;
    if (const std::optional<LibraryPaths> narrow = library_paths(target.temp_path(), unnamed)) {
        write_to(target.temp_path(), *narrow);
    } else {
        // A folder the library cannot name: it writes into the temporary folder, and our own calls copy what it
        // wrote into the temporary beside the target.
        files::AtomicReplace staged(QDir(QDir::tempPath()).filePath(u"Tamsel.xlsx"_s));
        const std::optional<LibraryPaths> staged_narrow = library_paths(staged.temp_path(), unnamed);
        // If even the staged path fails, the system's conversion error is reported if there is
        // one, otherwise a name-too-long error, always naming the target.
        if (!staged_narrow && unnamed) files::throw_system_error(unnamed, path);
        if (!staged_narrow) files::throw_system_error(platform::errno_error(ENAMETOOLONG), path);
        write_to(staged.temp_path(), *staged_narrow);
        // The staged bytes, already checked, become the content of the target's temporary.
        target.write(files::read_all(staged.temp_path()));
    }
    // Reached only after the write and the check have both succeeded.
    target.commit();
}

}  // namespace tamsel::xlsx
