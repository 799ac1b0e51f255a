#pragma once

// Writing workbooks. A WorkbookWriter collects sheets, cells and sheet settings in memory; save() then writes the
// whole workbook in one go through libxlsxwriter into a temporary file beside the target and renames it over the
// target, so a failed save leaves an existing file whole and never reports success. Before the rename the
// temporary is read back whole (writer_check.h): the library's own temporary parts fail silently.
//
//   tamsel::xlsx::WorkbookWriter book;
//   tamsel::xlsx::SheetWriter& sheet = book.add_sheet(u"汇总表"_s);
//   sheet.write_text(1, 1, u"总分"_s, style);
//   sheet.write_formula(2, 4, u"=SUM(D5:D17)"_s, style);
//   sheet.merge({{1, 1}, {3, 3}});
//   sheet.freeze_panes(4, 4);                        // rows 1-3 and columns A-C stay in view
//   book.save(path);                                 // FileError / XlsxError
//
// Rows and columns are 1-based. Styles are plain values (see style.h): give each cell its complete style; equal
// styles share one format in the file. What the writer takes care of:
//  - colours: black is written as black (not as "no colour"); Color::Kind::None and Auto write no colour;
//    theme and indexed colours are written as their resolved RGB;
//  - solid fills show their foreground colour as given, also when a background colour is set too;
//  - column widths are taken in the units stored in files (as SheetLayout::column_width reads them) and written so
//    that they read back the same (widths on the pixel grid, as spreadsheet applications store them, exactly;
//    others to the nearest pixel);
//  - page margins include the header and footer margins;
//  - merged ranges: only the top-left anchor keeps its value and style; each other cell of the range loses any
//    value, keeps its own style (or none) and takes the anchor's line on the side(s) where it lies on the range's
//    edge (top, bottom, left, right; a side without a line is not copied), so the anchor's frame runs around the
//    whole range;
//  - numbers are written in the file's decimal form whatever the process locale;
//  - formulas are stored without a computed result unless the caller gives one, and spreadsheet applications
//    recompute them on opening;
//  - texts are stored as given (text that looks like an _xHHHH_ escape is protected).
// What the library cannot write: a font's character set (Font::charset), and shrink-to-fit together with wrapping
// (wrapping wins, as in spreadsheet applications). Numbers keep 16 significant digits.
// Invalid calls (a position outside the sheet, an overlapping merge, a text over 32,767 characters, a sheet name
// that spreadsheet applications refuse) throw ValueError at once.

#include "xlsx/cell_ref.h"
#include "xlsx/sheet.h"
#include "xlsx/style.h"

#include <QString>

#include <map>
#include <memory>
#include <vector>

namespace tamsel::xlsx {

class WorkbookWriter;

class SheetWriter final {
public:
    SheetWriter(const SheetWriter&) = delete;
    SheetWriter& operator=(const SheetWriter&) = delete;

    const QString& name() const { return name_; }

    // Cell values, each with its style (a default Style is an unformatted cell). Writing a cell again replaces it.
    // An empty text gives an empty (blank) cell with the style.
    void write_text(int row, int column, const QString& text, const Style& style = {});
    void write_number(int row, int column, double value, const Style& style = {});
    void write_boolean(int row, int column, bool value, const Style& style = {});
    // A formula such as "=SUM(D5:D17)" (the leading '=' is optional), stored without a computed value.
    void write_formula(int row, int column, const QString& formula, const Style& style = {});
    // The same with `value` stored as its result, for readers that show stored results without computing
    // (viewers, previews, scripts). The caller computes it as a spreadsheet application would.
    void write_formula(int row, int column, const QString& formula, double value, const Style& style = {});
    // A cell without value that carries a style.
    void write_blank(int row, int column, const Style& style);

    // Merges a range (see the header comment for what its cells keep). Ranges of one cell are ignored; a range that
    // overlaps one merged before throws ValueError. The anchor's value and style may be written before or after.
    void merge(const CellRange& range);

    // Height of a row in points.
    void set_row_height(int row, double points);
    // Width of columns first..last in stored character units (as read from a template).
    void set_column_width(int first_column, int last_column, double width);
    // Freezes the rows above and the columns left of `row`/`column`: freeze_panes(4, 4) keeps rows 1-3 and columns
    // A-C in view ("D4"); freeze_panes(2, 1) keeps row 1 ("A2").
    void freeze_panes(int row, int column);
    void set_auto_filter(const CellRange& range);
    // Grid lines on screen (shown unless hidden here); printed grid lines are a print option.
    void set_show_grid_lines(bool shown);
    void set_orientation(Orientation orientation);
    // Fit-to-page printing: the sheet's fit-to-page flag with the number of pages wide and tall (0: as many as
    // needed). A value of 1 is the default and is not written, so fit_to_pages(1, 1) writes just the flag.
    void fit_to_pages(int wide, int tall);
    void set_page_margins(const PageMargins& margins);
    void set_print_options(const PrintOptions& options);
    // Makes this the sheet shown when the workbook is opened (default: the first sheet).
    void activate();

private:
    friend class WorkbookWriter;
    friend class WriterBackend;
    enum class Kind { Blank, Text, Number, Boolean, Formula, FormulaWithResult };  // the result in `number`
    struct CellData {
        Kind kind = Kind::Blank;
        QString text;
        double number = 0;
        int style = 0;  // index into the workbook's style table; 0 is the default style
    };

    SheetWriter(WorkbookWriter& book, QString name) : book_(book), name_(std::move(name)) {}
    void put(int row, int column, CellData data);

    WorkbookWriter& book_;
    QString name_;
    std::map<std::pair<int, int>, CellData> cells_;
    std::vector<CellRange> merges_;
    std::map<int, double> row_heights_;
    std::vector<std::pair<std::pair<int, int>, double>> column_widths_;
    std::optional<CellRef> frozen_at_;
    std::optional<CellRange> auto_filter_;
    bool show_grid_lines_ = true;
    Orientation orientation_ = Orientation::Default;
    std::optional<std::pair<int, int>> fit_to_pages_;
    std::optional<PageMargins> margins_;
    PrintOptions print_options_;
};

class WorkbookWriter final {
public:
    WorkbookWriter();
    ~WorkbookWriter();
    WorkbookWriter(const WorkbookWriter&) = delete;
    WorkbookWriter& operator=(const WorkbookWriter&) = delete;

    // Adds a sheet at the end. ValueError for a name spreadsheet applications refuse: empty, over 31 characters,
    // holding one of : \ / ? * [ ], starting or ending with an apostrophe, or equal (ignoring case) to another's.
    SheetWriter& add_sheet(const QString& name);

    // Writes the workbook to `path` through a temporary file in the same folder renamed over `path` (the folder
    // must exist). FileError with the system's text when the file cannot be written or replaced; XlsxError when
    // the library refuses the content. The writer can be saved again afterwards.
    void save(const QString& path) const;

private:
    friend class SheetWriter;
    friend class WriterBackend;
    int intern(const Style& style);

    std::vector<std::unique_ptr<SheetWriter>> sheets_;
    std::vector<Style> styles_;  // [0] is the default style
    std::map<QString, int> style_ids_;
    int active_ = 0;
};

}  // namespace tamsel::xlsx
