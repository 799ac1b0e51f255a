#pragma once

// Internal to the reader: the zip container with its resource caps, and a pull XML reader fed part by part from
// the compressed stream, so no part is ever inflated whole unless it is small.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QXmlStreamReader>

#include <memory>
#include <vector>

class QFile;
struct zip;
struct z_stream_s;

namespace tamsel::xlsx::detail {

// Caps on what one workbook may make us do, judged on what is actually inflated and parsed, never on what the
// headers claim. A college's class lists and templates stay far below every figure; the caps exist so that one
// hostile file costs well under a second and a few tens of MB.
inline constexpr qint64 kMaxSheetPart = 256LL << 20;      // one worksheet's XML
inline constexpr qint64 kMaxStringsPart = 64LL << 20;     // the shared strings
inline constexpr qint64 kMaxOtherPart = 16LL << 20;       // workbook, relationships, styles, theme
inline constexpr qint64 kMaxWorkbookBytes = 512LL << 20;  // everything inflated from one workbook, re-reads included
// Inflated bytes per compressed byte consumed so far; checked once a part has produced kRatioAllowance bytes.
inline constexpr qint64 kMaxRatio = 200;
inline constexpr qint64 kRatioAllowance = 1LL << 20;
inline constexpr qint64 kMaxEntries = 10000;          // zip entries (a workbook has dozens)
inline constexpr qint64 kMaxDirectory = 8LL << 20;    // bytes of the zip's central directory
inline constexpr qint64 kMaxSharedStrings = 500000;   // <si> items (a class list has a few thousand)
inline constexpr qint64 kMaxSharedChars = 8LL << 20;  // UTF-16 units of all shared strings together (16 MB)
inline constexpr qint64 kMaxSheetCells = 50000000;    // cells of one worksheet
inline constexpr qint64 kMaxLayoutCells = 1000000;    // cells whose style a sheet layout keeps
inline constexpr int kMaxStyleRecords = 100000;       // fonts, fills, borders, formats and cell formats each
// XML: real parts nest about a dozen levels. A cell holds at most 32,767 characters; stored text may spell each
// one as a 7-character _xHHHH_ escape, so one text node or attribute value may be 7 times as long.
inline constexpr int kMaxDepth = 64;
inline constexpr qsizetype kMaxText = 32767 * 7;
// Bytes the XML parser may take in without finishing a token (a text, a tag with its attributes, a comment): the
// parser holds an unfinished token whole, and some tokens cost it more than linear time.
inline constexpr qint64 kMaxToken = 1LL << 20;

// The text of every reading failure: "无法读取工作簿：<file>（<reason>）".
[[noreturn]] void fail(const QString& file, const QString& reason);

class Archive final {
public:
    // Opens a file: FileError with the system's text when it cannot be opened, XlsxError when it is no workbook.
    static std::shared_ptr<Archive> open_file(const QString& path);
    // Opens a package held in memory; `name` stands for the file in error texts.
    static std::shared_ptr<Archive> open_bytes(const QByteArray& data, const QString& name);
    ~Archive();
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    const QString& name() const { return name_; }
    [[noreturn]] void fail(const QString& reason) const { detail::fail(name_, reason); }

    // The entry index of a part name (leading '/' allowed; case-insensitive as package part names are, and '\' in
    // entry names, as some Windows tools store them, taken for '/'), or -1.
    qint64 locate(const QString& part) const;

    // Refuses the whole workbook: this reading and every later one fail with `reason` (a bomb is not read twice).
    [[noreturn]] void refuse(const QString& reason) const;

private:
    // Where one entry's bytes lie, from the central directory.
    struct Entry {
        qint64 offset = 0;  // of its local header
        qint64 limit = 0;   // where the next entry or the directory begins
        qint64 compressed = 0;
        qint64 size = 0;
        quint32 crc = 0;
        quint16 flags = 0;
        quint16 method = 0;
        QByteArray name;  // as stored
    };

