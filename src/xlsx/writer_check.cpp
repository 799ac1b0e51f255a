#include "xlsx/writer_check.h"

#include "core/error.h"
#include "xlsx/package.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <zip.h>

#include <memory>

namespace tamsel::xlsx::detail {

using namespace Qt::StringLiterals;

namespace {

[[noreturn]] void broken(const QString& shown, const QString& reason)
{
    throw XlsxError(u"无法写入工作簿："_s + QDir::toNativeSeparators(shown) + u"（写出的文件不完整或已损坏："_s +
                    reason + u"）"_s);
}

QString zip_text(zip_error_t* error)
{
    return QString::fromLocal8Bit(zip_error_strerror(error));
}

struct ZipCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct EntryCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

// Every entry inflated to its end (libzip checks the CRC when the last byte is read); returns the XML parts.
QStringList check_entries(const QByteArray& data, const QString& shown)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source =
        zip_source_buffer_create(data.constData(), static_cast<zip_uint64_t>(data.size()), 0, &error);
    zip_t* opened = source ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr;
    if (!opened) {
        if (source) zip_source_free(source);
        const QString why = zip_text(&error);
        zip_error_fini(&error);
        broken(shown, why);
    }
    zip_error_fini(&error);
    const std::unique_ptr<zip_t, ZipCloser> archive(opened);

    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    QStringList xml_parts;
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(archive.get(), index, 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME) ||
            !(st.valid & ZIP_STAT_SIZE))
            broken(shown, QString::fromLocal8Bit(zip_strerror(archive.get())));
        const QString name = QString::fromUtf8(st.name);
        const std::unique_ptr<zip_file_t, EntryCloser> entry(zip_fopen_index(archive.get(), index, 0));
        if (!entry) broken(shown, name + u"："_s + QString::fromLocal8Bit(zip_strerror(archive.get())));
        zip_uint64_t total = 0;
        for (;;) {
            const zip_int64_t n = zip_fread(entry.get(), buffer.data(), static_cast<zip_uint64_t>(buffer.size()));
            if (n < 0) broken(shown, name + u"："_s + QString::fromLocal8Bit(zip_file_strerror(entry.get())));
            if (n == 0) break;
            total += static_cast<zip_uint64_t>(n);
        }
        if (total != st.size) broken(shown, name + u"：大小与目录不符"_s);
        if (name.endsWith(u".xml"_s, Qt::CaseInsensitive) || name.endsWith(u".rels"_s, Qt::CaseInsensitive))
            xml_parts.append(name);
    }
    for (const QString& required : {u"[Content_Types].xml"_s, u"_rels/.rels"_s, u"xl/workbook.xml"_s}) {
        if (!xml_parts.contains(required)) broken(shown, u"缺少部件 "_s + required);
    }
    return xml_parts;
}

}  // namespace

void check_written(const QString& file, const QString& shown)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) throw FileError(in.errorString() + u": "_s + QDir::toNativeSeparators(shown));
    const QByteArray data = in.readAll();
    if (in.error() != QFileDevice::NoError)
        throw FileError(in.errorString() + u": "_s + QDir::toNativeSeparators(shown));

    const QStringList xml_parts = check_entries(data, shown);

    // The reader's own parser over every XML part, to the end of its document.
    const QString name = QDir::toNativeSeparators(shown);
    const QString reading = u"无法读取工作簿："_s + name + u"（"_s;
    try {
        const std::shared_ptr<Archive> archive = Archive::open_bytes(data, name);
        for (const QString& part : xml_parts) {
            XmlPart xml(archive, part, kMaxSheetPart);
            // To the root's end tag: a part cut short fails there, whatever point the cut fell on.
            int depth = 0;
            bool rooted = false;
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
                if (rooted && depth == 0) break;
            }
            if (!rooted) broken(shown, part + u"：没有根元素"_s);
        }
    } catch (const XlsxError& e) {
        // The reader words its failures for a file being read: keep only its reason.
        const QString& message = e.message();
        if (!message.startsWith(reading) || !message.endsWith(u'）')) throw;
        broken(shown, message.sliced(reading.size()).chopped(1));
    }
}

}  // namespace tamsel::xlsx::detail
