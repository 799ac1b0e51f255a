/*
 * Reads a just-written workbook back whole before it is accepted. check_entries opens the zip with
 * consistency checks, inflates every entry to its end so CRC errors surface, compares each
 * inflated size with the directory, requires the three core parts and collects the .xml and .rels
 * names. check_written then runs the reader's XmlPart over each collected part to the root's end
 * tag. Any failure is reworded into a "cannot write" XlsxError through broken. room_needed
 * separately estimates the disk space a file takes: the larger of the file size and its inflated
 * parts, capped, plus a fixed margin.
 */
#include "xlsx/writer_check.h"

#include "core/error.h"
#include "core/files.h"
#include "xlsx/package.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <zip.h>

#include <algorithm>
#include <memory>

namespace tamsel::xlsx::detail {

using namespace Qt::StringLiterals;

namespace {

// 1 MiB, added to every estimate from room_needed.
constexpr qint64 kRoomMargin = 1LL << 20;

// Always throws; the reason sits inside full-width brackets after the shown path.
[[noreturn]] void broken(const QString& shown, const QString& reason)
{
    throw XlsxError(u"无法写入工作簿："_s + QDir::toNativeSeparators(shown) + u"（写出的文件不完整或已损坏："_s +
                    reason + u"）"_s);
}

QString part_name(const QString& part)
{
    return u"部件“"_s + part + u"”"_s;
}

struct ZipCloser {
    // The archive is opened read-only, so it is discarded rather than closed with a write-back.
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct EntryCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

// The buffer source points into `data` without copying it and without taking ownership (freep 0),
// so `data` must outlive the archive. If opening fails, the source was not taken over and is freed
// here. Error details are dropped and null is returned.
zip_t* open_zip(const QByteArray& data, int flags)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source =
        zip_source_buffer_create(data.constData(), static_cast<zip_uint64_t>(data.size()), 0, &error);
    zip_t* opened = source ? zip_open_from_source(source, ZIP_RDONLY | flags, &error) : nullptr;
    if (!opened && source) zip_source_free(source);
    zip_error_fini(&error);
    return opened;
}

// Every entry inflated to its end (libzip checks the CRC when the last byte is read); returns the XML parts.
QStringList check_entries(const QByteArray& data, const QString& shown)
{
    const std::unique_ptr<zip_t, ZipCloser> archive(open_zip(data, ZIP_CHECKCONS));
    if (!archive) broken(shown, u"压缩包的目录无法读取"_s);

    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    QStringList xml_parts;
    // One 64 KiB buffer is reused for every entry; the inflated bytes are only counted, never
    // kept.
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        zip_stat_t st;
        zip_stat_init(&st);
        // Without a name or size in the directory entry, the size comparison below would be
        // impossible, so this counts as an unreadable directory.
        if (zip_stat_index(archive.get(), index, 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME) ||
            !(st.valid & ZIP_STAT_SIZE))
            broken(shown, u"压缩包的目录无法读取"_s);
        const QString name = QString::fromUtf8(st.name);
        const std::unique_ptr<zip_file_t, EntryCloser> entry(zip_fopen_index(archive.get(), index, 0));
        if (!entry) broken(shown, part_name(name) + u"无法解压"_s);
        zip_uint64_t total = 0;
        for (;;) {
            const zip_int64_t n = zip_fread(entry.get(), buffer.data(), static_cast<zip_uint64_t>(buffer.size()));
            if (n < 0) {
                // A CRC mismatch is reported apart from other inflate failures.
                const bool crc = zip_error_code_zip(zip_file_get_error(entry.get())) == ZIP_ER_CRC;
                broken(shown, part_name(name) + (crc ? u"的校验和不符"_s : u"无法解压"_s));
            }
            if (n == 0) break;
            total += static_cast<zip_uint64_t>(n);
        }
        // The inflated byte count must equal the size the directory records.
        if (total != st.size) broken(shown, part_name(name) + u"的大小与目录不符"_s);
        if (name.endsWith(u".xml"_s, Qt::CaseInsensitive) || name.endsWith(u".rels"_s, Qt::CaseInsensitive))
            xml_parts.append(name);
    }
    // The required names must match exactly, case included.
    for (const QString& required : {u"[Content_Types].xml"_s, u"_rels/.rels"_s, u"xl/workbook.xml"_s}) {
        if (!xml_parts.contains(required)) broken(shown, u"缺少"_s + part_name(required));
    }
    return xml_parts;
}

// One XML part to the root's end tag: a part cut short fails there, whatever point the cut fell on.
void check_xml(const std::shared_ptr<Archive>& archive, const QString& part, const QString& shown)
{
    // The same size cap applies to every XML part, whatever kind it is.
    XmlPart xml(archive, part, kMaxSheetPart);
    int depth = 0;
    bool rooted = false;
    try {
        for (;;) {
            const QXmlStreamReader::TokenType token = xml.next();
            if (token == QXmlStreamReader::StartElement) {
                ++depth;
                rooted = true;
            } else if (token == QXmlStreamReader::EndElement) {
                --depth;
            } else if (token == QXmlStreamReader::EndDocument) {
                break;
            }
            // The depth counts open elements. For <a><b/></a> it goes 1, 2, 1, 0, and the loop
            // stops at the root's end tag without reading trailing content.
            if (rooted && depth == 0) break;
        }
    } catch (const XlsxError&) {
        // The parser's own words are English: say it in ours.
        const QXmlStreamReader& reader = xml.xml();
        // A premature end means the part was cut short. Any other parser error is reported with
        // its line and column. Errors that come from neither, such as a size cap, are rethrown
        // unchanged.
        if (reader.error() == QXmlStreamReader::PrematureEndOfDocumentError)
            broken(shown, part_name(part) + u"不完整"_s);
        if (reader.hasError()) {
            broken(shown, part_name(part) + u"的 XML 格式错误（第 "_s + QString::number(reader.lineNumber()) +
                              u" 行第 "_s + QString::number(reader.columnNumber()) + u" 列）"_s);
        }
        throw;
    }
    // The document ended before any start element.
    if (!rooted) broken(shown, part_name(part) + u"没有根元素"_s);
}

}  // namespace

