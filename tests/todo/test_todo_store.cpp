// The to-do store: its file and schema (also over an older file), what a to-do may hold, the order of the list,
// completing, moving, removing and counting, and its failures.

#include "todo_fixture.h"

#include "core/error.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

using namespace Qt::StringLiterals;
using tamsel::TodoRecord;
using tamsel::TodoStore;
using todo_test::Fixture;

namespace {

// Column names in table order, read on a connection of the test's own.
QStringList column_names(const QString& path)
{
    return tamsel::sqlite::with_connection(path, [](tamsel::sqlite::Connection& c) {
        QStringList names;
        auto rows = c.prepare(u"PRAGMA table_info(todos)");
        while (rows.step()) names << rows.text(u"name");
        return names;
    });
}

// Objects the store created itself (SQLite's own index for the primary key has no SQL).
QStringList schema_objects(const QString& path)
{
    return tamsel::sqlite::with_connection(path, [](tamsel::sqlite::Connection& c) {
        QStringList names;
        auto rows = c.prepare(u"SELECT type, name FROM sqlite_master WHERE sql IS NOT NULL ORDER BY name");
        while (rows.step()) names << rows.text(u"type") + u':' + rows.text(u"name");
        return names;
    });
}

// Titles in the order the store listed them.
QStringList titles(const std::vector<TodoRecord>& records)
{
    QStringList out;
    for (const TodoRecord& r : records) out << r.title;
    return out;
}

// QString::repeated counts UTF-16 units, so repeating an astral character 200 times gives 400
// units.
QString repeat(const QString& unit, int n)
{
    return unit.repeated(n);
}

}  // namespace

class TestTodoStore final : public QObject {
    Q_OBJECT
private slots:
    // The fixture's store has already made the file; it starts with the eight columns, one table
    // and one index, and nothing stored.
    void creates_file_folders_and_schema()
    {
        Fixture f;
        QVERIFY(QFile::exists(f.path));
        QCOMPARE(f.store->path, f.path);
        QCOMPARE(column_names(f.path), (QStringList{u"id"_s, u"title"_s, u"note"_s, u"due_date"_s, u"quadrant"_s,
                                                    u"completed"_s, u"created"_s, u"completed_at"_s}));
        QCOMPARE(schema_objects(f.path), (QStringList{u"table:todos"_s, u"index:todos_status_due"_s}));
        QCOMPARE(f.store->items(), std::vector<TodoRecord>());
        QCOMPARE(f.store->counts(), (tamsel::TodoCounts{0, 0}));

        // A second store over a current file changes nothing and sees what the first wrote.
        const QString id = f.store->add(u"写周报"_s);
        // A second store over the same file adds no column and lists the record the first one
        // wrote.
        TodoStore again(f.path);
        QCOMPARE(column_names(f.path).size(), 8);
        QCOMPARE(again.items().size(), size_t(1));
        QCOMPARE(again.items().front().id, id);
    }

