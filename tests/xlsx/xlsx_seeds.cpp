// Writes the fuzz seed corpus: small workbooks of the shapes the reader handles, into the folder given, both as
// packages and in the fuzz target's parts form.
//   build-xlsx/tests/xlsx_seeds corpus/

#include "fixtures.h"
#include "real_books.h"
#include "xlsx/writer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <xlsxwriter.h>
#include <zip.h>

using namespace Qt::StringLiterals;
using namespace tamsel::xlsx;

namespace {

// The fuzz target's parts form: "PARTS\n", then each part's name, a line break and its bytes, joined by "\n--\n".
void write_parts(const QString& path, const test::Parts& parts)
{
    // The fuzz target only takes input that begins with this header line.
    QByteArray text = "PARTS\n";
    // The separator goes before every part except the first. For parts ("a", "x") and ("b", "y")
    // the text is "PARTS\na\nx\n--\nb\ny". An empty list leaves only the header.
    for (std::size_t i = 0; i < parts.size(); ++i)
        text += (i ? "\n--\n" : "") + parts[i].first.toUtf8() + '\n' + parts[i].second;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(text);
}

// The parts of an existing package.
test::Parts unzip(const QString& path)
{
    test::Parts parts;
    int error = 0;
    // The path goes through QFile::encodeName to get the local file-name encoding that libzip
    // expects. The archive is opened read-only, so nothing is written back.
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    // If the package cannot be opened, an empty list comes back, and write_parts then writes only
    // the "PARTS\n" header.
    if (!archive) return parts;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        // If an entry cannot be opened, entry is null. The read loop then never runs, but the
        // entry is still listed by name with empty bytes.
        zip_file_t* entry = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        QByteArray data;
        char chunk[8192];
        // Reads in 8192-byte chunks until zip_fread returns 0 at the end of the entry or a
        // negative value on error. Bytes read before an error are kept.
        for (zip_int64_t n; entry && (n = zip_fread(entry, chunk, sizeof chunk)) > 0;)
            data.append(chunk, static_cast<qsizetype>(n));
        if (entry) zip_fclose(entry);
        // Parts keep the archive's index order, so each package's parts file lists its parts as
        // they are stored in it.
        parts.push_back({QString::fromUtf8(zip_get_name(archive, static_cast<zip_uint64_t>(i), 0)), data});
    }
    // zip_discard frees the read-only archive without writing anything back.
    zip_discard(archive);
    return parts;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Exactly one argument, the output folder, is required; anything else ends with exit code 2
    // before any file is written.
    if (app.arguments().size() != 2) return 2;
    const QDir out(app.arguments().at(1));
    // mkpath also creates missing parent folders and does nothing if the folder already exists.
    QDir().mkpath(out.path());

    // A package from libxlsxwriter: a string, a number with a date format, a boolean, a formula
    // with cached result 3, a merged range and a second sheet that is hidden. Rows and columns
    // here count from zero.
    lxw_workbook* wb = workbook_new(QFile::encodeName(out.filePath(u"library.xlsx"_s)).constData());
    lxw_worksheet* ws = workbook_add_worksheet(wb, "名单");
    lxw_format* date = workbook_add_format(wb);
    format_set_num_format(date, "yyyy-mm-dd");
    worksheet_write_string(ws, 0, 0, "姓名", nullptr);
    worksheet_write_number(ws, 0, 1, 1.5, date);
    worksheet_write_boolean(ws, 0, 2, 1, nullptr);
    worksheet_write_formula_num(ws, 1, 0, "=1+2", nullptr, 3);
    worksheet_merge_range(ws, 2, 0, 2, 2, "合并", nullptr);
    worksheet_hide(workbook_add_worksheet(wb, "隐藏"));
    // workbook_close is what writes library.xlsx. Exiting on failure means the unzip further down
    // never reads a package that was not written.
    if (workbook_close(wb) != LXW_NO_ERROR) return 1;