void check_written(const QString& file, const QString& shown)
{
    QFile in(file);
    // Open and read failures are file errors naming the shown path, not content errors.
    if (!in.open(QIODevice::ReadOnly)) throw FileError(files::with_path(in.errorString(), shown));
    const QByteArray data = in.readAll();
    if (in.error() != QFileDevice::NoError) throw FileError(files::with_path(in.errorString(), shown));

    const QStringList xml_parts = check_entries(data, shown);

    // The reader's own parser over every XML part, to the end of its document.
    const QString name = QDir::toNativeSeparators(shown);
    // The prefix must match how the reader begins its messages for the same native-separator name.
    // Only then can the reason be cut out between the prefix and the closing '）'.
    const QString reading = u"无法读取工作簿："_s + name + u"（"_s;
    try {
        const std::shared_ptr<Archive> archive = Archive::open_bytes(data, name);
        for (const QString& part : xml_parts) check_xml(archive, part, shown);
    } catch (const XlsxError& e) {
        // The reader words its failures for a file being read: keep only its reason.
        const QString& message = e.message();
        // Messages not in that shape are rethrown unchanged rather than cut wrongly.
        if (!message.startsWith(reading) || !message.endsWith(u'）')) throw;
        broken(shown, message.sliced(reading.size()).chopped(1));
    }
}

qint64 room_needed(const QString& file)
{
    QFile in(file);
    // An unreadable file is estimated at the margin alone.
    if (!in.open(QIODevice::ReadOnly)) return kRoomMargin;
    const QByteArray data = in.readAll();
    qint64 parts = 0;
    // If the data does not open as a zip, `parts` stays 0 and the file size alone sets the
    // estimate.
    if (zip_t* opened = open_zip(data, 0)) {
        const std::unique_ptr<zip_t, ZipCloser> archive(opened);
        const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
        for (zip_int64_t i = 0; i < count; ++i) {
            zip_stat_t st;
            zip_stat_init(&st);
            // Each entry's inflated size is capped before adding, which bounds the sum.
            if (zip_stat_index(archive.get(), static_cast<zip_uint64_t>(i), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE))
                parts += static_cast<qint64>(std::min<zip_uint64_t>(st.size, kMaxWorkbookBytes));
        }
    }
    // The estimate is min(max(sum of parts, file size), kMaxWorkbookBytes) plus the margin. A 2 MB
    // file with 10 MB of inflated parts gives 10 MB + 1 MiB when the cap is larger.
    return std::min(std::max(parts, static_cast<qint64>(data.size())), kMaxWorkbookBytes) + kRoomMargin;
}

}  // namespace tamsel::xlsx::detail
