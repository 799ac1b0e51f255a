#pragma once

// Internal to the archive units: PhotoRecords from the rows of a `photos` query.

#include "core/archive.h"
#include "core/sqlite.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>

#include <QStringList>

#include <array>
#include <vector>

namespace tamsel {

PhotoRecord read_record(const sqlite::Statement& row);

// Where a record stands in the search order (newest day first, then latest creation), from the stored bytes: the
// first 16 bytes of the day and 24 of the creation time packed big-endian compare as SQLite compares the texts (a
// YYYY-MM-DD day and a YYYY-MM-DDTHH:MM:SS time fit whole); longer texts equal that far are compared whole.
struct OrderKey {
    std::array<quint64, 5> words{};  // day: 0-1, created: 2-4
    quint32 day_size = 0;
    quint32 created_size = 0;
};
OrderKey order_key(QByteArrayView day, QByteArrayView created);

// Reads many rows of one query: the column positions are looked up once, and the texts that repeat across rows
// (day, category, kind, subject, note, details, the folder part of the path) are converted once per distinct
// value and shared by the records. Same values as read_record.
class RecordReader final {
public:
    // `whole` false leaves digest, created and subject empty. `expected` rows are made room for (capped).
    RecordReader(const sqlite::Statement& rows, bool whole = true, qint64 expected = 0);
    // Adds the statement's current row.
    void read();
    // The records read, in the search order; equal ones keep the order in which they were read.
    std::vector<PhotoRecord> newest_first();

private:
    QString path(QByteArrayView utf8);
    QString created(QByteArrayView utf8);

    const sqlite::Statement& rows_;
    std::vector<PhotoRecord> records_;
    std::vector<OrderKey> keys_;
    bool whole_ = true;
    std::array<int, 11> at_{};  // positions, in PhotoRecord::COLUMNS order
    sqlite::TextCache day_, category_, kind_, subject_, note_, details_, folder_;
    QStringDecoder decoder_;
    // Sorted by day and time, equal creation times are neighbours.
    QByteArray created_key_;
    QString created_;
};

// The categories of the rows of `rows` (a query of category, day and created), each once, in the order in which
// sort_newest_first would list their records.
QStringList categories_newest_first(sqlite::Statement& rows);

}  // namespace tamsel
