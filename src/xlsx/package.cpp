#include "xlsx/package.h"

#include "core/error.h"
#include "core/files.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <zip.h>

#include <sys/stat.h>
#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef Q_OS_WIN
#include <io.h>
#endif

namespace tamsel::xlsx::detail {

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 kChunk = 32 * 1024;  // below the allocator's mmap threshold

QString quoted(const QString& part)
{
    return u"“"_s + part + u"”"_s;
}

[[noreturn]] void fail_open(const QString& name, const QByteArray& head, int code)
{
    if (head.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"))
        fail(name, QStringLiteral("工作簿已加密，或是旧版 Excel 格式（.xls）"));
    if (code == ZIP_ER_NOZIP && !head.startsWith("PK")) fail(name, QStringLiteral("不是 XLSX 文件"));
    if (code == ZIP_ER_MEMORY) fail(name, QStringLiteral("内存不足"));
    fail(name, QStringLiteral("文件不完整或已损坏"));
}

bool is_hex(char16_t c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

}  // namespace

void fail(const QString& file, const QString& reason)
{
    throw XlsxError(u"无法读取工作簿："_s + file + u"（"_s + reason + u"）"_s);
}

Archive::Archive(const QString& name, QByteArray data) : name_(name), data_(std::move(data)) {}

Archive::~Archive()
{
    if (zip_) zip_discard(zip_);
}

std::shared_ptr<Archive> Archive::open_file(const QString& path)
{
    const QString name = QDir::toNativeSeparators(path);
#ifdef Q_OS_WIN
    FILE* file = _wfopen(reinterpret_cast<const wchar_t*>(path.utf16()), L"rb");
#else
    FILE* file = std::fopen(QFile::encodeName(path).constData(), "rb");
#endif
    if (!file) files::throw_system_error(errno, path);
    struct stat info {};
    if (fstat(fileno(file), &info) != 0 || (info.st_mode & S_IFMT) == S_IFDIR) {
        const int error = (info.st_mode & S_IFMT) == S_IFDIR ? EISDIR : errno;
        std::fclose(file);
        files::throw_system_error(error, path);
    }
    char head[8] = {};
    const size_t got = std::fread(head, 1, sizeof head, file);
    if (std::ferror(file)) {
        const int error = errno;
        std::fclose(file);
        files::throw_system_error(error, path);
    }
    std::rewind(file);

    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_filep_create(file, 0, -1, &error);
    if (!source) {
        std::fclose(file);
        zip_error_fini(&error);
        detail::fail(name, QStringLiteral("内存不足"));
    }
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (!archive) {
        zip_source_free(source);  // closes the file
        const int code = zip_error_code_zip(&error);
        const int system = zip_error_code_system(&error);
        zip_error_fini(&error);
        if ((code == ZIP_ER_READ || code == ZIP_ER_SEEK || code == ZIP_ER_OPEN) && system != 0)
            files::throw_system_error(system, path);
        fail_open(name, QByteArray(head, static_cast<qsizetype>(got)), code);
    }
    zip_error_fini(&error);
    std::shared_ptr<Archive> result(new Archive(name, {}));
    result->zip_ = archive;
    if (zip_get_num_entries(archive, 0) > kMaxEntries) result->fail(QStringLiteral("压缩包内的条目过多"));
    return result;
}

std::shared_ptr<Archive> Archive::open_bytes(const QByteArray& data, const QString& name)
{
    std::shared_ptr<Archive> result(new Archive(name, data));
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source =
        zip_source_buffer_create(result->data_.constData(), static_cast<zip_uint64_t>(result->data_.size()), 0, &error);
    zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    if (!archive) {
        if (source) zip_source_free(source);
        const int code = zip_error_code_zip(&error);
        zip_error_fini(&error);
        fail_open(name, data.left(8), code);
    }
    zip_error_fini(&error);
    result->zip_ = archive;
    if (zip_get_num_entries(archive, 0) > kMaxEntries) result->fail(QStringLiteral("压缩包内的条目过多"));
    return result;
}

qint64 Archive::locate(const QString& part) const
{
    QString name = part;
    while (name.startsWith(u'/')) name.remove(0, 1);
    if (name.isEmpty()) return -1;
    const QByteArray utf8 = name.toUtf8();
    zip_int64_t index = zip_name_locate(zip_, utf8.constData(), ZIP_FL_NOCASE | ZIP_FL_ENC_GUESS);
    if (index < 0 && name.contains(u'%')) {  // part names may come percent-encoded in relationships
        const QByteArray decoded = QByteArray::fromPercentEncoding(utf8);
        index = zip_name_locate(zip_, decoded.constData(), ZIP_FL_NOCASE | ZIP_FL_ENC_GUESS);
    }
    return index;
}

PartStream::PartStream(std::shared_ptr<const Archive> archive, const QString& part, qint64 cap)
    : archive_(std::move(archive)), part_(part), cap_(cap)
{
    const qint64 index = archive_->locate(part);
    if (index < 0) archive_->fail(u"缺少部件"_s + quoted(part));
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive_->zip_, static_cast<zip_uint64_t>(index), 0, &st) != 0)
        archive_->fail(QStringLiteral("文件不完整或已损坏"));
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
        archive_->fail(u"部件"_s + quoted(part) + u"已加密"_s);
    if ((st.valid & ZIP_STAT_COMP_METHOD) && st.comp_method != ZIP_CM_STORE && st.comp_method != ZIP_CM_DEFLATE)
        archive_->fail(u"部件"_s + quoted(part) + u"使用了不支持的压缩方式"_s);
    if (!(st.valid & ZIP_STAT_SIZE) || !(st.valid & ZIP_STAT_COMP_SIZE))
        archive_->fail(QStringLiteral("文件不完整或已损坏"));
    if (st.size > static_cast<zip_uint64_t>(cap)) archive_->fail(u"部件"_s + quoted(part) + u"过大"_s);
    declared_ = static_cast<qint64>(st.size);
    if (declared_ > kRatioFloor && (st.comp_size == 0 || st.size / st.comp_size > static_cast<zip_uint64_t>(kMaxRatio)))
        archive_->fail(u"部件"_s + quoted(part) + u"的压缩比异常，疑为压缩炸弹"_s);
    file_ = zip_fopen_index(archive_->zip_, static_cast<zip_uint64_t>(index), 0);
    if (!file_)
        archive_->fail(u"无法解压部件"_s + quoted(part) + u"："_s +
                       QString::fromLocal8Bit(zip_strerror(archive_->zip_)));
}

