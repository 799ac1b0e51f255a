/*
 * Keeps to-dos in one SQLite table and enforces what a row may hold before any SQL runs. The
 * constructor creates or upgrades the table once. Each later call opens a fresh transaction
 * through connect, which forwards the stored path to sqlite::with_connection. Write calls report
 * whether a row with the given id was touched, using the connection's change count. The free
 * functions is_quadrant and quadrant_label look keys up in QUADRANTS by exact match.
 */
#include "todo/todo_store.h"

#include "core/error.h"
#include "core/files.h"
#include "core/text.h"

#include <QFileInfo>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace tamsel {

namespace {

// These limits are in code points as counted by cp_length, not in UTF-16 units.
constexpr qsizetype kMaxTitle = 200;
constexpr qsizetype kMaxNote = 1000;

const QString kQuadrantRefusal = u"请选择有效的待办象限"_s;

// Any nonzero stored completed value is folded to 1, so is_completed and record equality only ever
// see 0 or 1.
TodoRecord read_record(const sqlite::Statement& row)
{
    TodoRecord r;
    r.id = row.text(u"id");
    r.title = row.text(u"title");
    r.note = row.text(u"note");
    r.due_date = row.text(u"due_date");
    r.quadrant = row.text(u"quadrant");
    r.completed = row.integer(u"completed") != 0 ? 1 : 0;
    r.created = row.text(u"created");
    r.completed_at = row.text(u"completed_at");
    return r;
}

}  // namespace

bool is_quadrant(QStringView key)
{
    for (const Quadrant& q : QUADRANTS) {
        if (q.key == key) return true;
    }
    return false;
}

QString quadrant_label(QStringView key)
{
    for (const Quadrant& q : QUADRANTS) {
        if (q.key == key) return q.label.toString();
    }
    return {};
}

TodoStore::TodoStore(const QString& file, Clock now) : path(file), now_(std::move(now))
{
    // prepare_store runs this schema callback against the file; the text it returns is kept in
    // unconfirmed.
    unconfirmed = sqlite::prepare_store(path, [](sqlite::Connection& c) {
        // IF NOT EXISTS makes this a no-op on a file that is already prepared, so the constructor
        // can run over it again.
        c.exec(
            u"CREATE TABLE IF NOT EXISTS todos ("
            "id TEXT PRIMARY KEY, "
            "title TEXT NOT NULL, "
            "note TEXT NOT NULL DEFAULT '', "
            "due_date TEXT NOT NULL DEFAULT '', "
            "quadrant TEXT NOT NULL DEFAULT 'important', "
            "completed INTEGER NOT NULL DEFAULT 0, "
            "created TEXT NOT NULL, "
            "completed_at TEXT NOT NULL DEFAULT '')");
        bool has_quadrant = false;
        // CREATE TABLE IF NOT EXISTS leaves an older table without the quadrant column untouched,
        // so the column list is checked here.
        sqlite::Statement columns = c.prepare(u"PRAGMA table_info(todos)");
        while (columns.step()) {
            if (columns.text(u"name") == u"quadrant") has_quadrant = true;
        }
        // The default fills every existing row with 'important', the same key as DEFAULT_QUADRANT.
        if (!has_quadrant) c.exec(u"ALTER TABLE todos ADD COLUMN quadrant TEXT NOT NULL DEFAULT 'important'");
        // The index leads with completed and due_date, the columns used by the status filters and
        // the first sort keys.
        c.exec(u"CREATE INDEX IF NOT EXISTS todos_status_due ON todos(completed, due_date)");
    });
}

