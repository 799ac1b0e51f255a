#pragma once

// Hostile workbooks, written byte by byte so that the container can lie: shared or overlapping data, sizes the
// directory overstates, headers that disagree. Repeated content is deflated once per block and the compressed
// blocks repeated, so a fixture that inflates to gigabytes is written in milliseconds.
// Used by the reader's tests (small sizes, just past each cap) and by the xlsx_hostile benchmark (full sizes).

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace tamsel::xlsx::test {

// A raw deflate stream with the size and checksum of what it inflates to.
struct Deflated {
    QByteArray data;
    quint32 crc = 0;
    qint64 size = 0;
};

// `head`, `block` repeated `times` times, then `tail`, as one stream.
Deflated deflate_repeated(const QByteArray& head, const QByteArray& block, qint64 times, const QByteArray& tail);
Deflated deflate_bytes(const QByteArray& plain);
// Text that deflates about `ratio`:1 (pseudo-random words; the same bytes for the same arguments).
QByteArray text_with_ratio(qsizetype size, int ratio);

// A zip written entry by entry, whose directory can be made to say what the data is not.
class RawZip final {
public:
    // Appends a local header and the data; returns the entry's index.
    int add(const QByteArray& name, const Deflated& data);
    int add(const QByteArray& name, const QByteArray& plain) { return add(name, deflate_bytes(plain)); }
    // Garbage after the last entry's data that its headers count as compressed data.
    void pad_last(qsizetype bytes);
    // A directory record that names the data of entry `index` again, under another name.
    void alias(const QByteArray& name, int index);
    // What the directory (only) says of entry `index`.
    void claim_compressed(int index, qint64 compressed);
    void claim_local_size(int index, qint64 size);  // what the local header (only) says
    void claim_entries(quint16 count);              // the end record's entry count
    // Writes the file; false when it cannot.
    bool write(const QString& path) const;

private:
    struct Record {
        QByteArray name;
        qint64 offset = 0;
        qint64 compressed = 0;
        qint64 size = 0;
        quint32 crc = 0;
    };
    QByteArray bytes_;
    std::vector<Record> records_;
    int claimed_entries_ = -1;
};

// The named hostile cases, in the order the benchmark runs them. All are refused except "rows jump", which must
// simply read within the budget.
QStringList hostile_cases();
// Writes case `name` to `path`; `full` gives the sizes of the report, otherwise the smallest that still trips the
// cap the case is about. False for an unknown name or a write failure.
bool write_hostile(const QString& name, const QString& path, bool full);

}  // namespace tamsel::xlsx::test