PartStream::~PartStream()
{
    if (file_) zip_fclose(file_);
}

qint64 PartStream::read(char* buffer, qint64 size)
{
    if (!file_) return 0;
    const zip_int64_t n = zip_fread(file_, buffer, static_cast<zip_uint64_t>(size));
    if (n < 0) {
        const QString why = QString::fromLocal8Bit(zip_file_strerror(file_));
        archive_->fail(u"部件"_s + quoted(part_) + u"已损坏："_s + why);
    }
    total_ += n;
    // The inflated size must match the directory, whatever the entry's own header claims.
    if (total_ > declared_ || total_ > cap_) archive_->fail(u"部件"_s + quoted(part_) + u"的实际大小与目录不符"_s);
    if (n == 0 && total_ != declared_) archive_->fail(u"部件"_s + quoted(part_) + u"不完整"_s);
    return n;
}

XmlPart::XmlPart(std::shared_ptr<const Archive> archive, const QString& part, qint64 cap)
    : stream_(std::move(archive), part, cap)
{
    xml_.setNamespaceProcessing(true);
    chunk_.resize(kChunk);
}

void XmlPart::feed()
{
    const qint64 n = stream_.read(chunk_.data(), kChunk);
    if (n == 0) {
        at_end_ = true;
        return;
    }
    xml_.addData(QByteArray(chunk_.constData(), static_cast<qsizetype>(n)));
}

