#pragma once

// Internal to the reader: the zip container with its resource caps, and a pull XML reader fed part by part from
// the compressed stream, so no part is ever inflated whole unless it is small.

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>

#include <memory>

struct zip;
struct zip_file;

namespace tamsel::xlsx::detail {

// Caps on what one workbook may make us do. A part over its cap, or one that inflates more than kMaxRatio times
// (once past kRatioFloor bytes), is refused instead of inflated.
inline constexpr qint64 kMaxSheetPart = 2LL << 30;      // one worksheet's XML
inline constexpr qint64 kMaxStringsPart = 512LL << 20;  // the shared strings
inline constexpr qint64 kMaxOtherPart = 64LL << 20;     // workbook, relationships, styles, theme
inline constexpr qint64 kMaxRatio = 200;
inline constexpr qint64 kRatioFloor = 16LL << 20;
inline constexpr qint64 kMaxEntries = 100000;  // zip entries
inline constexpr qint64 kMaxSharedStrings = 4000000;
inline constexpr qint64 kMaxSheetCells = 50000000;  // cells of one worksheet
inline constexpr qint64 kMaxLayoutCells = 5000000;  // cells whose style a sheet layout keeps
inline constexpr int kMaxStyleRecords = 100000;     // fonts, fills, borders, formats and cell formats each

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

    // The entry index of a part name (leading '/' allowed; case-insensitive as package part names are), or -1.
    qint64 locate(const QString& part) const;

private:
    Archive(const QString& name, QByteArray data);
    friend class PartStream;

    QString name_;
    QByteArray data_;  // in-memory packages: the bytes libzip reads from
    zip* zip_ = nullptr;
};

// The inflated bytes of one part, read in chunks, never more than the cap.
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
    std::shared_ptr<const Archive> archive_;
    QString part_;
    zip_file* file_ = nullptr;
    qint64 cap_ = 0;
    qint64 declared_ = 0;
    qint64 total_ = 0;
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
    // The character data directly inside the current element up to its end (child elements skipped), into `out`.
    void text(QString& out);
    QString text();

    // Refuses the content at the current position: "部件“…”第 n 行第 m 列：<reason>".
    [[noreturn]] void fail(const QString& reason) const;
    const QString& part() const { return stream_.part(); }
    const Archive& archive() const { return stream_.archive(); }

private:
    void feed();
    [[noreturn]] void fail_syntax(const QString& reason) const;

    PartStream stream_;
    QXmlStreamReader xml_;
    QString root_ns_;
    bool root_seen_ = false;
    bool at_end_ = false;
    QByteArray chunk_;
};

// The value of an XML boolean attribute ("1", "true", "on"); `fallback` when absent.
bool xml_bool(QStringView value, bool fallback);
// Decodes the _xHHHH_ escapes of spreadsheet text in place.
void decode_escapes(QString& text);
// A part name resolved against the folder of `source` ("xl/workbook.xml" + "worksheets/s1.xml"), '..' handled.
QString resolve_target(const QString& source, QStringView target);

}  // namespace tamsel::xlsx::detail
