/*
 * Keeps competition score records in one SQLite table. The constructor creates the table and its
 * indexes through sqlite::prepare_store. Every later call opens its own connection through
 * connect, so the object holds only the path, the clock and the unconfirmed text. add validates
 * and normalizes its input before touching the file, then writes one row with a fresh UUID and
 * creation time. The readers map rows through read_record. Days and creation times are stored as
 * ISO text, so ordering and month ranges are plain text comparisons.
 */
#include "scoring/score_store.h"

#include "core/error.h"
#include "core/files.h"
#include "core/text.h"

#include <QFileInfo>
#include <QUuid>

#include <charconv>
#include <cmath>
#include <system_error>

using namespace Qt::StringLiterals;

namespace tamsel {

// The twelve columns in table order, the same as kSelect and read_record.
const std::array<QStringView, 12> ScoreRecord::COLUMNS{u"id",        u"archive_id", u"day",        u"week",
                                                       u"source",    u"location",   u"class_code", u"item",
                                                       u"direction", u"points",     u"note",       u"created"};

namespace {

// The shared column list; each reader appends its own WHERE and ORDER BY clauses.
const QString kSelect =
    u"SELECT id, archive_id, day, week, source, location, class_code, item, direction, points, "
    "note, created FROM competition_scores"_s;

ScoreRecord read_record(const sqlite::Statement& row)
{
    ScoreRecord r;
    // Columns are read by name, so their order in kSelect does not matter here.
    r.id = row.text(u"id");
    r.archive_id = row.text(u"archive_id");
    r.day = row.text(u"day");
    r.week = row.text(u"week");
    r.source = row.text(u"source");
    r.location = row.text(u"location");
    r.class_code = row.text(u"class_code");
    r.item = row.text(u"item");
    r.direction = row.text(u"direction");
    r.points = row.value(u"points").toDouble();
    r.note = row.text(u"note");
    r.created = row.text(u"created");
    return r;
}

std::vector<ScoreRecord> read_all(sqlite::Statement& rows)
{
    std::vector<ScoreRecord> out;
    while (rows.step()) out.push_back(read_record(rows));
    return out;
}

QStringList first_column(sqlite::Statement& rows)
{
    // Reads the first result column through its name, since the statement offers text by name.
    QStringList out;
    while (rows.step()) out.append(rows.text(rows.column_name(0)));
    return out;
}

}  // namespace

ScoreStore::ScoreStore(const QString& file, Clock now) : path(file), now_(std::move(now))
{
    // Keeps the text prepare_store returns for a change it could not confirm on disk. The store is
    // usable either way.
    unconfirmed = sqlite::prepare_store(path, [](sqlite::Connection& c) {
        c.exec(
            u"CREATE TABLE IF NOT EXISTS competition_scores ("
            "id TEXT PRIMARY KEY, "
            "archive_id TEXT NOT NULL DEFAULT '', "
            "day TEXT NOT NULL, "
            "week TEXT NOT NULL, "
            "source TEXT NOT NULL DEFAULT '', "
            "location TEXT NOT NULL DEFAULT '', "
            "class_code TEXT NOT NULL, "
            "item TEXT NOT NULL, "
            "direction TEXT NOT NULL CHECK(direction IN ('加分','扣分')), "
            "points REAL NOT NULL CHECK(points > 0), "
            "note TEXT NOT NULL DEFAULT '', "
            "created TEXT NOT NULL);"
            "CREATE INDEX IF NOT EXISTS scores_week ON competition_scores(week);"
            "CREATE INDEX IF NOT EXISTS scores_class ON competition_scores(class_code);"
            "CREATE INDEX IF NOT EXISTS scores_archive ON competition_scores(archive_id);");
    });
}

QString ScoreStore::add(const ScoreInput& in) const
{
    // Only the form the page passes: the day is stored as given and compared as text, so other ISO forms would
    // neither sort nor fall into month ranges.
    if (!is_iso_day(in.day)) throw ValueError(u"日期无效，应为 YYYY-MM-DD 格式的真实日期："_s + in.day);
    const QString week = strip_ws(in.week);
    const QString item = strip_ws(in.item);
    // Class codes are upper-cased, so " 3a " and "3A" count as the same class.
    const QString class_code = strip_ws(in.class_code).toUpper();
    if (week.isEmpty() || class_code.isEmpty() || item.isEmpty()) throw ValueError(u"周次、班级和计分项目不能为空"_s);
    if (in.direction != u"加分" && in.direction != u"扣分") throw ValueError(u"请选择加分或扣分"_s);
    // Written so that NaN fails too.
    if (!(in.points > 0 && in.points <= 1000)) throw ValueError(u"分值必须大于 0 且不超过 1000"_s);

    // Id128 gives 32 hex digits without braces or dashes.
    const QString id = QUuid::createUuid().toString(QUuid::Id128);
    const QString created = iso_seconds(now_());
    connect([&](sqlite::Connection& c) {
        c.prepare(
             u"INSERT INTO competition_scores (id, archive_id, day, week, source, location, class_code, item, "
             "direction, points, note, created) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
            .bind(1, id)
            .bind(2, in.archive_id)
            .bind(3, in.day)
            .bind(4, week)
            .bind(5, strip_ws(in.source))
            .bind(6, strip_ws(in.location))
            .bind(7, class_code)
            .bind(8, item)
            .bind(9, in.direction)
            .bind(10, round_points(in.points))
            .bind(11, strip_ws(in.note))
            .bind(12, created)
            .step();
    });
    return id;
}

std::vector<ScoreRecord> ScoreStore::records(const QString& week) const
{
    const QString label = strip_ws(week);
    // Records of the same second: the later insert counts as newer.
    return connect([&](sqlite::Connection& c) {
        if (label.isEmpty()) {
            // The rowid tiebreak orders records of the same day and second by insertion.
            sqlite::Statement rows = c.prepare(QString(kSelect + u" ORDER BY day DESC, created DESC, rowid DESC"_s));
            return read_all(rows);
        }
        sqlite::Statement rows =
            c.prepare(QString(kSelect + u" WHERE week=? ORDER BY day DESC, created DESC, rowid DESC"_s));
        rows.bind(1, label);
        return read_all(rows);
    });
}

std::vector<ScoreRecord> ScoreStore::month_records(const QString& month) const
{
    const QString m = strip_ws(month);
    // Counts code points, so the shape check is "seven code points with '-' at index 4", as in
    // "2026-09". is_iso_day on "2026-09-01" then rejects, for example, "2026-13".
    const QList<uint> points = m.toUcs4();
    if (points.size() != 7 || points.at(4) != u'-') throw ValueError(u"月份格式应为 YYYY-MM，例如 2026-09"_s);
    const QString first = m + u"-01"_s;
    if (!is_iso_day(first)) throw ValueError(u"请输入有效月份，例如 2026-09"_s);
    // "2026-12" gives the range "2026-12-01" ≤ day < "2027-01-01". This works as text only because
    // days are always stored as yyyy-MM-dd.
    const QString next = _next_month(m) + u"-01"_s;
    return connect([&](sqlite::Connection& c) {
        sqlite::Statement rows =
            c.prepare(QString(kSelect + u" WHERE day>=? AND day<? ORDER BY day, created, rowid"_s));
        rows.bind(1, first).bind(2, next);
        return read_all(rows);
    });
}

QStringList ScoreStore::weeks() const
{
    return connect([](sqlite::Connection& c) {
        sqlite::Statement rows =
            c.prepare(u"SELECT week FROM competition_scores GROUP BY week ORDER BY max(day) DESC, max(rowid) DESC");
        return first_column(rows);
    });
}

QStringList ScoreStore::items(const QString& direction) const
{
    // Any other text returns empty without opening the file.
    if (direction != u"加分" && direction != u"扣分") return {};
    return connect([&](sqlite::Connection& c) {
        sqlite::Statement rows = c.prepare(
            u"SELECT item FROM competition_scores WHERE direction=? "
            "GROUP BY item ORDER BY max(created) DESC, max(rowid) DESC");
        rows.bind(1, direction);
        return first_column(rows);
    });
}

bool ScoreStore::remove(const QString& identity) const
{
    return connect([&](sqlite::Connection& c) {
        c.prepare(u"DELETE FROM competition_scores WHERE id=?").bind(1, identity).step();
        // Deleting an unknown id changes nothing and returns false, without throwing.
        return c.changes() == 1;
    });
}

QString _next_month(QStringView month)
{
    // Expects a valid "YYYY-MM"; month_records calls it only after is_iso_day accepted the month.
    const qsizetype dash = month.indexOf(u'-');
    int year = month.left(dash).toInt();
    int number = month.mid(dash + 1).toInt();
    if (number == 12) {
        ++year;
        number = 1;
    } else {
        ++number;
    }
    // Zero-padded, so year 999 month 3 becomes "0999-03".
    return QStringLiteral("%1-%2").arg(year, 4, 10, QLatin1Char('0')).arg(number, 2, 10, QLatin1Char('0'));
}

double round_points(double points)
{
    // NaN and infinities come back unchanged.
    if (!std::isfinite(points)) return points;
    // Fixed notation with a precision rounds the exact binary value, ties to even; reading it back gives the
    // nearest double.
    char buf[400];
    // 400 bytes hold any finite double in fixed notation (up to 309 integer digits, sign, point, 4
    // decimals). On failure the value is returned unrounded.
    const auto written = std::to_chars(buf, buf + sizeof buf, points, std::chars_format::fixed, 4);
    if (written.ec != std::errc()) return points;
    double out = 0;
    std::from_chars(buf, written.ptr, out);
    return out;
}

QString format_points(double value)
{
    char buf[64];
    // General notation with 6 significant digits: 123.4567 → "123.457", 1000000 → "1e+06".
    // QString::number is the fallback if the buffer ever falls short.
    const auto written = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 6);
    if (written.ec != std::errc()) return QString::number(value);
    return QString::fromLatin1(buf, written.ptr - buf);
}

}  // namespace tamsel