    void upgrades_a_table_without_quadrant()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"old.sqlite3"_s);
        tamsel::sqlite::with_connection(path, [](tamsel::sqlite::Connection& c) {
            c.exec(
                u"CREATE TABLE todos (id TEXT PRIMARY KEY, title TEXT NOT NULL, note TEXT NOT NULL DEFAULT '', "
                "due_date TEXT NOT NULL DEFAULT '', completed INTEGER NOT NULL DEFAULT 0, created TEXT NOT NULL, "
                "completed_at TEXT NOT NULL DEFAULT '');"
                "INSERT INTO todos (id, title, created) VALUES ('a1', '旧事项', '2023-01-01T08:00:00');"
                "INSERT INTO todos (id, title, completed, created, completed_at) "
                "VALUES ('a2', '旧的已完成', 1, '2023-01-02T08:00:00', '2023-01-03T08:00:00');");
        });

        TodoStore store(path);
        QCOMPARE(column_names(path).last(), u"quadrant"_s);
        QCOMPARE(column_names(path).count(u"quadrant"_s), 1);
        const auto records = store.items();
        // The open a1 lists before the completed a2.
        QCOMPARE(titles(records), (QStringList{u"旧事项"_s, u"旧的已完成"_s}));
        QCOMPARE(records[0].quadrant, u"important"_s);
        QCOMPARE(records[1].quadrant, u"important"_s);
        QCOMPARE(records[1].completed_at, u"2023-01-03T08:00:00"_s);

        TodoStore twice(path);
        QCOMPARE(column_names(path).count(u"quadrant"_s), 1);
        QVERIFY(twice.set_quadrant(u"a1"_s, u"later"_s));
        QCOMPARE(twice.items().front().quadrant, u"later"_s);
        QCOMPARE(schema_objects(path), (QStringList{u"table:todos"_s, u"index:todos_status_due"_s}));
    }

    // Each row adds one to-do; an empty refusal means it must be stored, otherwise the store must
    // refuse with exactly that text.
    void add_refusals_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("due");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("quadrant");
        QTest::addColumn<QString>("refusal");  // empty: accepted

        const QString empty_title = u"待办事项不能为空"_s;
        const QString long_title = u"待办事项不能超过 200 个字符"_s;
        const QString long_note = u"备注不能超过 1000 个字符"_s;
        const QString bad_quadrant = u"请选择有效的待办象限"_s;
        const QString bad_date = u"截止日期无效，请使用 yyyy-MM-dd 格式的真实日期"_s;
        const QString ok = u"important"_s;

        QTest::newRow("empty title") << QString() << QString() << QString() << ok << empty_title;
        QTest::newRow("blank title, full-width spaces")
            << u" \u3000\t\u00a0"_s << QString() << QString() << ok << empty_title;
        QTest::newRow("200 Chinese characters") << repeat(u"字"_s, 200) << QString() << QString() << ok << QString();
        // 400 UTF-16 units but 200 characters, and accepted: lengths count characters, not units.
        QTest::newRow("200 astral characters")
            << repeat(u"\U0001F600"_s, 200) << QString() << QString() << ok << QString();
        // A full-width space, 200 letters and two spaces trim to 200, and that is accepted:
        // lengths are counted after trimming.
        QTest::newRow("200 after trimming")
            << u"\u3000"_s + repeat(u"a"_s, 200) + u"  "_s << QString() << QString() << ok << QString();
        QTest::newRow("201 characters") << repeat(u"字"_s, 201) << QString() << QString() << ok << long_title;
        QTest::newRow("note of 1000") << u"t"_s << QString() << repeat(u"注"_s, 1000) << ok << QString();
        QTest::newRow("note of 1001") << u"t"_s << QString() << repeat(u"注"_s, 1001) << ok << long_note;
        // Both title and note break a rule; the title's refusal is the one given, and likewise the
        // date's before the quadrant's below.
        QTest::newRow("empty title before long note")
            << u" "_s << QString() << repeat(u"注"_s, 1001) << ok << empty_title;
        QTest::newRow("bad date before bad quadrant") << u"t"_s << u"2024-13-01"_s << QString() << u"x"_s << bad_date;
        QTest::newRow("30 February") << u"t"_s << u"2024-02-30"_s << QString() << ok << bad_date;
        QTest::newRow("29 February of a leap year") << u"t"_s << u"2024-02-29"_s << QString() << ok << QString();
        QTest::newRow("date without hyphens") << u"t"_s << u"20240510"_s << QString() << ok << bad_date;
        // Spaces around a date, full-width included, are trimmed before it is checked.
        QTest::newRow("date with spaces around") << u"t"_s << u" 2024-05-10\u3000"_s << QString() << ok << QString();
        // Quadrant keys must match exactly: no trimming, no change of case, and empty is refused.
        QTest::newRow("quadrant with a space") << u"t"_s << QString() << QString() << u" important"_s << bad_quadrant;
        QTest::newRow("quadrant in upper case") << u"t"_s << QString() << QString() << u"Important"_s << bad_quadrant;
        QTest::newRow("empty quadrant") << u"t"_s << QString() << QString() << QString() << bad_quadrant;
        QTest::newRow("every key: later") << u"t"_s << QString() << QString() << u"later"_s << QString();
    }

    void add_refusals()
    {
        QFETCH(QString, title);
        QFETCH(QString, due);
        QFETCH(QString, note);
        QFETCH(QString, quadrant);
        QFETCH(QString, refusal);
        Fixture f;
        // Accepted rows store exactly one to-do.
        if (refusal.isEmpty()) {
            f.store->add(title, due, note, quadrant);
            QCOMPARE(f.store->items().size(), size_t(1));
            return;
        }
        try {
            f.store->add(title, due, note, quadrant);
            // QFAIL returns rather than throws, so the catch below does not take it.
            QFAIL("accepted");
        } catch (const tamsel::ValueError& e) {
            QCOMPARE(e.message(), refusal);
        }
        // A refused add stores nothing.
        QVERIFY(f.store->items().empty());
    }

    // Title, due date and note are stored trimmed; the id is 32 lowercase hex digits; the creation
    // time is the clock's at the add.
    void add_stores_trimmed_values_and_defaults()
    {
        Fixture f;
        const QString id = f.store->add(u"  交材料\u3000"_s, u" 2024-05-12 "_s, u"\t带上表格 "_s, u"urgent"_s);
        QVERIFY(QRegularExpression(u"^[0-9a-f]{32}$"_s).match(id).hasMatch());
        *f.time.at = QDateTime(QDate(2024, 5, 10), QTime(10, 30, 15));
        const QString plain = f.store->add(u"只有标题"_s);
        QVERIFY(plain != id);

        const auto records = f.store->items();
        QCOMPARE(records.size(), size_t(2));
        const TodoRecord expected_dated{
            id, u"交材料"_s, u"带上表格"_s, u"2024-05-12"_s, u"urgent"_s, 0, u"2024-05-10T09:00:00"_s, QString()};
        const TodoRecord expected_plain{
            plain, u"只有标题"_s, QString(), QString(), u"important"_s, 0, u"2024-05-10T10:30:15"_s, QString()};
        // The dated to-do lists before the undated one whatever the order they were added in.
        QCOMPARE(records[0], expected_dated);
        QCOMPARE(records[1], expected_plain);
    }

    // Open to-dos list by due date, the newer of a shared date first, with undated ones after,
    // newest first; completed ones follow by due date with undated last.
    void items_order_and_status_filter()
    {
        Fixture f;
        *f.time.step = 1;  // every add one second later than the one before
        auto add = [&](const QString& title, const QString& due) { return f.store->add(title, due); };
        add(u"无期限-旧"_s, QString());
        const QString done_late = add(u"完成-晚"_s, u"2024-06-01"_s);
        add(u"五月十五"_s, u"2024-05-15"_s);
        add(u"五月十二-旧"_s, u"2024-05-12"_s);
        const QString done_undated = add(u"完成-无期限"_s, QString());
        add(u"五月十二-新"_s, u"2024-05-12"_s);
        const QString done_early = add(u"完成-早"_s, u"2024-01-01"_s);
        add(u"无期限-新"_s, QString());
        f.store->set_completed(done_late, true);
        f.store->set_completed(done_undated, true);
        f.store->set_completed(done_early, true);

        const QStringList open{u"五月十二-新"_s, u"五月十二-旧"_s, u"五月十五"_s, u"无期限-新"_s, u"无期限-旧"_s};
        const QStringList done{u"完成-早"_s, u"完成-晚"_s, u"完成-无期限"_s};
        QCOMPARE(titles(f.store->items(u"pending"_s)), open);
        QCOMPARE(titles(f.store->items(u"completed"_s)), done);
        QCOMPARE(titles(f.store->items()), open + done);
        // Any status but exactly pending or completed lists everything, open then completed.
        for (const QString& other : {u"Pending"_s, u"all"_s, u"done"_s, u" pending"_s, QString()})
            QCOMPARE(titles(f.store->items(other)), open + done);
        QCOMPARE(f.store->counts(), (tamsel::TodoCounts{5, 3}));
    }

    // When creation times tie, the later add still lists first.
    void same_second_adds_list_newest_first()
    {
        Fixture f;  // the clock stands still: all three share one creation time
        f.store->add(u"一"_s);
        f.store->add(u"二"_s);
        f.store->add(u"三"_s);
        QCOMPARE(titles(f.store->items()), (QStringList{u"三"_s, u"二"_s, u"一"_s}));
    }

    // Completing stamps completed_at from the clock, completing again stamps it anew, and
    // reopening clears it.
    void completing_and_reopening()
    {
        Fixture f;
        const QString id = f.store->add(u"打印"_s);
        *f.time.at = QDateTime(QDate(2024, 5, 11), QTime(8, 0, 1));
        QVERIFY(f.store->set_completed(id, true));
        TodoRecord r = f.store->items().front();
        QCOMPARE(r.completed, 1);
        QCOMPARE(r.completed_at, u"2024-05-11T08:00:01"_s);

        *f.time.at = QDateTime(QDate(2024, 5, 12), QTime(7, 0));
        QVERIFY(f.store->set_completed(id, true));  // done again: a new time
        QCOMPARE(f.store->items().front().completed_at, u"2024-05-12T07:00:00"_s);

        QVERIFY(f.store->set_completed(id, false));
        r = f.store->items().front();
        QCOMPARE(r.completed, 0);
        QCOMPARE(r.completed_at, QString());
        QCOMPARE(f.store->counts(), (tamsel::TodoCounts{1, 0}));
    }

    // Unknown ids return false and change nothing.
    void unknown_ids_change_nothing()
    {
        Fixture f;
        f.store->add(u"留着"_s, {}, {}, u"later"_s);
        const auto before = f.store->items();
        QVERIFY(!f.store->set_completed(u"0123456789abcdef0123456789abcdef"_s, true));
        QVERIFY(!f.store->set_quadrant(u"nope"_s, u"urgent"_s));
        QVERIFY(!f.store->remove(u"nope"_s));
        QCOMPARE(f.store->items(), before);
        // An invalid key is refused even for an unknown id, so the key is checked before the id is
        // looked up.
        QVERIFY_THROWS_EXCEPTION(tamsel::ValueError, f.store->set_quadrant(u"nope"_s, u"URGENT"_s));
    }

    // set_quadrant is true whenever the id is found, even if the quadrant is unchanged; a refused
    // key leaves the old one; a second remove finds nothing.
    void moving_and_removing()
    {
        Fixture f;
        const QString id = f.store->add(u"整理"_s);
        QVERIFY(f.store->set_quadrant(id, u"urgent_important"_s));
        QCOMPARE(f.store->items().front().quadrant, u"urgent_important"_s);
        QVERIFY(f.store->set_quadrant(id, u"urgent_important"_s));  // already there: still found
        try {
            f.store->set_quadrant(id, u"later "_s);
            QFAIL("accepted");
        } catch (const tamsel::ValueError& e) {
            QCOMPARE(e.message(), u"请选择有效的待办象限"_s);
        }
        QCOMPARE(f.store->items().front().quadrant, u"urgent_important"_s);

        QVERIFY(f.store->remove(id));
        QVERIFY(!f.store->remove(id));
        QVERIFY(f.store->items().empty());
    }

    // With the path turned into a folder, any call that reaches the file fails with DatabaseError,
    // while bad arguments still give ValueError, so they are checked first.
    void refusals_come_before_the_file_is_opened()
    {
        Fixture f;
        // Any connection to the path would fail now: it is a folder.
        QVERIFY(QFile::remove(f.path));
        QVERIFY(QDir().mkpath(f.path));
        QVERIFY_THROWS_EXCEPTION(tamsel::DatabaseError, f.store->items());
        QVERIFY_THROWS_EXCEPTION(tamsel::ValueError, f.store->set_quadrant(u"x"_s, u"nowhere"_s));
        QVERIFY_THROWS_EXCEPTION(tamsel::ValueError, f.store->add(u" "_s));
    }

    void failures()
    {
        QTemporaryDir dir;
        // Not a database.
        const QString junk = dir.filePath(u"junk.sqlite3"_s);
        QFile file(junk);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'x'));
        file.close();
        // A file of 4096 'x' bytes is not a database, so construction fails.
        QVERIFY_THROWS_EXCEPTION(tamsel::DatabaseError, TodoStore{junk});

        // A file where the folder should be.
        const QString blocker = dir.filePath(u"blocker"_s);
        QFile block(blocker);
        QVERIFY(block.open(QIODevice::WriteOnly));
        block.close();
        // The store cannot make the folders it needs under a plain file, so construction fails
        // with FileError.
        QVERIFY_THROWS_EXCEPTION(tamsel::FileError, TodoStore{blocker + u"/sub/todo.sqlite3"_s});

        // A table gone under a running store: each call fails on its own and the next starts afresh.
        Fixture f;
        // Dropped under the running store: each call fails with DatabaseError on its own.
        f.sql(u"DROP TABLE todos"_s);
        QVERIFY_THROWS_EXCEPTION(tamsel::DatabaseError, f.store->add(u"写不进去"_s));
        QVERIFY_THROWS_EXCEPTION(tamsel::DatabaseError, f.store->counts());
        // A new store over the path makes the table again, and the old store then lists from it,
        // so it holds no state from its failed calls.
        TodoStore repaired(f.path);
        QVERIFY(f.store->items().empty());
    }
};

// No widgets here, so no QApplication is needed.
QTEST_GUILESS_MAIN(TestTodoStore)
#include "test_todo_store.moc"