    Archive(const QString& name, QByteArray data);
    friend class PartStream;
    qint64 raw_size() const;
    // Exactly `size` bytes of the container at `offset`, or false.
    bool read_raw(qint64 offset, char* out, qint64 size) const;
    void check_directory_size() const;
    void read_directory();

    QString name_;
    QByteArray data_;              // in-memory packages: the bytes libzip reads from
    std::unique_ptr<QFile> file_;  // files: our own handle for the raw bytes
    zip* zip_ = nullptr;
    std::vector<Entry> entries_;       // by libzip's index
    QHash<QByteArray, qint64> names_;  // entry index by name_key()
    mutable qint64 inflated_ = 0;
    mutable QString refused_;
};

// The inflated bytes of one part, read in chunks straight from the container, never more than the cap, the
// directory's size, the workbook's budget or the ratio allows.
class PartStream final {
public:
    PartStream(std::shared_ptr<const Archive> archive, const QString& part, qint64 cap);
    ~PartStream();
    PartStream(const PartStream&) = delete;
    PartStream& operator=(const PartStream&) = delete;

    // Up to `size` bytes into `buffer`; 0 at the end.
    qint64 read(char* buffer, qint64 size);
    const QString& part() const { return part_; }
    const Archive& archive() const { return *archive_; }

private:
    [[noreturn]] void damaged(const QString& why) const;
    void check_local_header(const Archive::Entry& entry);
    qint64 inflate(char* buffer, qint64 size);

    std::shared_ptr<const Archive> archive_;
    QString part_;
    std::unique_ptr<z_stream_s> z_;  // deflated entries
    QByteArray input_;
    qint64 data_ = 0;  // where the entry's data begins in the container
    qint64 compressed_ = 0;
    qint64 fetched_ = 0;  // compressed bytes read from the container
    qint64 declared_ = 0;
    qint64 total_ = 0;  // bytes produced
    quint32 expected_crc_ = 0;
    quint32 crc_ = 0;
    bool stored_ = false;
    bool ended_ = false;
};

// A pull reader over one XML part. Elements count as ours when they share the root element's namespace, whatever
// their prefix; elements of other namespaces (extensions) are the caller's to skip.
class XmlPart final {
public:
    XmlPart(std::shared_ptr<const Archive> archive, const QString& part, qint64 cap);

    // The next token, fetching more input as needed; a DTD, an entity reference or malformed XML throws.
    QXmlStreamReader::TokenType next();
    // Advances to the next start element, or returns false at the end element that closes the current level.
    bool next_child();
    QXmlStreamReader& xml() { return xml_; }

    // The current start element has this local name in the root's namespace.
    bool is(QStringView local) const { return xml_.name() == local && xml_.namespaceUri() == root_ns_; }
    QStringView attr(const char* name) const { return xml_.attributes().value(QLatin1StringView(name)); }
    // Skips the rest of the current element, children included.
    void skip();
    // The character data directly inside the current element up to its end (child elements skipped), into `out`;
    // refused past kMaxText.
    void text(QString& out);
    QString text();

    // Refuses the content at the current position: "部件“…”第 n 行第 m 列：<reason>".
    [[noreturn]] void fail(const QString& reason) const;
    const QString& part() const { return stream_.part(); }
    const Archive& archive() const { return stream_.archive(); }

private:
    void feed();
    void check_element();
    [[noreturn]] void fail_syntax(const QString& reason) const;

    PartStream stream_;
    QXmlStreamReader xml_;
    QString root_ns_;
    bool root_seen_ = false;
    bool at_end_ = false;
    int depth_ = 0;
    qint64 pending_ = 0;  // bytes fed since the parser last finished a token
    QByteArray chunk_;
};

// The value of an XML boolean attribute ("1", "true", "on"); `fallback` when absent.
bool xml_bool(QStringView value, bool fallback);
// Decodes the _xHHHH_ escapes of spreadsheet text in place.
void decode_escapes(QString& text);
// A part name resolved against the folder of `source` ("xl/workbook.xml" + "worksheets/s1.xml"), '..' handled.
QString resolve_target(const QString& source, QStringView target);

}  // namespace tamsel::xlsx::detail