    // A second package from the project's own writer covers a styled cell, a merge, a formula,
    // column widths, a row height, frozen panes and page margins.
    WorkbookWriter writer;
    SheetWriter& sheet = writer.add_sheet(u"汇总表"_s);
    Style style;
    style.font.name = u"宋体"_s;
    style.fill = Fill::solid(0x2768A8);
    style.border.left = {LineStyle::Thin, Color::from_rgb(0)};
    sheet.write_text(1, 1, u"组"_s, style);
    sheet.merge({{1, 1}, {3, 3}});
    sheet.write_formula(4, 4, u"=SUM(D1:D3)"_s);
    sheet.set_column_width(1, 3, 13.7109375);
    sheet.set_row_height(1, 26);
    sheet.freeze_panes(4, 4);
    sheet.set_page_margins({});
    writer.save(out.filePath(u"writer.xlsx"_s));

    // Hand-written sheet XML for cell forms the two writers do not produce: an inline string,
    // cells without a ref, shared-string, error and date types, a str formula with an escaped
    // character and a style index.
    const QByteArray data = test::worksheet(
        "<row r=\"2\"><c r=\"B2\" t=\"inlineStr\"><is><t>i</t></is></c><c><v>3.0</v></c><c t=\"s\"><v>0</v></c>"
        "<c t=\"e\"><v>#N/A</v></c><c t=\"d\"><v>2024-03-01T08:30:00</v></c><c t=\"str\"><f>X</f><v>a_x000D_</v>"
        "</c></row><row><c s=\"1\"><f>A1</f></c></row>",
        "<sheetViews><sheetView showGridLines=\"0\"><pane xSplit=\"1\" ySplit=\"1\" state=\"frozen\"/></sheetView>"
        "</sheetViews><cols><col min=\"1\" max=\"2\" width=\"9\"/></cols>",
        "<mergeCells><mergeCell ref=\"A1:B1\"/></mergeCells><pageMargins left=\"1\" right=\"1\" top=\"1\" "
        "bottom=\"1\" header=\"0.3\" footer=\"0.3\"/>");
    // The single shared string has a rich-text run plus a phonetic rPh run.
    const QByteArray strings =
        "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><si><r><t>"
        "a</t></r><rPh><t>b</t></rPh></si></sst>";
    // The second xf uses the custom format 164, so the s="1" cell in the sheet data resolves to
    // it.
    const QByteArray styles =
        "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><numFmts><numFmt "
        "numFmtId=\"164\" formatCode=\"yy/m\"/></numFmts><fonts><font><b/><color theme=\"4\" tint=\"-0.25\"/></font>"
        "</fonts><fills><fill><patternFill patternType=\"solid\"><fgColor indexed=\"12\"/></patternFill></fill>"
        "</fills><borders><border><left style=\"thin\"/></border></borders><cellXfs><xf/><xf numFmtId=\"164\">"
        "<alignment horizontal=\"center\"/></xf></cellXfs></styleSheet>";
    // Two sheet entries, named as test::package expects them, plus workbook properties with
    // date1904 set and activeTab 1.
    const test::Parts hand = test::package({{u"S||"_s, data}, {u"C||chartsheet"_s, "<chartsheet/>"}}, strings, styles,
                                           "<workbookPr date1904=\"1\"/><bookViews><workbookView activeTab=\"1\"/>"
                                           "</bookViews>");
    // The same parts go out twice: once as a package with the third argument true, and once in the
    // parts form.
    test::zip_parts(out.filePath(u"stored.xlsx"_s), hand, true);
    write_parts(out.filePath(u"hand.parts"_s), hand);
    // The two written packages are read back from disk, so their parts files hold exactly the
    // bytes the writers produced.
    write_parts(out.filePath(u"library.parts"_s), unzip(out.filePath(u"library.xlsx"_s)));
    write_parts(out.filePath(u"writer.parts"_s), unzip(out.filePath(u"writer.xlsx"_s)));
    // A single-sheet variant of the hand-written package, written with the default packing.
    test::zip_parts(out.filePath(u"deflated.xlsx"_s), test::package({{u"S||"_s, data}}, strings, styles));
    int n = 0;
    // Real books are numbered from 1 (real1.xlsx, real2.xlsx, …). The first one that fails to
    // write ends the run with exit code 1, and the files already written stay in place.
    for (const test::RealBook& book : test::real_books()) {
        if (!test::write_real_book(book.name, out.filePath(u"real%1.xlsx"_s.arg(++n)))) return 1;
    }
    return 0;
}
