#pragma once

// The three-item competition's score records in one SQLite file. Records are only added and removed; a correction
// is a removal followed by a new record. The store keeps no connection between calls.

#include "core/clock.h"
#include "core/sqlite.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <utility>
#include <vector>

namespace tamsel {

inline constexpr QStringView SCORE_FILE_NAME = u"三项竞赛计分.sqlite3";

// One row of `competition_scores`, fields in table order.
struct ScoreRecord {
    QString id;          // 32 lower-case hex digits
    QString archive_id;  // id of the linked archived photo, "" when unlinked
    QString day;         // yyyy-MM-dd
    QString week;        // free label such as "第2周", trimmed
    QString source;      // data source of the linked photo, trimmed
    QString location;    // responsible area, trimmed
    QString class_code;  // trimmed, upper case
    QString item;        // trimmed
    QString direction;   // "加分" or "扣分"
    double points = 0;   // > 0, at most 1000, 4 decimals
    QString note;        // trimmed
    QString created;     // yyyy-MM-ddTHH:mm:ss, local

    static const std::array<QStringView, 12> COLUMNS;

    bool operator==(const ScoreRecord&) const = default;
};

// What `add` takes; fill it by name: store.add({.day = ..., .week = ..., ...}).
struct ScoreInput {
    QString day;
    QString week;
    QString class_code;
    QString item;
    QString direction;
    double points = 0;
    QString archive_id;
    QString source;
    QString location;
    QString note;
};

class ScoreStore final {
public:
    // Creates the folder above `path` (FileError) and the table with its three indexes (DatabaseError). An existing
    // file is used as it is. A change made but not confirmed on disk stops nothing: see `unconfirmed`.
    explicit ScoreStore(const QString& path, Clock now = system_now);

    // Runs body(sqlite::Connection&) on a fresh connection as one transaction; see sqlite::with_connection.
    template <typename F>
    auto connect(F&& body) const
    {
        return sqlite::with_connection(path, std::forward<F>(body));
    }

    // Stores one record and returns its id. Refusals (ValueError, in this order, before the file is opened): a day
    // that is not a real yyyy-MM-dd date, "周次、班级和计分项目不能为空", "请选择加分或扣分",
    // "分值必须大于 0 且不超过 1000". Points that round to 0 fail on the table's check (DatabaseError).
    QString add(const ScoreInput& input) const;

    // One week's records (exact label after trimming), or all when `week` is blank; newest day first, then newest
    // created first.
    std::vector<ScoreRecord> records(const QString& week = {}) const;

    // The records of a month "YYYY-MM" (trimmed), oldest day first. Refusals (ValueError, before the file is
    // opened): "月份格式应为 YYYY-MM，例如 2026-09", "请输入有效月份，例如 2026-09".
    std::vector<ScoreRecord> month_records(const QString& month) const;

    // Every week label once, the week with the newest day first.
    QStringList weeks() const;

    // Every item booked with `direction` once, the most recently booked first; empty (file untouched) for
    // anything but exactly "加分" or "扣分".
    QStringList items(const QString& direction) const;

    // True when exactly one record was deleted.
    bool remove(const QString& identity) const;

    QString path;  // as given
    // The not-lasting text when preparing the file made a change it could not confirm on disk (the store is ready
    // all the same); empty otherwise.
    QString unconfirmed;

private:
    Clock now_;
};

// The month after a valid "YYYY-MM": "2026-12" gives "2027-01".
QString _next_month(QStringView month);

// `points` rounded to 4 decimals from its exact binary value, ties to even (12.34567 -> 12.3457).
double round_points(double points);

// A number as C's "%g" writes it, independent of the locale: 0.5, 2, 123.457, 1e+06.
QString format_points(double value);

}  // namespace tamsel
