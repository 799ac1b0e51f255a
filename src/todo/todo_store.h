#pragma once

// The personal to-do list in one SQLite file. The store owns every rule on what a to-do may hold; the page and the
// board read and change to-dos only through it. It keeps no connection between calls.

#include "core/clock.h"
#include "core/sqlite.h"

#include <QString>
#include <QStringView>

#include <array>
#include <utility>
#include <vector>

namespace tamsel {

struct Quadrant {
    QStringView key;
    QStringView label;
};

// The four quadrants in the order the page lists them.
inline constexpr std::array<Quadrant, 4> QUADRANTS{{
    {u"urgent_important", u"紧急且重要"},
    {u"important", u"重要不紧急"},
    {u"urgent", u"紧急不重要"},
    {u"later", u"不紧急不重要"},
}};

// Where a to-do goes when nobody says otherwise (also what older files' rows get).
inline constexpr QStringView DEFAULT_QUADRANT = u"important";

inline constexpr QStringView TODO_FILE_NAME = u"待办事项.sqlite3";

// Exactly one of the four keys: same case, no surrounding spaces.
bool is_quadrant(QStringView key);
// The key's label; "" for anything that is not a key.
QString quadrant_label(QStringView key);

// One row of `todos`.
struct TodoRecord {
    QString id;            // 32 lower-case hex digits
    QString title;         // trimmed, 1..200 code points
    QString note;          // trimmed, at most 1000 code points
    QString due_date;      // trimmed, "" or yyyy-MM-dd
    QString quadrant;      // a key of QUADRANTS (older or edited files may hold anything)
    int completed = 0;     // 0 open, 1 done
    QString created;       // yyyy-MM-ddTHH:mm:ss, local
    QString completed_at;  // same form; "" while open

    bool is_completed() const { return completed != 0; }
    bool operator==(const TodoRecord&) const = default;
};

struct TodoCounts {
    qint64 pending = 0;
    qint64 completed = 0;
    bool operator==(const TodoCounts&) const = default;
};

class TodoStore final {
public:
    // Creates the folder above `path` (FileError), the table and its index, and adds the column `quadrant` to an
    // older table (DatabaseError). Safe to run again over a file it has already prepared. A change made but not
    // confirmed on disk stops nothing: see `unconfirmed`.
    explicit TodoStore(const QString& path, Clock now = system_now);

    // Runs body(sqlite::Connection&) on a fresh connection as one transaction; see sqlite::with_connection.
    template <typename F>
    auto connect(F&& body) const
    {
        return sqlite::with_connection(path, std::forward<F>(body));
    }

    // Adds an open to-do and returns its id. Refusals (ValueError, checked in this order): "待办事项不能为空",
    // "待办事项不能超过 200 个字符", "备注不能超过 1000 个字符", the due-date refusal, "请选择有效的待办象限".
    // Title, note and due date are trimmed; the quadrant is not.
    QString add(const QString& title, const QString& due_date = {}, const QString& note = {},
                const QString& quadrant = DEFAULT_QUADRANT.toString()) const;

    // "pending": open ones; "completed": done ones; anything else: all. Open first, then those with a due date
    // (earliest first) before those without, then newest created first.
    std::vector<TodoRecord> items(const QString& status = QStringLiteral("all")) const;

    // Marks done (completed_at = now) or open again (completed_at = ""). False when there is no such id.
    bool set_completed(const QString& identity, bool completed) const;

    // ValueError "请选择有效的待办象限" for a key that is not one of the four, before the file is opened.
    // False when there is no such id.
    bool set_quadrant(const QString& identity, const QString& quadrant) const;

    // Removes the to-do for good; false when there was none.
    bool remove(const QString& identity) const;

    // (open, done) over the whole table.
    TodoCounts counts() const;

    QString path;  // as given
    // The not-lasting text when preparing the file made a change it could not confirm on disk (the store is ready
    // all the same); empty otherwise.
    QString unconfirmed;

private:
    Clock now_;
};

}  // namespace tamsel
