/*
 * Opens an XLSX package, either from a file or from bytes in memory, through libzip. It also
 * parses the ZIP end records and central directory itself, so it can refuse too many entries,
 * oversized directories, overlapping entry data and duplicate part names before any part is read.
 * open_file and open_bytes run check_directory_size before libzip builds its table, then
 * read_directory once zip_ is set, and read_directory must keep entries_ in libzip's index order.
 * PartStream reads one entry's stored or deflated bytes and checks them against the directory: the
 * local header, the declared size, the CRC and the compression ratio. All streams of one archive
 * add to the shared inflated_ total, and once refused_ is set every later stream fails with that
 * same reason. XmlPart feeds a PartStream into QXmlStreamReader in chunks, limiting nesting depth,
 * text length, token length and DTDs.
 */
#include "xlsx/package.h"

#include "core/error.h"
#include "core/files.h"
#include "platform/platform.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <zip.h>
#include <zlib.h>

#include <sys/stat.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>

namespace tamsel::xlsx::detail {

using namespace Qt::StringLiterals;

namespace {

// The size of every raw read, inflate input buffer and XML feed.
constexpr qint64 kChunk = 32 * 1024;  // below the allocator's mmap threshold

QString quoted(const QString& part)
{
    return u"“"_s + part + u"”"_s;
}

// Chooses a message from the file's first bytes and libzip's error code. A head matching this
// signature gets the encrypted-or-old-format message, whatever libzip reported.
[[noreturn]] void fail_open(const QString& name, const QByteArray& head, int code)
{
    if (head.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"))
        fail(name, QStringLiteral("工作簿已加密，或是旧版 Excel 格式（.xls）"));
    // A file starting with "PK" that libzip still rejects falls through to the "incomplete or
    // damaged" message below.
    if (code == ZIP_ER_NOZIP && !head.startsWith("PK")) fail(name, QStringLiteral("不是 XLSX 文件"));
    if (code == ZIP_ER_MEMORY) fail(name, QStringLiteral("内存不足"));
    fail(name, QStringLiteral("文件不完整或已损坏"));
}

// How entry names are compared: part names are equal without regard to ASCII case, and archivers on Windows
// may store '\' where '/' belongs.
QByteArray name_key(QByteArray name)
{
    // Only ASCII letters are folded and UTF-8 bytes pass unchanged, so "XL\Workbook.xml" becomes
    // "xl/workbook.xml".
    for (char& c : name) {
        if (c == '\\')
            c = '/';
        else if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return name;
}

bool is_hex(char16_t c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

}  // namespace

// Always throws XlsxError, so callers treat it as leaving the function.
void fail(const QString& file, const QString& reason)
{
    throw XlsxError(u"无法读取工作簿："_s + file + u"（"_s + reason + u"）"_s);
}

Archive::Archive(const QString& name, QByteArray data) : name_(name), data_(std::move(data)) {}

Archive::~Archive()
{
    if (zip_) zip_discard(zip_);
}

// Remembering the reason makes the refusal sticky: later PartStream constructors check refused_
// and fail at once.
void Archive::refuse(const QString& reason) const
{
    refused_ = reason;
    fail(reason);
}

qint64 Archive::raw_size() const
{
    return file_ ? file_->size() : data_.size();
}

bool Archive::read_raw(qint64 offset, char* out, qint64 size) const
{
    // Compares size against raw_size() - offset instead of computing offset + size, so huge values
    // cannot overflow past the check.
    if (offset < 0 || size < 0 || offset > raw_size() || size > raw_size() - offset) return false;
    if (!file_) {
        std::memcpy(out, data_.constData() + offset, static_cast<std::size_t>(size));
        return true;
    }
    if (!file_->seek(offset)) return false;
    // QFile::read may return fewer bytes than asked, so the read repeats; zero or negative counts
    // as failure.
    while (size > 0) {
        const qint64 n = file_->read(out, size);
        if (n <= 0) return false;
        out += n;
        size -= n;
    }
    return true;
}

namespace {

// Assembles values byte by byte, so they are read little-endian whatever the host order or the
// pointer's alignment.
quint16 le16(const char* p)
{
    return static_cast<quint16>(static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[1]) << 8);
}

quint32 le32(const char* p)
{
    return static_cast<quint32>(le16(p)) | static_cast<quint32>(le16(p + 2)) << 16;
}

quint64 le64(const char* p)
{
    return static_cast<quint64>(le32(p)) | static_cast<quint64>(le32(p + 4)) << 32;
}

constexpr quint32 kLocalSignature = 0x04034b50;
constexpr quint32 kCentralSignature = 0x02014b50;
constexpr quint32 kEndSignature = 0x06054b50;
constexpr quint32 kEnd64Signature = 0x06064b50;
constexpr quint32 kLocator64Signature = 0x07064b50;
constexpr quint32 kMax32 = 0xFFFFFFFF;

// Entry count, byte size and start offset of the central directory.
struct Directory {
    quint64 entries = 0;
    quint64 size = 0;
    quint64 offset = 0;
};

// The central directory as the end records describe it; nullopt when there is no end record (libzip then tells
// what is wrong with the file).
template <typename Read>
std::optional<Directory> find_directory(qint64 file_size, Read&& read)
{
    // The end record is 22 bytes followed by a comment of at most 65535 bytes, so only that tail
    // can hold it.
    const qint64 tail = std::min<qint64>(file_size, 22 + 0xFFFF);
    if (tail < 22) return std::nullopt;
    QByteArray bytes(tail, Qt::Uninitialized);
    if (!read(file_size - tail, bytes.data(), tail)) return std::nullopt;
    // Scans backwards, so the match closest to the file's end wins; a 100-byte file is searched
    // from offset 78 down to 0.
    for (qint64 at = tail - 22; at >= 0; --at) {
        const char* p = bytes.constData() + at;
        if (le32(p) != kEndSignature) continue;
        // Offsets 10, 12 and 16 of the end record hold the total entry count, directory size and
        // directory offset.
        Directory d{le16(p + 10), le32(p + 12), le32(p + 16)};
        char locator[20];
        const qint64 end_at = file_size - tail + at;
        // A ZIP64 locator is the 20 bytes just before the end record. When it points to a valid
        // 56-byte ZIP64 end record, that record's 64-bit values replace the narrow ones.
        if (end_at >= 20 && read(end_at - 20, locator, 20) && le32(locator) == kLocator64Signature) {
            char end64[56];
            const quint64 where = le64(locator + 8);
            if (where <= static_cast<quint64>(file_size) && read(static_cast<qint64>(where), end64, 56) &&
                le32(end64) == kEnd64Signature)
                d = Directory{le64(end64 + 32), le64(end64 + 40), le64(end64 + 48)};
        }
        return d;
    }
    return std::nullopt;
}

// The first `count` values of the ZIP64 field of an extra block (sizes and offset, in their fixed order).
bool zip64_extra(const char* extra, qsizetype size, quint64* values, int count)
{
    // Walks blocks of a 2-byte id and a 2-byte length. It fails when a block runs past the extra
    // field, when no ZIP64 block exists, or when that block is shorter than the values asked for.
    qsizetype at = 0;
    while (at + 4 <= size) {
        const quint16 id = le16(extra + at);
        const qsizetype length = le16(extra + at + 2);
        if (at + 4 + length > size) return false;
        if (id == 0x0001) {
            if (length < 8 * count) return false;
            for (int k = 0; k < count; ++k) values[k] = le64(extra + at + 4 + 8 * k);
            return true;
        }
        at += 4 + length;
    }
    return false;
}

}  // namespace

void Archive::check_directory_size() const
{
    const auto directory = find_directory(
        raw_size(), [this](qint64 offset, char* out, qint64 size) { return read_raw(offset, out, size); });
    // With no end record it stays silent, so libzip's own open error is the one reported.
    if (!directory) return;
    // Refused before libzip builds its own table of the entries.
    if (directory->entries > static_cast<quint64>(kMaxEntries)) fail(QStringLiteral("压缩包内的条目过多"));
    if (directory->size > static_cast<quint64>(kMaxDirectory)) fail(QStringLiteral("压缩包的目录过大"));
}

// Needs zip_ already opened. It rebuilds each entry from the raw directory and requires the same
// count libzip reports, so entries_[i] and libzip's index i describe the same entry.
void Archive::read_directory()
{
    const qint64 file_size = raw_size();
    const auto directory = find_directory(
        file_size, [this](qint64 offset, char* out, qint64 size) { return read_raw(offset, out, size); });
    const auto broken = [this]() { fail(QStringLiteral("文件不完整或已损坏")); };
    if (!directory || directory->size > static_cast<quint64>(kMaxDirectory) ||
        directory->offset > static_cast<quint64>(file_size))
        broken();
    const auto start = static_cast<qint64>(directory->offset);
    QByteArray bytes(static_cast<qsizetype>(directory->size), Qt::Uninitialized);
    if (!read_raw(start, bytes.data(), bytes.size())) broken();

    const qint64 count = zip_get_num_entries(zip_, 0);
    if (count < 0 || static_cast<quint64>(count) != directory->entries) broken();
    entries_.reserve(static_cast<std::size_t>(count));
    qsizetype at = 0;
    for (qint64 i = 0; i < count; ++i) {
        // A central header is 46 fixed bytes followed by the name, extra and comment fields.
        if (at + 46 > bytes.size() || le32(bytes.constData() + at) != kCentralSignature) broken();
        const char* h = bytes.constData() + at;
        const qsizetype name_size = le16(h + 28), extra_size = le16(h + 30), comment_size = le16(h + 32);
        if (at + 46 + name_size + extra_size + comment_size > bytes.size()) broken();
        Entry e;
        e.flags = le16(h + 8);
        e.method = le16(h + 10);
        e.crc = le32(h + 16);
        quint64 compressed = le32(h + 20), size = le32(h + 24), offset = le32(h + 42);
        // The ZIP64 extra holds only the saturated fields, in the order size, compressed size,
        // offset. The push order here maps the values read to the right variables.
        std::vector<quint64*> wide;
        if (size == kMax32) wide.push_back(&size);
        if (compressed == kMax32) wide.push_back(&compressed);
        if (offset == kMax32) wide.push_back(&offset);
        if (!wide.empty()) {
            quint64 values[3] = {};
            if (!zip64_extra(h + 46 + name_size, extra_size, values, static_cast<int>(wide.size()))) broken();
            for (std::size_t k = 0; k < wide.size(); ++k) *wide[k] = values[k];
        }
        // An entry must start before the directory, and no compressed size may exceed the whole
        // file.
        if (offset >= static_cast<quint64>(start) || compressed > static_cast<quint64>(file_size) ||
            size > static_cast<quint64>(std::numeric_limits<qint64>::max()))
            broken();
        e.offset = static_cast<qint64>(offset);
        e.compressed = static_cast<qint64>(compressed);
        e.size = static_cast<qint64>(size);
        e.name = QByteArray(h + 46, name_size);
        entries_.push_back(std::move(e));
        at += 46 + name_size + extra_size + comment_size;
    }

    // Every entry owns its bytes: two entries that share or overlap data would let a small file inflate many times.
    std::vector<Entry*> by_offset;
    by_offset.reserve(entries_.size());
    for (Entry& e : entries_) by_offset.push_back(&e);
    std::sort(by_offset.begin(), by_offset.end(), [](const Entry* a, const Entry* b) { return a->offset < b->offset; });
    for (std::size_t k = 0; k < by_offset.size(); ++k) {
        Entry& e = *by_offset[k];
        // Each entry may run up to the next entry's start, the last one up to the directory. For
        // example, entries at 0 and 100 with a 10-byte name and 70 compressed bytes give
        // 0+30+10+70 = 110 > 100, which is an overlap. The 30 is the fixed local header.
        e.limit = k + 1 < by_offset.size() ? by_offset[k + 1]->offset : start;
        if (e.offset + 30 + e.name.size() + e.compressed > e.limit) fail(QStringLiteral("压缩包内的条目相互重叠"));
    }

    // One part per name: of two entries named alike, either could be taken for the part.
    names_.reserve(count);
    for (qint64 i = 0; i < count; ++i) {
        // The index stored is libzip's, which locate returns and PartStream then uses for both
        // zip_get_name and entries_.
        const char* listed = zip_get_name(zip_, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
        if (!listed) broken();
        const QByteArray key = name_key(QByteArray(listed));
        // Folder entries are not recorded, so locate never returns one.
        if (key.endsWith('/')) continue;  // a folder entry names no part
        if (names_.contains(key)) fail(u"压缩包内有同名的条目"_s + quoted(QString::fromUtf8(listed)));
        names_.insert(key, i);
    }
}

std::shared_ptr<Archive> Archive::open_file(const QString& path)
{
    // A stdio FILE goes to libzip; a separate unbuffered QFile serves this code's own raw reads.
    const QString name = QDir::toNativeSeparators(path);
    FILE* file = platform::open_for_reading(path);
    if (!file) files::throw_system_error(errno, path);
    struct stat info {};
    // Directories are reported as EISDIR, since opening one for reading may not fail by itself.
    if (fstat(fileno(file), &info) != 0 || (info.st_mode & S_IFMT) == S_IFDIR) {
        const int error = (info.st_mode & S_IFMT) == S_IFDIR ? EISDIR : errno;
        std::fclose(file);
        files::throw_system_error(error, path);
    }
    char head[8] = {};
    // The first 8 bytes are kept only for fail_open's messages; rewinding puts libzip back at
    // offset 0.
    const size_t got = std::fread(head, 1, sizeof head, file);
    if (std::ferror(file)) {
        const int error = errno;
        std::fclose(file);
        files::throw_system_error(error, path);
    }
    std::rewind(file);

    // Empty data: with file_ set, raw reads go to the file.
    std::shared_ptr<Archive> result(new Archive(name, {}));
    result->file_ = std::make_unique<QFile>(path);
    if (!result->file_->open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        std::fclose(file);
        result->fail(QStringLiteral("文件不完整或已损坏"));
    }
    // Until zip_source_filep_create succeeds, libzip does not own the FILE, so every failure path
    // up to there closes it here.
    try {
        result->check_directory_size();
    } catch (...) {
        std::fclose(file);
        throw;
    }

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
        // Read, seek and open errors that carry a system errno are reported as system errors
        // rather than as a damaged workbook.
        if ((code == ZIP_ER_READ || code == ZIP_ER_SEEK || code == ZIP_ER_OPEN) && system != 0)
            files::throw_system_error(system, path);
        fail_open(name, QByteArray(head, static_cast<qsizetype>(got)), code);
    }
    zip_error_fini(&error);
    result->zip_ = archive;
    // Repeats the entry limit on libzip's own count before read_directory reserves space for that
    // many entries.
    if (zip_get_num_entries(archive, 0) > kMaxEntries) result->fail(QStringLiteral("压缩包内的条目过多"));
    result->read_directory();
    return result;
}

std::shared_ptr<Archive> Archive::open_bytes(const QByteArray& data, const QString& name)
{
    // libzip is given result->data_, the Archive's own copy, which lives as long as zip_ does; the
    // freep argument of 0 leaves the buffer to the Archive.
    std::shared_ptr<Archive> result(new Archive(name, data));
    result->check_directory_size();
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
    result->read_directory();
    return result;
}

qint64 Archive::locate(const QString& part) const
{
    // Leading slashes are stripped, so "/xl/Workbook.xml" looks up "xl/workbook.xml"; an empty
    // name or an unknown part gives -1.
    QString name = part;
    while (name.startsWith(u'/')) name.remove(0, 1);
    if (name.isEmpty()) return -1;
    const QByteArray key = name_key(name.toUtf8());
    qint64 index = names_.value(key, -1);
    if (index < 0 && name.contains(u'%'))  // part names may come percent-encoded in relationships
        index = names_.value(name_key(QByteArray::fromPercentEncoding(key)), -1);
    return index;
}

PartStream::PartStream(std::shared_ptr<const Archive> archive, const QString& part, qint64 cap)
    : archive_(std::move(archive)), part_(part)
{
    // A refusal made by any earlier stream of this archive stops every new one.
    if (!archive_->refused_.isEmpty()) archive_->fail(archive_->refused_);
    const qint64 index = archive_->locate(part);
    if (index < 0) archive_->fail(u"缺少部件"_s + quoted(part));
    if (static_cast<std::size_t>(index) >= archive_->entries_.size())
        archive_->fail(QStringLiteral("文件不完整或已损坏"));
    const Archive::Entry& entry = archive_->entries_[static_cast<std::size_t>(index)];
    // Our directory and libzip's must name the same entry, or we would read another part's data.
    const char* listed = zip_get_name(archive_->zip_, static_cast<zip_uint64_t>(index), ZIP_FL_ENC_RAW);
    if (!listed || QByteArrayView(listed) != entry.name) archive_->fail(QStringLiteral("文件不完整或已损坏"));
    // Bit 0 of the general-purpose flags marks an encrypted entry.
    if (entry.flags & 1) archive_->fail(u"部件"_s + quoted(part) + u"已加密"_s);
    if (entry.method != ZIP_CM_STORE && entry.method != ZIP_CM_DEFLATE)
        archive_->fail(u"部件"_s + quoted(part) + u"使用了不支持的压缩方式"_s);
    if (entry.size > cap) archive_->fail(u"部件"_s + quoted(part) + u"过大"_s);
    check_local_header(entry);
    declared_ = entry.size;
    compressed_ = entry.compressed;
    expected_crc_ = entry.crc;
    // crc32 with a null buffer returns the checksum's starting value.
    crc_ = static_cast<quint32>(crc32(0, nullptr, 0));
    stored_ = entry.method == ZIP_CM_STORE;
    if (stored_ && compressed_ != declared_) archive_->fail(u"部件"_s + quoted(part_) + u"的实际大小与目录不符"_s);
    // Checked up front on declared sizes and again while reading on real ones; parts up to
    // kRatioAllowance bytes are exempt.
    if (declared_ > kRatioAllowance && declared_ / kMaxRatio > compressed_)
        archive_->refuse(u"部件"_s + quoted(part) + u"的压缩比异常，疑为压缩炸弹"_s);
    if (!stored_) {
        z_ = std::make_unique<z_stream>();
        // Negative window bits select raw deflate with no zlib header, the form ZIP entries use.
        if (inflateInit2(z_.get(), -MAX_WBITS) != Z_OK) {
            z_.reset();
            archive_->fail(QStringLiteral("内存不足"));
        }
        input_.resize(kChunk);
    }
}

PartStream::~PartStream()
{
    if (z_) inflateEnd(z_.get());
}

void PartStream::damaged(const QString& why) const
{
    archive_->fail(u"部件"_s + quoted(part_) + u"已损坏："_s + why);
}

// Sets data_ from the local header's own name and extra lengths, which may differ from the central
// copy, then checks that the data still ends within the entry's limit.
void PartStream::check_local_header(const Archive::Entry& entry)
{
    const auto disagree = [this]() { archive_->fail(u"部件"_s + quoted(part_) + u"的本地文件头与目录不符"_s); };
    char h[30];
    if (!archive_->read_raw(entry.offset, h, 30) || le32(h) != kLocalSignature) disagree();
    const quint16 flags = le16(h + 6);
    const qsizetype name_size = le16(h + 26), extra_size = le16(h + 28);
    data_ = entry.offset + 30 + name_size + extra_size;
    if (data_ + entry.compressed > entry.limit) archive_->fail(QStringLiteral("压缩包内的条目相互重叠"));
    QByteArray rest(name_size + extra_size, Qt::Uninitialized);
    if (!archive_->read_raw(entry.offset + 30, rest.data(), rest.size())) disagree();
    if (QByteArrayView(rest).first(name_size) != entry.name || le16(h + 8) != entry.method ||
        (flags & 1) != (entry.flags & 1))
        disagree();
    // Bit 3 means a data descriptor follows the data, so the header's sizes and CRC are not
    // compared.
    if (flags & 8) return;  // sizes and checksum follow the data; the directory's are the ones that count
    quint64 compressed = le32(h + 18), size = le32(h + 22);
    if (compressed == kMax32 || size == kMax32) {
        quint64 values[2] = {};
        // In a local ZIP64 extra the uncompressed size comes first, then the compressed size.
        if (!zip64_extra(rest.constData() + name_size, extra_size, values, 2)) disagree();
        size = values[0];
        compressed = values[1];
    }
    if (le32(h + 14) != entry.crc || compressed != static_cast<quint64>(entry.compressed) ||
        size != static_cast<quint64>(entry.size))
        disagree();
}

// Refills input only once zlib has used all of it, and loops until it produces at least one byte
// or reaches the stream end. Z_BUF_ERROR only means no progress; with the input used up and no end
// seen, the part is incomplete.
qint64 PartStream::inflate(char* buffer, qint64 size)
{
    z_->next_out = reinterpret_cast<Bytef*>(buffer);
    z_->avail_out = static_cast<uInt>(size);
    for (;;) {
        if (z_->avail_in == 0 && fetched_ < compressed_) {
            const qint64 n = std::min<qint64>(kChunk, compressed_ - fetched_);
            if (!archive_->read_raw(data_ + fetched_, input_.data(), n)) damaged(QStringLiteral("读取失败"));
            fetched_ += n;
            z_->next_in = reinterpret_cast<Bytef*>(input_.data());
            z_->avail_in = static_cast<uInt>(n);
        }
        const int rc = ::inflate(z_.get(), Z_NO_FLUSH);
        const qint64 produced = size - static_cast<qint64>(z_->avail_out);
        if (rc == Z_STREAM_END) {
            ended_ = true;
            return produced;
        }
        if (rc != Z_OK && rc != Z_BUF_ERROR)
            damaged(z_->msg ? QString::fromLatin1(z_->msg) : QStringLiteral("数据无法解压"));
        if (produced > 0) return produced;
        if (z_->avail_in == 0 && fetched_ >= compressed_) archive_->fail(u"部件"_s + quoted(part_) + u"不完整"_s);
    }
}

// Returns 0 only at the end, after checking the total size and the CRC, so a caller must read
// until 0 for the part to be verified.
qint64 PartStream::read(char* buffer, qint64 size)
{
    qint64 n = 0;
    if (stored_) {
        n = std::min(size, compressed_ - fetched_);
        if (n > 0 && !archive_->read_raw(data_ + fetched_, buffer, n)) damaged(QStringLiteral("读取失败"));
        fetched_ += n;
    } else if (!ended_) {
        n = inflate(buffer, size);
    }
    total_ += n;
    // The inflated size must match the directory, whatever the entry's own header claims.
    if (total_ > declared_) archive_->fail(u"部件"_s + quoted(part_) + u"的实际大小与目录不符"_s);
    archive_->inflated_ += n;
    // inflated_ is shared by all streams of the archive, so the cap covers the whole workbook, and
    // refuse makes exceeding it final.
    if (archive_->inflated_ > kMaxWorkbookBytes) archive_->refuse(QStringLiteral("解压后的内容超过 512 MB"));
    // Judged on what was consumed so far, so a directory that overstates the compressed size changes nothing.
    const qint64 consumed = stored_ ? fetched_ : fetched_ - static_cast<qint64>(z_->avail_in);
    if (total_ > kRatioAllowance && total_ / kMaxRatio > consumed)
        archive_->refuse(u"部件"_s + quoted(part_) + u"的压缩比异常，疑为压缩炸弹"_s);
    if (n > 0) {
        crc_ = static_cast<quint32>(crc32(crc_, reinterpret_cast<const Bytef*>(buffer), static_cast<uInt>(n)));
        return n;
    }
    if (total_ != declared_) archive_->fail(u"部件"_s + quoted(part_) + u"不完整"_s);
    if (crc_ != expected_crc_) damaged(QStringLiteral("校验和不符"));
    return 0;
}

// Namespace processing lets callers compare local names and namespace URIs.
XmlPart::XmlPart(std::shared_ptr<const Archive> archive, const QString& part, qint64 cap)
    : stream_(std::move(archive), part, cap)
{
    xml_.setNamespaceProcessing(true);
    chunk_.resize(kChunk);
}

void XmlPart::feed()
{
    // pending_ counts bytes fed since the last complete token, so a single token longer than
    // kMaxToken fails instead of buffering without end.
    if (pending_ > kMaxToken) fail(QStringLiteral("文本、标记或注释过长"));
    const qint64 n = stream_.read(chunk_.data(), kChunk);
    if (n == 0) {
        at_end_ = true;
        return;
    }
    pending_ += n;
    xml_.addData(QByteArray(chunk_.constData(), static_cast<qsizetype>(n)));
}

void XmlPart::check_element()
{
    // depth_ rises on each start tag here and falls on each end tag in next().
    if (++depth_ > kMaxDepth) fail(QStringLiteral("元素嵌套过深"));
    const QXmlStreamAttributes attributes = xml_.attributes();  // const: iterating must not copy the list
    for (const QXmlStreamAttribute& a : attributes) {
        if (a.value().size() > kMaxText) fail(QStringLiteral("属性值过长"));
    }
}

QXmlStreamReader::TokenType XmlPart::next()
{
    for (;;) {
        const QXmlStreamReader::TokenType token = xml_.readNext();
        // Any complete token means the pending bytes were consumed.
        if (token != QXmlStreamReader::Invalid) pending_ = 0;
        switch (token) {
            case QXmlStreamReader::Invalid:
                // The reader sees the data in pieces: running out early pulls the next chunk and
                // retries, and only a real end of input makes it a syntax error.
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
                check_element();
                if (!root_seen_) {
                    root_seen_ = true;
                    root_ns_ = xml_.namespaceUri().toString();
                }
                return token;
            case QXmlStreamReader::EndElement:
                --depth_;
                return token;
            case QXmlStreamReader::Characters:
                if (xml_.text().size() > kMaxText) fail(QStringLiteral("文本过长"));
                return token;
            default:
                return token;
        }
    }
}

// Returns true positioned at the next child's start tag; returns false after consuming the current
// element's end tag. After true, the caller must read that child's children to their end or call
// skip(), as every loop in the layout reader does.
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
    // Starts at 1 for the element whose start tag was just read, and consumes through its matching
    // end tag.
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
        // Collects only the element's own character data, skipping child elements; the total is
        // capped at kMaxText.
        switch (next()) {
            case QXmlStreamReader::Characters:
                if (out.size() + xml_.text().size() > kMaxText) fail(QStringLiteral("文本过长"));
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
    // An empty value keeps the fallback. Otherwise only "1", "true" and "on" are true, so "0",
    // "false" and "yes" are false.
    if (value.isEmpty()) return fallback;
    return value == u"1" || value == u"true" || value == u"on";
}

void decode_escapes(QString& text)
{
    // Replaces each "_xHHHH_" with that single UTF-16 unit, so "a_x000D_b" becomes "a", a carriage
    // return, "b"; other "_x" text is kept.
    qsizetype at = text.indexOf(u"_x");
    if (at < 0) return;
    QString out;
    out.reserve(text.size());
    qsizetype from = 0;
    while (at >= 0) {
        // Requiring at + 6 < size keeps every index read here inside the text.
        if (at + 6 < text.size() && text[at + 6] == u'_' && is_hex(text[at + 2].unicode()) &&
            is_hex(text[at + 3].unicode()) && is_hex(text[at + 4].unicode()) && is_hex(text[at + 5].unicode())) {
            out.append(QStringView(text).sliced(from, at - from));
            out.append(QChar(static_cast<char16_t>(QStringView(text).sliced(at + 2, 4).toUInt(nullptr, 16))));
            from = at + 7;
            at = text.indexOf(u"_x", from);
        } else {
            // Moving on by one keeps overlapping starts: in "_x_x0041_" the second "_x" still
            // decodes to "A".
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
