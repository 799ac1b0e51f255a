/*
 * Writes hostile xlsx files byte by byte. Deflate pieces come from fresh compressors and are
 * concatenated, their CRCs combined arithmetically. RawZip lays out local headers, a central
 * directory and an end record, any of which can be made to disagree with the data. `scaffold`
 * builds the parts of a small valid workbook from a Book, and `add_scaffold` or
 * `add_scaffold_without` copy them into a RawZip. Each case in `cases` then adds its hostile part
 * and writes. A RawZip takes entries first, then claims and padding, then `write`, which derives
 * the directory from the records.
 */
#include "hostile.h"

#include <QFile>

#include <zlib.h>

#include <functional>
#include <map>

namespace tamsel::xlsx::test {

namespace {

// One self-contained piece of a raw deflate stream: a fresh compressor, so it refers to nothing before it; the
// last piece carries the final block.
QByteArray deflate_piece(const QByteArray& plain, bool last)
{
    // -MAX_WBITS selects raw deflate with no zlib header or trailer, which is the form zip entries
    // hold.
    z_stream z{};
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // deflateBound covers the compressed data; the extra 16 bytes leave room for the sync-flush
    // marker.
    QByteArray out(static_cast<qsizetype>(deflateBound(&z, static_cast<uLong>(plain.size())) + 16), Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.constData()));
    z.avail_in = static_cast<uInt>(plain.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    // Z_SYNC_FLUSH ends on a byte boundary without the final bit, so another piece can follow
    // directly; Z_FINISH sets the final bit.
    deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
    // The buffer was sized for the worst case; total_out trims it to what deflate produced.
    out.resize(static_cast<qsizetype>(z.total_out));
    deflateEnd(&z);
    return out;
}

quint32 crc_of(const QByteArray& bytes)
{
    // crc32 seeded with 0 is the plain CRC-32 that zip headers record.
    return static_cast<quint32>(
        crc32(0, reinterpret_cast<const Bytef*>(bytes.constData()), static_cast<uInt>(bytes.size())));
}

void put16(QByteArray& out, quint32 v)
{
    // Zip fields are little-endian. Only the low 16 bits of `v` are written.
    out.append(static_cast<char>(v & 0xFF));
    out.append(static_cast<char>((v >> 8) & 0xFF));
}

void put32(QByteArray& out, quint32 v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// A small deterministic generator, so that fixtures are the same in every run.
class Random final {
public:
    quint32 next()
    {
        // A 64-bit linear congruential step with a fixed seed, so every new Random yields the same
        // sequence.
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        // Bits 33 to 63 are returned, because the low bits of such a generator repeat with short
        // periods.
        return static_cast<quint32>(state_ >> 33);
    }
    char letter() { return static_cast<char>('a' + next() % 26); }

private:
    quint64 state_ = 12345;
};

const QByteArray kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const QByteArray kRelNs = "http://schemas.openxmlformats.org/package/2006/relationships";
const QByteArray kRelType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

QByteArray nest(qint64 depth)
{
    // Depth 3 gives "<a><a><a></a></a></a>", seven bytes per level.
    return QByteArray("<a>").repeated(depth) + QByteArray("</a>").repeated(depth);
}

// The parts of a workbook of `sheets` worksheets with shared strings and styles; `inside` goes right after the
// root start tag of the part it names, `replace` replaces a part.
struct Book {
    int sheets = 1;
    // Keyed by part name; the text goes right after that part's root start tag.
    std::map<QByteArray, QByteArray> inside;
    // Keyed by part name; applied after the build, so a replacement also drops any `inside` text
    // for that part.
    std::map<QByteArray, QByteArray> replace;
    QByteArray sheet_name_extra;  // appended to the first sheet's name
};

std::vector<std::pair<QByteArray, QByteArray>> scaffold(const Book& book)
{
    // Returns an empty insertion for parts that `inside` does not name.
    auto in = [&](const char* part) {
        const auto it = book.inside.find(part);
        return it == book.inside.end() ? QByteArray() : it->second;
    };
    QByteArray workbook = "<?xml version=\"1.0\"?><workbook xmlns=\"" + kMain +
                          "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">" +
                          in("xl/workbook.xml") + "<sheets>";
    QByteArray rels =
        "<?xml version=\"1.0\"?><Relationships xmlns=\"" + kRelNs + "\">" + in("xl/_rels/workbook.xml.rels");
    // Sheet i is named S<i> with sheetId i, id rId<i> and target worksheets/sheet<i>.xml.
    for (int i = 1; i <= book.sheets; ++i) {
        const QByteArray n = QByteArray::number(i);
        workbook += "<sheet name=\"S" + n + (i == 1 ? book.sheet_name_extra : QByteArray()) + "\" sheetId=\"" + n +
                    "\" r:id=\"rId" + n + "\"/>";
        rels += "<Relationship Id=\"rId" + n + "\" Type=\"" + kRelType + "worksheet\" Target=\"worksheets/sheet" + n +
                ".xml\"/>";
    }
    workbook += "</sheets></workbook>";
    // Shared strings, styles and theme use fixed letter ids, apart from the numbered sheet ids.
    rels += "<Relationship Id=\"rIdS\" Type=\"" + kRelType + "sharedStrings\" Target=\"sharedStrings.xml\"/>";
    rels += "<Relationship Id=\"rIdT\" Type=\"" + kRelType + "styles\" Target=\"styles.xml\"/>";
    rels += "<Relationship Id=\"rIdH\" Type=\"" + kRelType + "theme\" Target=\"theme/theme1.xml\"/>";
    rels += "</Relationships>";
    // The single shared string 班级 is index 0, which each worksheet's A1 cell (t="s", value 0)
    // refers to.
    std::vector<std::pair<QByteArray, QByteArray>> parts{
        {"[Content_Types].xml",
         "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"},
        {"_rels/.rels", "<?xml version=\"1.0\"?><Relationships xmlns=\"" + kRelNs + "\">" + in("_rels/.rels") +
                            "<Relationship Id=\"rId1\" Type=\"" + kRelType +
                            "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
        {"xl/workbook.xml", workbook},
        {"xl/_rels/workbook.xml.rels", rels},
        {"xl/sharedStrings.xml",
         "<sst xmlns=\"" + kMain + "\">" + in("xl/sharedStrings.xml") + "<si><t>班级</t></si></sst>"},
        {"xl/styles.xml", "<styleSheet xmlns=\"" + kMain + "\">" + in("xl/styles.xml") +
                              "<cellXfs><xf numFmtId=\"0\"/></cellXfs></styleSheet>"},
        {"xl/theme/theme1.xml", "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">" +
                                    in("xl/theme/theme1.xml") + "</a:theme>"},
    };
    for (int i = 1; i <= book.sheets; ++i) {
        // Every worksheet takes the insertion keyed by sheet1's name, so that insertion reaches
        // all sheets.
        parts.push_back({"xl/worksheets/sheet" + QByteArray::number(i) + ".xml",
                         "<worksheet xmlns=\"" + kMain + "\">" + in("xl/worksheets/sheet1.xml") +
                             "<sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row></sheetData></worksheet>"});
    }
    for (auto& [name, xml] : parts) {
        if (const auto it = book.replace.find(name); it != book.replace.end()) xml = it->second;
    }
    return parts;
}

// Adds the scaffold's parts, leaving out the worksheets from `first_own` on (the caller adds those).
void add_scaffold(RawZip& zip, const Book& book, int first_own = 1 << 30)
{
    for (const auto& [name, xml] : scaffold(book)) {
        // mid(19) skips "xl/worksheets/sheet" and chopped(4) drops ".xml", so
        // "xl/worksheets/sheet12.xml" yields 12. The default cap of 1 << 30 keeps every worksheet,
        // and 1 drops them all.
        if (name.startsWith("xl/worksheets/sheet") && name.mid(19).chopped(4).toInt() >= first_own) continue;
        zip.add(name, xml);
    }
}

// Adds the scaffold's parts except `part` (the caller adds its own).
void add_scaffold_without(RawZip& zip, const QByteArray& part)
{
    // The default Book has one sheet and no insertions.
    for (const auto& [name, xml] : scaffold({})) {
        if (name != part) zip.add(name, xml);
    }
}

const QByteArray kSheetHead = "<worksheet xmlns=\"" + kMain + "\"><sheetData>";
const QByteArray kSheetTail = "</sheetData></worksheet>";

// Rows that deflate about 1000:1.
QByteArray row_block()
{
    // Each row is 26 bytes, and 26 × 2520 gives the stated size.
    return QByteArray("<row><c><v>1</v></c></row>").repeated(2520);  // 65,520 bytes
}

// Start tags that never close, mostly <a> with a pseudo-random one every `every` tags, so the ratio stays honest.
QByteArray open_tags(qsizetype bytes, int every)
{
    Random random;
    QByteArray out;
    out.reserve(bytes + 16);
    // The loop stops only after passing `bytes`, so it can overshoot by one tag of at most six
    // bytes, which the reserve covers.
    for (int n = 0; out.size() < bytes; ++n) {
        if (n % every == 0) {
            out += "<b";
            out += random.letter();
            out += random.letter();
            out += random.letter();
            out += '>';
        } else {
            out += "<a>";
        }
    }
    return out;
}

// Shared strings of pseudo-random words, about `count` of them per block.
QByteArray string_block(int count)
{
    // Each call starts a fresh Random, so every block holds the same words. Each entry is 21
    // bytes: five letters inside <si><t>…</t></si>.
    Random random;
    QByteArray out;
    for (int i = 0; i < count; ++i) {
        out += "<si><t>";
        for (int k = 0; k < 5; ++k) out += random.letter();
        out += "</t></si>";
    }
    return out;
}

using Writer = std::function<bool(const QString& path, bool full)>;

const std::vector<std::pair<QString, Writer>>& cases()
{
    // Built once on first use. The order here is the order `hostile_cases` reports.
    static const std::vector<std::pair<QString, Writer>> all = {
        {QStringLiteral("overstated compressed size"),
         [](const QString& path, bool full) {
             // Padding the directory counts as compressed data keeps the claimed ratio below the cap.
             RawZip zip;
             // first_own 1 leaves out every scaffold worksheet, since the case writes its own
             // sheet1.
             add_scaffold(zip, {}, 1);
             const Deflated d = deflate_repeated(kSheetHead, row_block(), full ? 3200 : 48, kSheetTail);
             zip.add("xl/worksheets/sheet1.xml", d);
             // The padding brings the claimed compressed size up to one 150th of the inflated
             // size. The small variant inflates to about 3.1 MB, so its claim becomes about 21,000
             // bytes.
             zip.pad_last(static_cast<qsizetype>(d.size / 150 - d.data.size()));
             return zip.write(path);
         }},
        {QStringLiteral("compressed size past its data"),
         [](const QString& path, bool) {
             RawZip zip;
             add_scaffold(zip, {}, 1);
             const Deflated d = deflate_bytes(kSheetHead + kSheetTail);
             const int i = zip.add("xl/worksheets/sheet1.xml", d);
             // Only the directory record changes; the local header keeps the true compressed size.
             zip.claim_compressed(i, d.data.size() + 40);  // into the directory that follows
             return zip.write(path);
         }},
        {QStringLiteral("local header disagrees"),
         [](const QString& path, bool) {
             RawZip zip;
             add_scaffold(zip, {}, 1);
             const int i = zip.add("xl/worksheets/sheet1.xml", kSheetHead + kSheetTail);
             // The local header now claims 1 GiB inflated while the directory keeps the true size.
             zip.claim_local_size(i, 1 << 30);
             return zip.write(path);
         }},
        {QStringLiteral("200 entries share data"),
         [](const QString& path, bool full) {
             RawZip zip;
             // 200 sheets appear in the workbook, and first_own 1 drops all scaffold worksheets.
             add_scaffold(zip, {200, {}, {}, {}}, 1);
             // 16 MB of compressed data at 10:1.
             const qint64 blocks = full ? 160 : 1;
             const int i = zip.add(
                 "xl/worksheets/sheet1.xml",
                 deflate_repeated("<worksheet xmlns=\"" + kMain + "\"><sheetData><row><c t=\"inlineStr\"><is><t>",
                                  text_with_ratio(1 << 20, 10), blocks, "</t></is></c></row>" + kSheetTail));
             // Aliases add directory records only, each pointing at the same local header and
             // data.
             for (int s = 2; s <= 200; ++s) zip.alias("xl/worksheets/sheet" + QByteArray::number(s) + ".xml", i);
             return zip.write(path);
         }},
        {QStringLiteral("200 sheets at 1000:1"),
         [](const QString& path, bool full) {
             RawZip zip;
             add_scaffold(zip, {200, {}, {}, {}}, 1);
             const Deflated d = deflate_repeated(kSheetHead, row_block(), full ? 256 : 32, kSheetTail);
             // Unlike `alias`, each sheet gets its own local header and a copy of the compressed
             // data. In full that is 256 × 65,520 bytes, about 16.8 MB inflated per sheet, or
             // about 3.4 GB over 200 sheets.
             for (int s = 1; s <= 200; ++s) zip.add("xl/worksheets/sheet" + QByteArray::number(s) + ".xml", d);
             return zip.write(path);
         }},
        {QStringLiteral("nested elements in a cell"),
         [](const QString& path, bool full) {
             // 13 million start tags at an honest ratio (the tag mismatch would come only at the end).
             RawZip zip;
             add_scaffold(zip, {}, 1);
             // 1 MiB of start tags, one in 16 being a random three-letter <b…> tag. The small
             // variant deflates only the first 300 bytes, once.
             const QByteArray block = open_tags(1 << 20, 16);
             zip.add("xl/worksheets/sheet1.xml",
                     deflate_repeated(kSheetHead + "<row><c>", full ? block : block.left(300), full ? 40 : 1,
                                      "</c></row>" + kSheetTail));
             return zip.write(path);
         }},
        {QStringLiteral("long text in a cell"),
         [](const QString& path, bool full) {
             RawZip zip;
             add_scaffold(zip, {}, 1);
             zip.add("xl/worksheets/sheet1.xml",
                     deflate_repeated(kSheetHead + "<row><c t=\"inlineStr\"><is><t>", text_with_ratio(1 << 20, 41),
                                      full ? 400 : 2, "</t></is></c></row>" + kSheetTail));
             return zip.write(path);
         }},
        {QStringLiteral("long text in a shared string"),
         [](const QString& path, bool) {
             RawZip zip;
             Book book;
             // One shared string of 300,000 characters replaces the whole part. The scaffold
             // worksheets stay, since no first_own is given.
             book.replace["xl/sharedStrings.xml"] =
                 "<sst xmlns=\"" + kMain + "\"><si><t>" + text_with_ratio(300000, 20) + "</t></si></sst>";
             add_scaffold(zip, book);
             return zip.write(path);
         }},
        {QStringLiteral("unclosed elements"),
         [](const QString& path, bool full) {
             RawZip zip;
             add_scaffold(zip, {}, 1);
             // "<x>" is three bytes, so a block is 65,520 bytes. The full variant opens 229 ×
             // 21,840, about five million elements; the small one opens 100. The empty tail leaves
             // sheetData and worksheet unclosed as well.
             const QByteArray block = QByteArray("<x>").repeated(21840);
             zip.add("xl/worksheets/sheet1.xml",
                     deflate_repeated(kSheetHead, full ? block : block.left(300), full ? 229 : 1, {}));
             return zip.write(path);
         }},
        {QStringLiteral("long attribute value"),
         [](const QString& path, bool) {
             RawZip zip;
             Book book;
             // The first sheet's name attribute in workbook.xml grows to "S1" plus 300,000
             // characters.
             book.sheet_name_extra = text_with_ratio(300000, 20);
             add_scaffold(zip, book);
             return zip.write(path);
         }},
        {QStringLiteral("1 million shared strings"),
         [](const QString& path, bool) {
             RawZip zip;
             add_scaffold_without(zip, "xl/sharedStrings.xml");
             zip.add("xl/sharedStrings.xml",
                     deflate_repeated("<sst xmlns=\"" + kMain + "\">", string_block(10000), 100, "</sst>"));
             return zip.write(path);
         }},
        {QStringLiteral("3.9 million shared strings"),
         [](const QString& path, bool full) {
             RawZip zip;
             add_scaffold_without(zip, "xl/sharedStrings.xml");
             zip.add("xl/sharedStrings.xml",
                     deflate_repeated("<sst xmlns=\"" + kMain + "\">", string_block(10000), full ? 390 : 51, "</sst>"));
             return zip.write(path);
         }},
        {QStringLiteral("rows jump"),
         [](const QString& path, bool) {
             // 50 sheets whose only data row is the last row of the sheet.
             RawZip zip;
             Book book;
             book.sheets = 50;
             add_scaffold(zip, book, 1);
             const QByteArray cells =
                 "<c t=\"inlineStr\"><is><t>班级</t></is></c><c t=\"inlineStr\"><is><t>姓名</t></is></c>"
                 "<c t=\"inlineStr\"><is><t>学号</t></is></c>";
             const QByteArray sheet =
                 kSheetHead + "<row r=\"1\">" + cells + "</row><row r=\"1048576\">" + cells + "</row>" + kSheetTail;
             for (int s = 1; s <= 50; ++s) zip.add("xl/worksheets/sheet" + QByteArray::number(s) + ".xml", sheet);
             return zip.write(path);
         }},
        {QStringLiteral("shared strings too long"),
         [](const QString& path, bool) {
             RawZip zip;
             add_scaffold_without(zip, "xl/sharedStrings.xml");
             // 300 strings of 30,000 characters each, nine million characters in all.
             const QByteArray block = "<si><t>" + text_with_ratio(30000, 20) + "</t></si>";
             zip.add("xl/sharedStrings.xml", deflate_repeated("<sst xmlns=\"" + kMain + "\">", block, 300, "</sst>"));
             return zip.write(path);
         }},
        {QStringLiteral("bomb in the styles"),
         [](const QString& path, bool full) {
             RawZip zip;
             add_scaffold_without(zip, "xl/styles.xml");
             // 64 KiB of spaces per block: 256 MiB at full size, 2 MiB in the small variant.
             zip.add("xl/styles.xml", deflate_repeated("<styleSheet xmlns=\"" + kMain + "\">", QByteArray(65536, ' '),
                                                       full ? 4096 : 32, "</styleSheet>"));
             return zip.write(path);
         }},
        {QStringLiteral("too many entries"),
         [](const QString& path, bool) {
             RawZip zip;
             add_scaffold(zip, {});
             // The directory holds the real eight records, while the end record claims 60,000.
             zip.claim_entries(60000);
             return zip.write(path);
         }},
    };
    return all;
}

// Nested elements right inside the root of each part.
const std::vector<QByteArray>& nested_parts()
{
    // Each name here becomes a case "nested elements in <name>".
    static const std::vector<QByteArray> parts{
        "_rels/.rels",   "xl/workbook.xml",     "xl/_rels/workbook.xml.rels", "xl/sharedStrings.xml",
        "xl/styles.xml", "xl/theme/theme1.xml", "xl/worksheets/sheet1.xml"};
    return parts;
}

}  // namespace

Deflated deflate_repeated(const QByteArray& head, const QByteArray& block, qint64 times, const QByteArray& tail)
{
    Deflated d;
    // Each piece comes from a fresh compressor and refers to nothing before it, so the
    // concatenation inflates to head, the blocks and tail in order.
    const QByteArray compressed_block = deflate_piece(block, false);
    d.data = deflate_piece(head, false);
    d.data.reserve(d.data.size() + compressed_block.size() * times + tail.size() + 64);
    d.crc = crc_of(head);
    const quint32 block_crc = crc_of(block);
    for (qint64 i = 0; i < times; ++i) {
        d.data += compressed_block;
        // crc32_combine joins CRCs from their lengths alone, so the inflated bytes are never
        // built.
        d.crc = static_cast<quint32>(crc32_combine(d.crc, block_crc, static_cast<z_off_t>(block.size())));
    }
    d.data += deflate_piece(tail, true);
    d.crc = static_cast<quint32>(crc32_combine(d.crc, crc_of(tail), static_cast<z_off_t>(tail.size())));
    // For example, a 10-byte head, 48 blocks of 65,520 bytes and a 24-byte tail give 3,144,994.
    d.size = head.size() + block.size() * times + tail.size();
    return d;
}

Deflated deflate_bytes(const QByteArray& plain)
{
    // One final piece, so the stream is complete on its own.
    return {deflate_piece(plain, true), crc_of(plain), plain.size()};
}

QByteArray text_with_ratio(qsizetype size, int ratio)
{
    // One random letter in a run of 'x': the run costs a few bytes compressed, so the run length sets the ratio.
    Random random;
    // For ratio 20 the run is 60 bytes: a random letter at 0, 60, 120 and so on, with 59 'x'
    // between.
    const qsizetype run = 3 * ratio;
    QByteArray out(size, 'x');
    for (qsizetype at = 0; at < size; at += run) out[at] = random.letter();
    return out;
}

int RawZip::add(const QByteArray& name, const Deflated& data)
{
    // The offset is taken before the header is written, so it points at this entry's local header.
    Record r{name, bytes_.size(), data.data.size(), data.size, data.crc};
    // Local header: signature, version 20, no flags, method 8 (deflate), zero time and date, CRC,
    // compressed and inflated sizes, name length, and no extra field. Sizes are cut to 32 bits.
    put32(bytes_, 0x04034b50);
    put16(bytes_, 20);
    put16(bytes_, 0);
    put16(bytes_, 8);
    put32(bytes_, 0);
    put32(bytes_, r.crc);
    put32(bytes_, static_cast<quint32>(r.compressed));
    put32(bytes_, static_cast<quint32>(r.size));
    put16(bytes_, static_cast<quint32>(name.size()));
    put16(bytes_, 0);
    bytes_ += name;
    bytes_ += data.data;
    records_.push_back(r);
    // The index counts records, aliases included, and is what `alias` and the claim methods take.
    return static_cast<int>(records_.size()) - 1;
}

void RawZip::pad_last(qsizetype bytes)
{
    Random random;
    // The garbage must directly follow the last entry's data, so this is meaningful only right
    // after that entry is added.
    for (qsizetype i = 0; i < bytes; ++i) bytes_.append(static_cast<char>(random.next()));
    Record& r = records_.back();
    r.compressed += bytes;
    // Offset 18 is the local header's compressed size field (4 signature + 2 version + 2 flags + 2
    // method + 4 time and date + 4 CRC). The directory later copies r.compressed, so both headers
    // agree.
    for (int k = 0; k < 4; ++k) bytes_[r.offset + 18 + k] = static_cast<char>((r.compressed >> (8 * k)) & 0xFF);
}

void RawZip::alias(const QByteArray& name, int index)
{
    // The copy keeps the offset, CRC and sizes, and no bytes are added.
    Record r = records_[static_cast<std::size_t>(index)];
    r.name = name;
    records_.push_back(r);
}

void RawZip::claim_compressed(int index, qint64 compressed)
{
    // The local header is already written, so only the directory carries this value.
    records_[static_cast<std::size_t>(index)].compressed = compressed;
}

void RawZip::claim_local_size(int index, qint64 size)
{
    // Offset 22 is the local header's inflated size field, just after the compressed size. The
    // record is unchanged, so the directory keeps the true size.
    const qint64 at = records_[static_cast<std::size_t>(index)].offset + 22;
    for (int k = 0; k < 4; ++k) bytes_[at + k] = static_cast<char>((static_cast<quint64>(size) >> (8 * k)) & 0xFF);
}

void RawZip::claim_entries(quint16 count)
{
    // -1, the initial value, means the real record count is used.
    claimed_entries_ = count;
}

bool RawZip::write(const QString& path) const
{
    QByteArray directory;
    for (const Record& r : records_) {
        // Central directory record: signature, versions 20 and 20, flags, method 8, zero time and
        // date, CRC, sizes, name length, no extra or comment, disk 0, zero attributes, then the
        // local header offset.
        put32(directory, 0x02014b50);
        put16(directory, 20);
        put16(directory, 20);
        put16(directory, 0);
        put16(directory, 8);
        put32(directory, 0);
        put32(directory, r.crc);
        put32(directory, static_cast<quint32>(r.compressed));
        put32(directory, static_cast<quint32>(r.size));
        put16(directory, static_cast<quint32>(r.name.size()));
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put32(directory, 0);
        put32(directory, static_cast<quint32>(r.offset));
        directory += r.name;
    }
    const quint32 count =
        claimed_entries_ >= 0 ? static_cast<quint32>(claimed_entries_) : static_cast<quint32>(records_.size());
    QByteArray end;
    put32(end, 0x06054b50);
    put16(end, 0);
    put16(end, 0);
    // put16 keeps the low 16 bits for both the disk and the total entry counts.
    put16(end, count);
    put16(end, count);
    put32(end, static_cast<quint32>(directory.size()));
    // The directory starts right after the last entry's data (padding included), so its offset is
    // the data length.
    put32(end, static_cast<quint32>(bytes_.size()));
    put16(end, 0);
    QFile file(path);
    // The && chain stops at the first failing step and reports false. QFile closes on destruction.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes_) == bytes_.size() &&
           file.write(directory) == directory.size() && file.write(end) == end.size() && file.flush();
}

QStringList hostile_cases()
{
    QStringList names;
    // Names come in the same order `write_hostile` searches them.
    for (const auto& [name, writer] : cases()) names << name;
    for (const QByteArray& part : nested_parts())
        names << QStringLiteral("nested elements in ") + QString::fromUtf8(part);
    return names;
}

bool write_hostile(const QString& name, const QString& path, bool full)
{
    for (const auto& [case_name, writer] : cases()) {
        if (case_name == name) return writer(path, full);
    }
    for (const QByteArray& part : nested_parts()) {
        if (name != QStringLiteral("nested elements in ") + QString::fromUtf8(part)) continue;
        // A million levels in full (their ratio trips first); 100 levels show the depth limit itself.
        Book book;
        // In a worksheet the nesting must sit inside sheetData, so the whole part is replaced.
        // Every other part takes it right after the root start tag.
        if (part == "xl/worksheets/sheet1.xml")
            book.replace[part] = kSheetHead + nest(full ? 1000000 : 100) + kSheetTail;
        else
            book.inside[part] = nest(full ? 1000000 : 100);
        // A million levels is 7 MB of XML, deflated in one piece by `add`.
        RawZip zip;
        add_scaffold(zip, book);
        return zip.write(path);
    }
    // No case matched the name.
    return false;
}

}  // namespace tamsel::xlsx::test
