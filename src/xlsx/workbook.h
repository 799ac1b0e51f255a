#pragma once

// Reading workbooks (.xlsx). A Workbook opens the package, finds the workbook through its relationships and reads
// the sheet list, the shared strings and the styles; sheets are then read on demand, either streamed row by row
// (read_sheet) or as their layout (read_layout). Values of formula cells are the results stored in the file.
//
//   tamsel::xlsx::Workbook book(path);                 // FileError / XlsxError
//   for (int i = 0; i < int(book.sheets().size()); ++i) {
//       tamsel::xlsx::SheetReader rows = book.read_sheet(i);
//       tamsel::xlsx::Row row;
//       while (rows.next(row))
//           for (const tamsel::xlsx::Cell& cell : row.cells) ...
//   }
//
// Errors: a file that cannot be opened throws FileError (MissingFileError when absent) with the system's text;
// anything else that keeps the file from being read as a workbook (not a zip, truncated, encrypted or an old
// compound-file document, a missing part, malformed XML, a part over its size cap or a suspicious compression ratio,
// entries that overlap, share a name or whose headers disagree, nesting too deep, a text too long, too many strings
// or cells) throws XlsxError whose text begins "无法读取工作簿：" followed by the file's path and
// the reason in full-width brackets. Any input gives one of these errors or a result, never a crash; the caps in
// package.h keep what one workbook costs to well under a second and a few tens of MB.
// A Workbook and its readers are used from one thread at a time; the file is held open until the Workbook and
// every SheetReader made from it are gone.

#include "xlsx/sheet.h"
#include "xlsx/style.h"
#include "xlsx/styles.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

namespace tamsel::xlsx {

enum class Visibility { Visible, Hidden, VeryHidden };

struct SheetInfo {
    QString name;
    Visibility visibility = Visibility::Visible;
    QString part;  // the worksheet's part name in the package, e.g. "xl/worksheets/sheet1.xml"
};

class Workbook final {
public:
    // Opens a workbook file.
    explicit Workbook(const QString& path);
    // Opens a workbook held in memory; `name` stands for the file in error texts.
    static Workbook from_bytes(const QByteArray& data, const QString& name);

    Workbook(Workbook&&) noexcept;
    Workbook& operator=(Workbook&&) noexcept;
    ~Workbook();

    // The worksheets in workbook (tab) order, hidden and very hidden ones included; chart sheets, dialog sheets,
    // macro sheets and entries without a part (an empty relationship id, as macro modules have) are left out.
    const std::vector<SheetInfo>& sheets() const { return sheets_; }

    // The index in sheets() of the sheet the file marks active (shown when opened; the first tab when the file
    // says nothing or names a tab out of range), or -1 when the active tab is not a worksheet or there is none.
    int active_sheet() const { return active_; }

    // True when serial dates count from 1904-01-01 (see serial_to_text).
    bool date1904() const;

    // The cell formats that cells refer to by Cell::style.
    const Styles& styles() const;
    // True when the cell format shows numbers as dates or times: a Number cell with such a style holds a date
    // serial.
    bool is_date_style(int style) const { return styles().is_date(style); }

    // Streams the rows of sheet `index`; XlsxError for an index out of range.
    SheetReader read_sheet(int index) const;
    // Reads the layout of sheet `index` (the whole sheet is parsed, values are not kept); XlsxError for an index
    // out of range.
    SheetLayout read_layout(int index) const;
    // The style of a cell of a layout read from this workbook: the cell's own format, or format 0 when the sheet
    // does not hold the cell.
    Style cell_style(const SheetLayout& layout, int row, int column) const
    {
        return styles().style(layout.style_at(row, column));
    }

private:
    Workbook() = default;
    void load();
    const QString& sheet_part(int index) const;

    std::shared_ptr<detail::Book> book_;
    std::vector<SheetInfo> sheets_;
    int active_ = -1;
};

}  // namespace tamsel::xlsx
