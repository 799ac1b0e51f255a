/*
 * Describes each real-book case as a Shape and turns the chosen one into zip entries on demand.
 * shapes() builds a fresh list on every call, pairing the RealBook the tests compare against with
 * the cells, namespace flavour, workbook extras, extra sheet entries, styles part and entry-name
 * twist that shape the package. real_books() passes on only the RealBook halves, in list order.
 * write_real_book looks a case up by name, lets entries() turn it into ordered (entry name, bytes)
 * pairs and hands them to RawZip. The two public functions meet only through the case names, so a
 * repeated name would make write_real_book always write the first such case.
 */
#include "real_books.h"

#include "hostile.h"

#include <utility>

using namespace Qt::StringLiterals;

namespace tamsel::xlsx::test {

namespace {

// Chooses how entries() renames or adds entries once the plain package is built. Twice, CaseTwice
// and BothSlashes each add one entry whose name clashes with an existing one. Backslash renames
// the entries in place and adds none.
enum class Names {
    Plain,
    Backslash,    // every '/' stored as '\'
    Twice,        // a second xl/worksheets/sheet1.xml
    CaseTwice,    // a second one spelt XL/Worksheets/Sheet1.xml
    BothSlashes,  // xl/workbook.xml and xl\workbook.xml
};

// One case. Defaults give a transitional package with no styles part and entry names as built.
struct Shape {
    // The expectation handed to the tests. Of its fields, only name is read here, by
    // write_real_book.
    RealBook book;
    QByteArray cells = {};           // row 2 from D2 on
    bool strict = false;             // saved as Strict Open XML: other namespaces
    QByteArray workbook_extra = {};  // inside <workbook> before <sheets>
    QByteArray more_sheets = {};     // further <sheet> entries after 名单
    bool time_style = false;         // style 1 shows a time (built-in format 21)
    Names names = Names::Plain;
};

// entries() writes the same name literally into workbook.xml, so changing one without the other
// breaks every case's sheet listing.
const QString kSheets = u"名单"_s;
// Used where the case is about the package rather than the value. Its text is the note those cases
// expect.
const QByteArray kWalk = "<c r=\"D2\" t=\"inlineStr\"><is><t>走读</t></is></c>";

std::vector<Shape> shapes()
{
    const QStringList sheets{kSheets};
    // Builds a case the reader must refuse: no sheets, no note, and a refusal that names the
    // clashing entry. The entry string has to equal the name entries() adds for that Names value,
    // e.g. CaseTwice adds "XL/Worksheets/Sheet1.xml".
    auto refused = [](const QString& name, Names names, const QString& entry) {
        return Shape{
            .book = {name, {}, {}, u"压缩包内有同名的条目“"_s + entry + u"”"_s}, .cells = kWalk, .names = names};
    };
    // Just under 11:00, yet the cases using it expect 11:00:00, so the shown text must round the
    // fraction up rather than cut it to 10:59:59. The transitional case stores 0.45833333333333331
    // days, and 0.45833333333333331 × 24 = 11 hours, giving the same text.
    const QByteArray time = R"(<c r="D2" t="d"><v>10:59:59.9999999999984025</v></c>)";
    // Durations are expected as times from day zero: PT0H11M gives 00:11 on 1899-12-31, and
    // P1DT2H30M gives 02:30 one day later. A negative duration is expected back as its own text.
    // In the "empty values" case D2 (t="s" with an empty v) must read as empty text, and E2 to G2
    // as empty cells. In the first case the extra sheet entries point at an empty id and at rId9,
    // and neither has a relationship, yet only 名单 is expected in the listing.
    return {
        // Excel: macro modules and very hidden sheets listed without a part of their own.
        {.book = {u"sheet entry without a part"_s, sheets, u"走读"_s, {}},
         .cells = kWalk,
         .more_sheets = R"(<sheet name="Module" sheetId="2" r:id=""/>)"
                        R"(<sheet name="宏" sheetId="3" state="veryHidden" r:id="rId9"/>)"},
        {.book = {u"empty values"_s, sheets, QString(), {}},
         .cells = R"(<c r="D2" t="s"><v/></c><c r="E2" t="s"><v> </v></c><c r="F2" t="b"><v/></c>)"
                  R"(<c r="G2" t="e"><v></v></c>)"},
        // Saved as Strict Open XML, and the same time saved as transitional: both show the same text.
        {.book = {u"strict time of day"_s, sheets, u"1899-12-31 11:00:00"_s, {}}, .cells = time, .strict = true},
        {.book = {u"transitional time of day"_s, sheets, u"1899-12-31 11:00:00"_s, {}},
         .cells = R"(<c r="D2" s="1"><v>0.45833333333333331</v></c>)",
         .time_style = true},
        {.book = {u"strict duration"_s, sheets, u"1899-12-31 00:11:00"_s, {}},
         .cells = R"(<c r="D2" t="d"><v>PT0H11M0.000S</v></c>)",
         .strict = true},
        {.book = {u"strict duration with days"_s, sheets, u"1900-01-01 02:30:00"_s, {}},
         .cells = R"(<c r="D2" t="d"><v>P1DT2H30M</v></c>)",
         .strict = true},
        {.book = {u"strict time of day, 1904 dates"_s, sheets, u"1904-01-01 11:00:00"_s, {}},
         .cells = time,
         .strict = true,
         .workbook_extra = R"(<workbookPr date1904="1"/>)"},
        {.book = {u"strict negative duration"_s, sheets, u"-PT1H"_s, {}},
         .cells = R"(<c r="D2" t="d"><v>-PT1H</v></c>)",
         .strict = true},
        // Re-zipped by a Windows tool.
        {.book = {u"backslashes in entry names"_s, sheets, u"走读"_s, {}}, .cells = kWalk, .names = Names::Backslash},
        refused(u"two entries of one name"_s, Names::Twice, u"xl/worksheets/sheet1.xml"_s),
        refused(u"two entries named alike but for case"_s, Names::CaseTwice, u"XL/Worksheets/Sheet1.xml"_s),
        refused(u"two entries named alike but for the slash"_s, Names::BothSlashes, u"xl\\workbook.xml"_s),
    };
}

// Builds the parts in a fixed order: content types, root relationships, workbook, workbook
// relationships, sheet, shared strings, then styles when asked, then the Names twist. BothSlashes
// depends on workbook.xml being at index 2.
std::vector<std::pair<QByteArray, QByteArray>> entries(const Shape& shape)
{
    // Strict cases switch both the main and the relationships namespace. The package relationships
    // namespace below is the same in both flavours.
    const QByteArray main = shape.strict ? "http://purl.oclc.org/ooxml/spreadsheetml/main"
                                         : "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const QByteArray relationships = shape.strict
                                         ? "http://purl.oclc.org/ooxml/officeDocument/relationships"
                                         : "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    const QByteArray package = "http://schemas.openxmlformats.org/package/2006/relationships";
    // Type is the chosen relationships namespace, then '/', then type, so strict packages also get
    // strict relationship types. For example, relationship("rId2", "sharedStrings",
    // "sharedStrings.xml") yields Type ".../relationships/sharedStrings" with Target
    // "sharedStrings.xml".
    auto relationship = [&](const QByteArray& id, const QByteArray& type, const QByteArray& target) -> QByteArray {
        return "<Relationship Id=\"" + id + "\" Type=\"" + relationships + '/' + type + "\" Target=\"" + target +
               "\"/>";
    };
    // Row 1 holds shared strings 0 to 3 in A1:D1. Row 2 holds strings 4 and 5 in A2:B2, the number
    // 1 in C2, then the case's cells from D2 on. It is kept in a variable because Twice and
    // CaseTwice copy it.
    const QByteArray sheet =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\"" + main +
        "\"><sheetData>"
        "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c><c r=\"C1\" t=\"s\"><v>2</v></c>"
        "<c r=\"D1\" t=\"s\"><v>3</v></c></row><row r=\"2\"><c r=\"A2\" t=\"s\"><v>4</v></c><c r=\"B2\" t=\"s\">"
        "<v>5</v></c><c r=\"C2\"><v>1</v></c>" +
        shape.cells + "</row></sheetData></worksheet>";

    // The root and workbook relationship files each have their own rId1. The sheet entry's
    // r:id="rId1" resolves in the workbook file to worksheets/sheet1.xml, relative to xl/. The
    // content types part lists no types at all.
    std::vector<std::pair<QByteArray, QByteArray>> out{
        {"[Content_Types].xml",
         "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"},
        {"_rels/.rels", "<?xml version=\"1.0\"?><Relationships xmlns=\"" + package + "\">" +
                            relationship("rId1", "officeDocument", "xl/workbook.xml") + "</Relationships>"},
        {"xl/workbook.xml", "<?xml version=\"1.0\"?><workbook xmlns=\"" + main + "\" xmlns:r=\"" + relationships +
                                "\"" + (shape.strict ? " conformance=\"strict\"" : "") + ">" + shape.workbook_extra +
                                "<sheets><sheet name=\"名单\" sheetId=\"1\" r:id=\"rId1\"/>" + shape.more_sheets +
                                "</sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<?xml version=\"1.0\"?><Relationships xmlns=\"" + package + "\">" +
             relationship("rId1", "worksheet", "worksheets/sheet1.xml") +
             relationship("rId2", "sharedStrings", "sharedStrings.xml") +
             (shape.time_style ? relationship("rId3", "styles", "styles.xml") : QByteArray()) + "</Relationships>"},
        {"xl/worksheets/sheet1.xml", sheet},
        {"xl/sharedStrings.xml", "<?xml version=\"1.0\"?><sst xmlns=\"" + main +
                                     "\"><si><t>班级</t></si><si><t>姓名</t></si><si><t>学号</t></si>"
                                     "<si><t>备注</t></si><si><t>Z1</t></si><si><t>甲</t></si></sst>"},
    };
    // Added only together with the rId3 relationship above. The second xf (index 1) carries
    // numFmtId 21, so a D2 with s="1" picks it up.
    if (shape.time_style) {
        out.push_back({"xl/styles.xml", "<?xml version=\"1.0\"?><styleSheet xmlns=\"" + main +
                                            "\"><cellXfs count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"21\" "
                                            "applyNumberFormat=\"1\"/></cellXfs></styleSheet>"});
    }
    switch (shape.names) {
        case Names::Plain:
            break;
        case Names::Backslash:
            // Renames every entry, but the Target values inside the relationship parts keep their
            // '/'. [Content_Types].xml has no slash and stays as it is.
            for (auto& [name, data] : out) name.replace('/', '\\');
            break;
        case Names::Twice:
            // The copy differs in the student's name (乙 for 甲), so which copy was read would show
            // in B2. The case still expects a refusal.
            out.push_back({"xl/worksheets/sheet1.xml", QByteArray(sheet).replace("甲", "乙")});
            break;
        case Names::CaseTwice:
            out.push_back({"XL/Worksheets/Sheet1.xml", QByteArray(sheet).replace("甲", "乙")});
            break;
        case Names::BothSlashes:
            // Copies the workbook bytes exactly, so the two entries differ only in the separator.
            out.push_back({"xl\\workbook.xml", out[2].second});
            break;
    }
    return out;
}

}  // namespace

// Rebuilds the list and keeps each case's RealBook in order, so data rows follow the order of
// shapes().
std::vector<RealBook> real_books()
{
    std::vector<RealBook> out;
    for (const Shape& shape : shapes()) out.push_back(shape.book);
    return out;
}

// The first case whose name matches is written, with its entries added in the order entries() made
// them. The result is zip.write's. Reaching the end without a match gives false.
bool write_real_book(const QString& name, const QString& path)
{
    for (const Shape& shape : shapes()) {
        if (shape.book.name != name) continue;
        RawZip zip;
        for (const auto& [entry, data] : entries(shape)) zip.add(entry, data);
        return zip.write(path);
    }
    return false;
}

}  // namespace tamsel::xlsx::test
