#pragma once

// One worksheet, read two ways: SheetReader streams its rows of cell values (memory flat in the number of rows),
// SheetLayout holds its look (cell styles, row heights, column widths, merges, panes, page set-up) without values.

#include "xlsx/cell_ref.h"

#include <QHash>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace tamsel::xlsx {

namespace detail {
struct Book;
class XmlPart;
}  // namespace detail

// What a cell stores:
//  - Empty: no value (a styled empty cell, or a formula cell without a stored result).
//  - Number: `number` is the value and `text` the stored lexeme ("3", "3.0", "2.0240101E7"), so callers can tell
//    an integer from a whole floating-point number. Whether it is a date is a matter of its style
//    (Workbook::is_date_style; then serial_to_text).
//  - String: `text` (shared strings, inline strings and the text results of formulas), rich runs concatenated,
//    phonetic runs left out, _xHHHH_ escapes decoded, white space kept as stored.
//  - Boolean: `number` 1 or 0; `text` "1" or "0".
//  - Error: `text` is the error ("#DIV/0!", "#N/A", ...).
//  - Date: an ISO 8601 date, time or duration stored as such; `text` is that text (iso_to_text formats it).
// Formula cells carry the stored result of their formula; `formula` tells that the cell has one.
//
// Telling values apart as a spreadsheet user sees them:
//  - a date or time: type Date (iso_to_text(text, Workbook::date1904())), or type Number whose style is a date format
//    (Workbook::is_date_style(style); serial_to_text(number, Workbook::date1904()));
//  - an integer: type Number whose lexeme `text` has no '.', 'e' or 'E' (the lexeme is its decimal text);
//  - a floating-point number: any other Number; `number` is the value (a whole one such as "3.0" or "2.0240101E7"
//    has no fractional part);
//  - a boolean: type Boolean; a text: type String; nothing: type Empty (also a formula without a stored result).
enum class CellType { Empty, Number, String, Boolean, Error, Date };

struct Cell {
    int column = 0;  // 1-based
    CellType type = CellType::Empty;
    QString text;
    double number = 0;
    int style = 0;  // index into Workbook::styles()
    bool formula = false;

    bool boolean() const { return type == CellType::Boolean && number != 0; }
};

// One row as stored: its cells in file order (normally by column), only those the file holds, so columns may skip.
struct Row {
    int index = 0;  // 1-based row number
    std::vector<Cell> cells;

    // The cell in `column`, or nullptr when the row holds none there.
    const Cell* find(int column) const;
    // 1 + the largest column present (0 for an empty row): the row "ends before" every column from there on.
    int width() const;
};

// Streams the rows of one worksheet from the top. Rows come in file order; a row's index is its stored number or,
// without one, the previous row's + 1; a cell's column is taken from its reference or, without one, the previous
// cell's + 1. Rows the file leaves out are not delivered (a caller that needs them notices the jump in `index`).
// Cheap to move; keeps the workbook's data alive on its own. Not for use from two threads at once.
class SheetReader final {
public:
    SheetReader(SheetReader&&) noexcept;
    SheetReader& operator=(SheetReader&&) noexcept;
    ~SheetReader();

    // Fills `row` with the next row and returns true, or returns false at the end of the sheet data.
    // Throws XlsxError for a damaged sheet or a value it cannot read (the rows delivered before stay valid).
    bool next(Row& row);

private:
    friend class Workbook;
    SheetReader(std::shared_ptr<const detail::Book> book, const QString& part, const QString& sheet_name);
    void start();
    void read_cell(Cell& cell, int previous_column);

    std::shared_ptr<const detail::Book> book_;
    std::unique_ptr<detail::XmlPart> xml_;
    QString sheet_name_;
    bool started_ = false;
    bool done_ = false;
    int last_row_ = 0;
    qint64 cells_ = 0;
    QString value_;
};

// Print and page margins in inches. Defaults are those spreadsheet applications use for a sheet that states none.
struct PageMargins {
    double left = 0.7;
    double right = 0.7;
    double top = 0.75;
    double bottom = 0.75;
    double header = 0.3;
    double footer = 0.3;

    bool operator==(const PageMargins&) const = default;
};

struct PrintOptions {
    bool horizontal_centered = false;
    bool vertical_centered = false;
    bool headings = false;    // row and column headings printed
    bool grid_lines = false;  // grid lines printed

    bool operator==(const PrintOptions&) const = default;
};

enum class Orientation { Default, Portrait, Landscape };

struct PageSetup {
    Orientation orientation = Orientation::Default;
    bool fit_to_page = false;  // the sheet's fit-to-page flag
    int fit_to_width = 1;      // pages wide (0: as many as needed); 1 when the file states none
    int fit_to_height = 1;     // pages tall (0: as many as needed); 1 when the file states none
    int paper_size = 0;        // 0: not stated
    int scale = 100;

    bool operator==(const PageSetup&) const = default;
};

// A column range's stored settings (<col min max width ...>).
struct ColumnInfo {
    int first = 0;
    int last = 0;
    std::optional<double> width;  // stored width in character units, when the file gives one
    bool hidden = false;
};

// The look of one worksheet. Everything is an independent copy: nothing refers back to the workbook.
struct SheetLayout {
    std::vector<ColumnInfo> columns;
    std::map<int, double> row_heights;         // rows that store a height (points)
    std::optional<double> default_row_height;  // the sheet's stated default, if any
    std::optional<double> default_column_width;
    std::vector<CellRange> merged;
    std::optional<CellRef> frozen_at;  // first scrolling cell of a frozen pane ("D4" freezes rows 1-3, A-C)
    std::optional<CellRange> auto_filter;
    bool show_grid_lines = true;  // on screen
    PageMargins margins;
    bool has_margins = false;  // the sheet states its margins
    PrintOptions print_options;
    PageSetup page_setup;

    // The cell format index (into Workbook::styles()) of a cell; 0 for cells the sheet does not hold.
    int style_at(int row, int column) const;
    // The height the file stores for a row, or nullopt (the row keeps the default height).
    std::optional<double> row_height(int row) const;
    // The width the file stores for a column, or nullopt (the column has no width of its own).
    std::optional<double> column_width(int column) const;

    QHash<quint64, int> cell_styles;  // (row << 16 | column) -> non-zero style of a stored cell
};

}  // namespace tamsel::xlsx
