// libFuzzer target: any bytes opened as a workbook give a result or a tamsel::Error, never a crash, a hang or
// unbounded memory; whatever is read is walked through.
//
// Inputs that begin "PARTS\n" are a list of parts instead, each its name, a line break and its bytes, separated by
// "\n--\n"; they are zipped here (stored, with correct checksums) so that mutations reach the XML, not just the
// container.

#include "core/error.h"
#include "xlsx/dates.h"
#include "xlsx/workbook.h"

#include <QByteArray>

#include <zip.h>

#include <cstdint>
#include <vector>

using namespace tamsel;
using namespace tamsel::xlsx;

namespace {

// Splits the text after "PARTS\n" into lines. A line "--" starts a new part, and any other line is
// appended to the current part with "\n" between lines. For example,
// "PARTS\na.xml\n<x/>\n--\nb.xml\nhi" gives the parts "a.xml\n<x/>" and "b.xml\nhi". Each part is
// then split at its first line break into name and content.
QByteArray zip_parts(const QByteArray& input)
{
    std::vector<QByteArray> parts = [&] {
        std::vector<QByteArray> out;
        for (const QByteArray& piece : input.mid(6).split('\n')) {
            if (piece == "--" || out.empty()) out.emplace_back();
            if (piece != "--") out.back() += (out.back().isEmpty() ? QByteArray() : QByteArray("\n")) + piece;
        }
        return out;
    }();
    zip_error_t error;
    zip_error_init(&error);
    // An empty in-memory source receives the archive. zip_source_keep adds a reference so the
    // buffer outlives zip_close, and its bytes can be read back afterwards.
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    QByteArray result;
    if (!buffer) return result;
    zip_source_keep(buffer);
    if (zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error)) {
        for (QByteArray& part : parts) {
            const qsizetype newline = part.indexOf('\n');
            const QByteArray name = part.left(newline < 0 ? part.size() : newline);
            // `part` now holds only the content. It stays alive in `parts` until the return,
            // because a buffer source made with freep 0 refers to these bytes until the archive is
            // written.
            part = newline < 0 ? QByteArray() : part.mid(newline + 1);
            zip_source_t* source =
                zip_source_buffer(archive, part.constData(), static_cast<zip_uint64_t>(part.size()), 0);
            // A repeated name replaces the earlier entry. When adding fails, the source was not
            // taken by the archive, so it is freed here and the part is skipped.
            const zip_int64_t index = source ? zip_file_add(archive, name.constData(), source, ZIP_FL_OVERWRITE) : -1;
            if (index < 0) {
                if (source) zip_source_free(source);
                continue;
            }
            // Entries are stored uncompressed, so the fuzzer's mutations land in the XML bytes
            // themselves.
            zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
        }
        // If writing fails, the archive is discarded and the buffer may stay empty; an empty
        // result is still passed on to the reader.
        if (zip_close(archive) != 0) zip_discard(archive);
    }
    if (zip_source_open(buffer) == 0) {
        char chunk[8192];
        for (zip_int64_t n; (n = zip_source_read(buffer, chunk, sizeof chunk)) > 0;)
            result.append(chunk, static_cast<qsizetype>(n));
        zip_source_close(buffer);
    }
    zip_source_free(buffer);
    zip_error_fini(&error);
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    // Input without the prefix is opened exactly as given, container bytes included.
    if (bytes.startsWith("PARTS\n")) bytes = zip_parts(bytes);
    try {
        const Workbook book = Workbook::from_bytes(bytes, QStringLiteral("fuzz.xlsx"));
        (void)book.active_sheet();
        for (int i = 0; i < book.styles().count(); ++i) {
            (void)book.styles().style(i);
            (void)book.is_date_style(i);
        }
        for (int s = 0; s < static_cast<int>(book.sheets().size()); ++s) {
            // Errors are caught per sheet and per reading, so a failure in one sheet's rows still
            // lets its layout and the later sheets be walked.
            try {
                SheetReader reader = book.read_sheet(s);
                Row row;
                while (reader.next(row)) {
                    (void)row.width();
                    for (const Cell& cell : row.cells) {
                        // Numbers and date cells are formatted with the workbook's own date
                        // system, and every cell's style index is looked up, in range or not.
                        if (cell.type == CellType::Number)
                            (void)serial_to_text(cell.number, book.date1904());
                        else if (cell.type == CellType::Date)
                            (void)iso_to_text(cell.text, book.date1904());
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
