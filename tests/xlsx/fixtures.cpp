/*
 * Builds small xlsx packages for tests from hand-written XML parts and zips them with libzip.
 * `package` assembles the content types, the package relationships, a workbook listing every sheet
 * with a matching workbook relationship, and optional shared strings and styles parts. `worksheet`
 * wraps row XML in a worksheet part. `zip_parts` writes any such list of parts to a file, adding
 * entries in list order.
 */
#include "fixtures.h"

#include <QFile>
#include <QTest>

#include <zip.h>

namespace tamsel::xlsx::test {

void zip_parts(const QString& path, const Parts& parts, bool stored)
{
    int error = 0;
    // ZIP_TRUNCATE empties an existing file at `path`. A failed QVERIFY2 returns from this
    // function, so nothing after a failed step runs.
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    QVERIFY2(archive, "zip_open");
    for (const auto& [name, data] : parts) {
        // libzip reads the buffer without copying it, so `data` must stay alive until zip_close;
        // `parts` is held by reference for the whole call.
        zip_source_t* source = zip_source_buffer(archive, data.constData(), static_cast<zip_uint64_t>(data.size()), 0);
        const zip_int64_t index = zip_file_add(archive, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
        QVERIFY2(index >= 0, "zip_file_add");
        // Only this entry's method changes; the rest keep libzip's default deflate.
        if (stored) zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    }
    // libzip writes the archive only at close, so write errors surface here.
    QVERIFY2(zip_close(archive) == 0, "zip_close");
}

Parts package(const std::vector<std::pair<QString, QByteArray>>& sheets, const QByteArray& shared_strings,
              const QByteArray& styles, const QByteArray& workbook_extra)
{
    Parts parts;
    parts.push_back({QStringLiteral("[Content_Types].xml"),
                     "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                     "content-types\"/>"});
    parts.push_back({QStringLiteral("_rels/.rels"),
                     "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                     "relationships\"><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/"
                     "officeDocument/2006/relationships/officeDocument\" Target=\"xl/workbook.xml\"/>"
                     "</Relationships>"});
    QByteArray workbook =
        "<?xml version=\"1.0\"?><workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/"
        "2006/main\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/"
        "relationships\">" +
        workbook_extra + "<sheets>";
    QByteArray rels =
        "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
        "relationships\">";
    const QByteArray type_base = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    // One counter gives the sheetId, the relationship id and the file number, so the second sheet
    // becomes sheetId 2, rId2 and worksheets/sheet2.xml.
    int n = 0;
    for (const auto& [spec, xml] : sheets) {
        ++n;
        // QStringList::value gives an empty string for a missing field, so "名单" alone is a
        // worksheet with no state attribute.
        const QStringList fields = spec.split(u'|');
        const QByteArray name = fields.value(0).toUtf8();
        const QByteArray state = fields.value(1).toUtf8();
        const QByteArray type = fields.value(2).isEmpty() ? QByteArray("worksheet") : fields.value(2).toUtf8();
        const QByteArray id = "rId" + QByteArray::number(n);
        // Only "chartsheet" goes under chartsheets/; any other type, even an unknown one, is filed
        // under worksheets/.
        const QByteArray file =
            (type == "chartsheet" ? "chartsheets/sheet" : "worksheets/sheet") + QByteArray::number(n) + ".xml";
        workbook += "<sheet name=\"" + name + "\" sheetId=\"" + QByteArray::number(n) + "\"" +
                    (state.isEmpty() ? QByteArray() : " state=\"" + state + "\"") + " r:id=\"" + id + "\"/>";
        rels += "<Relationship Id=\"" + id + "\" Type=\"" + type_base + type + "\" Target=\"" + file + "\"/>";
        // Relationship targets are relative to xl/, so the part's own path gets that prefix.
        parts.push_back({QStringLiteral("xl/") + QString::fromUtf8(file), xml});
    }
    workbook += "</sheets></workbook>";
    if (!shared_strings.isEmpty()) {
        // The letter ids rIdS and rIdT cannot clash with the numbered sheet ids.
        rels += "<Relationship Id=\"rIdS\" Type=\"" + type_base + "sharedStrings\" Target=\"sharedStrings.xml\"/>";
        parts.push_back({QStringLiteral("xl/sharedStrings.xml"), shared_strings});
    }
    if (!styles.isEmpty()) {
        rels += "<Relationship Id=\"rIdT\" Type=\"" + type_base + "styles\" Target=\"styles.xml\"/>";
        parts.push_back({QStringLiteral("xl/styles.xml"), styles});
    }
    rels += "</Relationships>";
    // The workbook and its relationships are added last, after every sheet part.
    parts.push_back({QStringLiteral("xl/workbook.xml"), workbook});
    parts.push_back({QStringLiteral("xl/_rels/workbook.xml.rels"), rels});
    return parts;
}

QByteArray worksheet(const QByteArray& sheet_data, const QByteArray& before, const QByteArray& after)
{
    // `before` lands between the root start tag and <sheetData>, `after` between </sheetData> and
    // </worksheet>.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\"http://schemas.openxmlformats.org/"
           "spreadsheetml/2006/main\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/"
           "relationships\">" +
           before + "<sheetData>" + sheet_data + "</sheetData>" + after + "</worksheet>";
}

}  // namespace tamsel::xlsx::test
