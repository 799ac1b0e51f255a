// libFuzzer target: any bytes opened as a workbook give a result or a tamsel::Error, never a crash, a hang or
// unbounded memory; whatever is read is walked through.

#include "core/error.h"
#include "xlsx/dates.h"
#include "xlsx/workbook.h"

#include <QByteArray>

#include <cstdint>

using namespace tamsel;
using namespace tamsel::xlsx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        const Workbook book = Workbook::from_bytes(bytes, QStringLiteral("fuzz.xlsx"));
        (void)book.active_sheet();
        for (int i = 0; i < book.styles().count(); ++i) {
            (void)book.styles().style(i);
            (void)book.is_date_style(i);
        }
        for (int s = 0; s < static_cast<int>(book.sheets().size()); ++s) {
            try {
                SheetReader reader = book.read_sheet(s);
                Row row;
                while (reader.next(row)) {
                    (void)row.width();
                    for (const Cell& cell : row.cells) {
                        if (cell.type == CellType::Number)
                            (void)serial_to_text(cell.number, book.date1904());
                        else if (cell.type == CellType::Date)
                            (void)iso_to_text(cell.text);
                        (void)book.styles().style(cell.style);
                    }
                }
            } catch (const Error&) {
            }
            try {
                const SheetLayout layout = book.read_layout(s);
                (void)book.cell_style(layout, 1, 1);
                (void)layout.column_width(1);
                (void)layout.row_height(1);
            } catch (const Error&) {
            }
        }
    } catch (const Error&) {
    }
    return 0;
}