QString TodoStore::add(const QString& title, const QString& due_date, const QString& note,
                       const QString& quadrant) const
{
    // Every check runs on trimmed text before any connection is opened, so a refusal never touches
    // the file.
    const QString clean_title = strip_ws(title);
    const QString clean_note = strip_ws(note);
    const QString clean_due = strip_ws(due_date);
    if (clean_title.isEmpty()) throw ValueError(u"待办事项不能为空"_s);
    if (cp_length(clean_title) > kMaxTitle) throw ValueError(u"待办事项不能超过 200 个字符"_s);
    if (cp_length(clean_note) > kMaxNote) throw ValueError(u"备注不能超过 1000 个字符"_s);
    // Only the form the views pass: the date is stored as given and sorted as text, so other ISO forms would
    // sort wrongly.
    if (!clean_due.isEmpty() && !is_iso_day(clean_due))
        throw ValueError(u"截止日期无效，请使用 yyyy-MM-dd 格式的真实日期"_s);
    // The quadrant is checked untrimmed and last, so a blank title is reported before a bad key.
    if (!is_quadrant(quadrant)) throw ValueError(kQuadrantRefusal);

    // Id128 yields 32 hex digits with no braces or dashes.
    const QString id = QUuid::createUuid().toString(QUuid::Id128);
    // The timestamp has one-second resolution, so two adds in the same second share created; items
    // breaks such ties by rowid.
    const QString created = iso_seconds(now_());
    connect([&](sqlite::Connection& c) {
        c.prepare(
             u"INSERT INTO todos (id, title, note, due_date, quadrant, completed, created, completed_at) "
             "VALUES (?, ?, ?, ?, ?, 0, ?, '')")
            .bind(1, id)
            .bind(2, clean_title)
            .bind(3, clean_note)
            .bind(4, clean_due)
            .bind(5, quadrant)
            .bind(6, created)
            .step();
    });
    return id;
}

std::vector<TodoRecord> TodoStore::items(const QString& status) const
{
    // An empty view adds no WHERE clause, so "all" and any unknown status list every row.
    QStringView where;
    if (status == u"pending")
        where = u" WHERE completed=0";
    else if (status == u"completed")
        where = u" WHERE completed=1";
    // Ties within one second of creation: the later insert (higher rowid) counts as newer.
    const QString sql = u"SELECT id, title, note, due_date, quadrant, completed, created, completed_at FROM todos"_s +
                        where + u" ORDER BY completed ASC, due_date = '' ASC, due_date ASC, created DESC, rowid DESC"_s;
    // In this order an open to-do due earlier comes first, then an open one due later, then an
    // open one with no date, then done ones in the same pattern. The test due_date = '' is 0 for
    // dated rows, so they sort first.
    return connect([&](sqlite::Connection& c) {
        std::vector<TodoRecord> out;
        sqlite::Statement rows = c.prepare(sql);
        while (rows.step()) out.push_back(read_record(rows));
        return out;
    });
}

bool TodoStore::set_completed(const QString& identity, bool completed) const
{
    // The stamp is taken before the connection opens, and reopening stores "" in completed_at.
    // Marking an already done to-do done again rewrites its stamp.
    const QString stamp = completed ? iso_seconds(now_()) : QString();
    return connect([&](sqlite::Connection& c) {
        c.prepare(u"UPDATE todos SET completed = ?, completed_at = ? WHERE id = ?")
            .bind(1, completed ? 1 : 0)
            .bind(2, stamp)
            .bind(3, identity)
            .step();
        // changes() is 0 only when no row has this id; an update that writes the same values still
        // counts as a change.
        return c.changes() > 0;
    });
}

bool TodoStore::set_quadrant(const QString& identity, const QString& quadrant) const
{
    // The key is checked before connect, so a bad key never opens the file.
    if (!is_quadrant(quadrant)) throw ValueError(kQuadrantRefusal);
    return connect([&](sqlite::Connection& c) {
        c.prepare(u"UPDATE todos SET quadrant = ? WHERE id = ?").bind(1, quadrant).bind(2, identity).step();
        return c.changes() > 0;
    });
}

bool TodoStore::remove(const QString& identity) const
{
    return connect([&](sqlite::Connection& c) {
        c.prepare(u"DELETE FROM todos WHERE id = ?").bind(1, identity).step();
        return c.changes() > 0;
    });
}

TodoCounts TodoStore::counts() const
{
    // An aggregate without GROUP BY yields one row even on an empty table, with both counts 0. If
    // step found no row, the step guard would keep the zeros.
    return connect([](sqlite::Connection& c) {
        sqlite::Statement row = c.prepare(
            u"SELECT count(*) FILTER (WHERE completed=0) AS pending, "
            "count(*) FILTER (WHERE completed=1) AS completed FROM todos");
        TodoCounts counts;
        if (row.step()) {
            counts.pending = row.integer(u"pending");
            counts.completed = row.integer(u"completed");
        }
        return counts;
    });
}

}  // namespace tamsel