QXmlStreamReader::TokenType XmlPart::next()
{
    for (;;) {
        const QXmlStreamReader::TokenType token = xml_.readNext();
        switch (token) {
            case QXmlStreamReader::Invalid:
                if (xml_.error() == QXmlStreamReader::PrematureEndOfDocumentError && !at_end_) {
                    feed();
                    continue;
                }
                fail_syntax(xml_.errorString());
            case QXmlStreamReader::DTD:
                fail_syntax(QStringLiteral("不允许 DTD"));
            case QXmlStreamReader::EntityReference:
                fail_syntax(QStringLiteral("未定义的实体"));
            case QXmlStreamReader::StartElement:
                if (!root_seen_) {
                    root_seen_ = true;
                    root_ns_ = xml_.namespaceUri().toString();
                }
                return token;
            default:
                return token;
        }
    }
}

bool XmlPart::next_child()
{
    for (;;) {
        switch (next()) {
            case QXmlStreamReader::StartElement:
                return true;
            case QXmlStreamReader::EndElement:
            case QXmlStreamReader::EndDocument:
                return false;
            default:
                break;
        }
    }
}

void XmlPart::skip()
{
    int depth = 1;
    while (depth > 0) {
        switch (next()) {
            case QXmlStreamReader::StartElement:
                ++depth;
                break;
            case QXmlStreamReader::EndElement:
                --depth;
                break;
            case QXmlStreamReader::EndDocument:
                return;
            default:
                break;
        }
    }
}

void XmlPart::text(QString& out)
{
    out.resize(0);
    for (;;) {
        switch (next()) {
            case QXmlStreamReader::Characters:
                out.append(xml_.text());
                break;
            case QXmlStreamReader::StartElement:
                skip();
                break;
            case QXmlStreamReader::EndElement:
            case QXmlStreamReader::EndDocument:
                return;
            default:
                break;
        }
    }
}

QString XmlPart::text()
{
    QString out;
    text(out);
    return out;
}

void XmlPart::fail(const QString& reason) const
{
    stream_.archive().fail(u"部件"_s + quoted(stream_.part()) + u"第 "_s + QString::number(xml_.lineNumber()) +
                           u" 行第 "_s + QString::number(xml_.columnNumber()) + u" 列："_s + reason);
}

void XmlPart::fail_syntax(const QString& reason) const
{
    stream_.archive().fail(u"部件"_s + quoted(stream_.part()) + u"的 XML 格式错误（第 "_s +
                           QString::number(xml_.lineNumber()) + u" 行第 "_s + QString::number(xml_.columnNumber()) +
                           u" 列："_s + reason + u"）"_s);
}

bool xml_bool(QStringView value, bool fallback)
{
    if (value.isEmpty()) return fallback;
    return value == u"1" || value == u"true" || value == u"on";
}

void decode_escapes(QString& text)
{
    qsizetype at = text.indexOf(u"_x");
    if (at < 0) return;
    QString out;
    out.reserve(text.size());
    qsizetype from = 0;
    while (at >= 0) {
        if (at + 6 < text.size() && text[at + 6] == u'_' && is_hex(text[at + 2].unicode()) &&
            is_hex(text[at + 3].unicode()) && is_hex(text[at + 4].unicode()) && is_hex(text[at + 5].unicode())) {
            out.append(QStringView(text).sliced(from, at - from));
            out.append(QChar(static_cast<char16_t>(QStringView(text).sliced(at + 2, 4).toUInt(nullptr, 16))));
            from = at + 7;
            at = text.indexOf(u"_x", from);
        } else {
            at = text.indexOf(u"_x", at + 1);
        }
    }
    out.append(QStringView(text).sliced(from));
    text = std::move(out);
}

QString resolve_target(const QString& source, QStringView target)
{
    QStringList parts;
    if (!target.startsWith(u'/')) {
        parts = source.split(u'/', Qt::SkipEmptyParts);
        if (!parts.isEmpty()) parts.removeLast();  // the source part's own name
    }
    for (QStringView piece : target.split(u'/', Qt::SkipEmptyParts)) {
        if (piece == u".") continue;
        if (piece == u"..") {
            if (!parts.isEmpty()) parts.removeLast();
            continue;
        }
        parts.append(piece.toString());
    }
    return parts.join(u'/');
}

}  // namespace tamsel::xlsx::detail
