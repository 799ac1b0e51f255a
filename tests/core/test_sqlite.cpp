#include "core/sqlite.h"

#ifdef Q_OS_LINUX
#include "../support/unsynced.h"
#endif

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>

using namespace Qt::StringLiterals;
using namespace tamsel;
using sqlite::Connection;

namespace {

// Rows of table t as seen by a fresh connection, which sees committed data only.
qint64 committed_rows(const QString& db)
{
    Connection c(db);
    c.exec(u"PRAGMA busy_timeout = 0");
    auto s = c.prepare(u"SELECT count(*) AS n FROM t");
    s.step();
    return s.integer(u"n");
}

}  // namespace

class TestSqlite final : public QObject {
    Q_OBJECT

private slots:
    void init();
    void writes_begin_a_transaction_data();
    void writes_begin_a_transaction();
    void scope_commits();
    void scope_rolls_back_on_error();
    void failed_commit_rolls_back_and_closes();
    void statement_reused_after_commit();
    void unconfirmed_commits_finish_the_operation_data();
    void unconfirmed_commits_finish_the_operation();
    void rows_by_name();
    void texts_converted_once();
    void binding();
    void errors_carry_sqlite_text();
    void must_exist();

private:
    QTemporaryDir dir_;
    QString db_;
    int count_ = 0;
};

void TestSqlite::init()
{
    QVERIFY(dir_.isValid());
    // A fresh file per test, with a non-ASCII name as users' folders have.
    db_ = dir_.filePath(u"测试 %1.sqlite3"_s.arg(++count_));
    Connection c(db_);
    c.exec(u"CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT, score REAL, data BLOB)");
}

void TestSqlite::writes_begin_a_transaction_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("begins");
    QTest::newRow("insert") << u"INSERT INTO t(name) VALUES ('a')"_s << true;
    QTest::newRow("lower case") << u"insert into t(name) values ('a')"_s << true;
    QTest::newRow("insert or replace") << u"INSERT OR REPLACE INTO t(id, name) VALUES (1, 'a')"_s << true;
    QTest::newRow("replace") << u"REPLACE INTO t(id, name) VALUES (1, 'a')"_s << true;
    QTest::newRow("update") << u"  Update t SET name = 'b'"_s << true;
    QTest::newRow("delete") << u"\n\tDELETE FROM t"_s << true;
    QTest::newRow("after comments") << u"-- note\n/* block */ INSERT INTO t(name) VALUES ('a')"_s << true;
    QTest::newRow("select") << u"SELECT * FROM t"_s << false;
    QTest::newRow("pragma") << u"PRAGMA table_info(t)"_s << false;
    QTest::newRow("create") << u"CREATE TABLE IF NOT EXISTS u(x)"_s << false;
    QTest::newRow("alter") << u"ALTER TABLE t ADD COLUMN extra TEXT NOT NULL DEFAULT '{}'"_s << false;
    QTest::newRow("index") << u"CREATE INDEX IF NOT EXISTS t_name ON t(name)"_s << false;
}

void TestSqlite::writes_begin_a_transaction()
{
    QFETCH(QString, sql);
    QFETCH(bool, begins);
    {
        Connection c(db_);
        auto s = c.prepare(sql);
        QVERIFY(!c.in_transaction());  // preparing alone begins nothing
        while (s.step()) {
        }
        QCOMPARE(c.in_transaction(), begins);
    }
    // Schema statements took effect at once, writes were rolled back with the scope.
    QCOMPARE(committed_rows(db_), 0);

    // exec() follows the same rule (on a second file, so that schema changes can run again).
    const QString other = db_ + u"-exec"_s;
    Connection d(other);
    d.exec(u"CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT, score REAL, data BLOB)");
    d.exec(sql);
    QCOMPARE(d.in_transaction(), begins);
}

void TestSqlite::scope_commits()
{
    qint64 seen_inside = -1;
    const qint64 id = sqlite::with_connection(db_, [&](Connection& c) {
        c.prepare(u"INSERT INTO t(name) VALUES (?)").bind(1, u"甲"_s).step();
        c.prepare(u"INSERT INTO t(name) VALUES (?)").bind(1, u"乙"_s).step();
        seen_inside = committed_rows(db_);  // another connection does not see the rows yet
        return c.last_insert_rowid();
    });
    QCOMPARE(seen_inside, 0);
    QCOMPARE(id, 2);
    QCOMPARE(committed_rows(db_), 2);
}

void TestSqlite::scope_rolls_back_on_error()
{
    bool thrown = false;
    try {
        sqlite::with_connection(db_, [](Connection& c) {
            c.exec(u"CREATE TABLE made_in_scope(x)");  // schema takes effect at once
            c.prepare(u"INSERT INTO t(name) VALUES ('a')").step();
            throw std::runtime_error("stop");
        });
    } catch (const std::runtime_error&) {
        thrown = true;
    }
    QVERIFY(thrown);
    QCOMPARE(committed_rows(db_), 0);
    Connection c(db_);
    auto s = c.prepare(u"SELECT count(*) AS n FROM sqlite_master WHERE name = 'made_in_scope'");
    s.step();
    QCOMPARE(s.integer(u"n"), 1);

    // A database error inside the scope reaches the caller as DatabaseError and rolls back the same way.
    QVERIFY_THROWS_EXCEPTION(DatabaseError, sqlite::with_connection(db_, [](Connection& c) {
                                 c.prepare(u"INSERT INTO t(id, name) VALUES (1, 'a')").step();
                                 c.prepare(u"INSERT INTO t(id, name) VALUES (1, 'b')").step();
                             }));
    QCOMPARE(committed_rows(db_), 0);
}

void TestSqlite::failed_commit_rolls_back_and_closes()
{
    {
        Connection c(db_);
        c.exec(
            u"CREATE TABLE parent(id INTEGER PRIMARY KEY);"
            u"CREATE TABLE child(pid INTEGER REFERENCES parent(id) DEFERRABLE INITIALLY DEFERRED)");
    }
    QString message;
    try {
        sqlite::with_connection(db_, [](Connection& c) {
            c.exec(u"PRAGMA foreign_keys = ON");
            c.prepare(u"INSERT INTO t(name) VALUES ('a')").step();
            c.prepare(u"INSERT INTO child(pid) VALUES (42)").step();  // checked only at COMMIT
        });
    } catch (const DatabaseError& e) {
        message = e.message();
    }
    QCOMPARE(message, u"FOREIGN KEY constraint failed"_s);
    // Nothing was kept, and no lock was left behind: a writer without any wait succeeds.
    QCOMPARE(committed_rows(db_), 0);
    Connection c(db_);
    c.exec(u"PRAGMA busy_timeout = 0");
    c.exec(u"BEGIN EXCLUSIVE; COMMIT");
}

void TestSqlite::statement_reused_after_commit()
{
    Connection c(db_);
    auto insert = c.prepare(u"INSERT INTO t(name) VALUES (?)");
    insert.bind(1, u"a"_s).step();
    QVERIFY(c.in_transaction());
    c.commit();
    QVERIFY(!c.in_transaction());
    insert.reset();
    insert.bind(1, u"b"_s).step();
    QVERIFY(c.in_transaction());  // the next write begins again
    c.rollback();
    QCOMPARE(committed_rows(db_), 1);
}

void TestSqlite::unconfirmed_commits_finish_the_operation_data()
{
#ifdef Q_OS_LINUX
    test::add_folder_sync_answers();
#endif
}

// Schema statements commit on their own; when the folder sync after one fails, the change stands, the operation goes
// on with the rest, and only then says that its changes may not last. A file system that cannot sync folders is no
// failure at all.
void TestSqlite::unconfirmed_commits_finish_the_operation()
{
#ifndef Q_OS_LINUX
    QSKIP("the failure is made by the file-system recorder, built on Linux");
#else
    QFETCH(int, error);
    QFETCH(bool, warned);
    if (!test::answer_every_folder_sync(error))
        QSKIP("needs the file-system recorder preloaded, as CTest runs this test");
    QString raised;
    try {
        sqlite::with_connection(db_, [](Connection& c) {
            c.exec(u"CREATE TABLE u(x)");
            c.exec(u"CREATE TABLE v(x)");
            c.exec(u"INSERT INTO t(name) VALUES ('kept')");
        });
    } catch (const NotDurableError& e) {
        raised = e.message();
    }
    const QString prepared =
        sqlite::prepare_store(db_ + u"-新/store.sqlite3"_s, [](Connection& c) { c.exec(u"CREATE TABLE w(x)"); });
    test::set_fs_failures("");
    QCOMPARE(raised, warned ? test::not_lasting(QFileInfo(db_).canonicalFilePath()) : QString());
    QCOMPARE(prepared.isEmpty(), !warned);
    QCOMPARE(committed_rows(db_), 1);
    Connection c(db_);
    c.exec(u"SELECT * FROM u; SELECT * FROM v");  // both made
    Connection store(db_ + u"-新/store.sqlite3"_s, Connection::Mode::MustExist);
    store.exec(u"SELECT * FROM w");
#endif
}

void TestSqlite::rows_by_name()
{
    Connection c(db_);
    c.prepare(u"INSERT INTO t(name, score, data) VALUES (?, ?, ?)")
        .bind(1, u"中文"_s)
        .bind(2, 2.5)
        .bind(3, QByteArray("\0\1", 2))
        .step();
    c.prepare(u"INSERT INTO t(name) VALUES (NULL)").step();
    auto s = c.prepare(u"SELECT id, name, score, data, name || '!' AS shout FROM t ORDER BY id");
    QVERIFY(s.step());
    QCOMPARE(s.column_count(), 5);
    QCOMPARE(s.column_name(4), u"shout"_s);
    QCOMPARE(s.value(u"id"), QVariant::fromValue<qint64>(1));
    QCOMPARE(s.value(u"id").typeId(), QMetaType::LongLong);
    QCOMPARE(s.value(u"score"), QVariant(2.5));
    QCOMPARE(s.value(u"name"), QVariant(u"中文"_s));
    QCOMPARE(s.value(u"data"), QVariant(QByteArray("\0\1", 2)));
    QCOMPARE(s.text(u"shout"), u"中文!"_s);
    QCOMPARE(s.integer(u"id"), 1);
    const auto row = s.row();
    QCOMPARE(row.size(), size_t(5));
    QCOMPARE(row[1].first, u"name"_s);
    QCOMPARE(row[1].second, QVariant(u"中文"_s));

    QVERIFY(s.step());
    QVERIFY(s.is_null(u"name"));
    QVERIFY(s.value(u"name").isNull());
    QCOMPARE(s.text(u"name"), QString());
    QVERIFY(!s.is_null(u"id"));
    QVERIFY(!s.step());

    QVERIFY_THROWS_EXCEPTION(DatabaseError, s.value(u"Name"));  // names match exactly
}

void TestSqlite::binding()
{
    Connection c(db_);
    // Outside text is bound, never spliced: quotes and SQL stay text.
    const QString hostile = u"x'); DROP TABLE t; --"_s;
    auto insert = c.prepare(u"INSERT INTO t(name, score) VALUES (?, ?)");
    insert.bind(1, hostile).bind(2, nullptr).step();
    insert.reset();
    insert.bind(1, QVariant(u"v"_s)).bind(2, QVariant(7)).step();
    insert.reset();
    insert.bind(1, QVariant()).bind(2, QVariant(1.5)).step();
    insert.reset();
    QVERIFY_THROWS_EXCEPTION(DatabaseError, insert.bind(1, QVariant(QPointF(1, 2))));
    QVERIFY_THROWS_EXCEPTION(DatabaseError, insert.bind(3, u"out of range"_s));

    auto s = c.prepare(u"SELECT name, score FROM t ORDER BY id");
    QVERIFY(s.step());
    QCOMPARE(s.text(u"name"), hostile);
    QVERIFY(s.is_null(u"score"));
    QVERIFY(s.step());
    QCOMPARE(s.value(u"score"), QVariant(7.0));  // REAL affinity
    QVERIFY(s.step());
    QVERIFY(s.is_null(u"name"));
}

void TestSqlite::texts_converted_once()
{
    Connection c(db_);
    c.exec(u"INSERT INTO t(name) VALUES ('甲'), ('乙'), ('甲'), (NULL), ('乙')");
    sqlite::Statement rows = c.prepare(u"SELECT name FROM t ORDER BY id");
    const int name = rows.column_index(u"name");
    sqlite::TextCache cache;
    QStringList texts;
    while (rows.step()) texts.append(cache(rows.utf8(name)));
    // Still whole after the statement moved on and finished; equal texts are one string.
    QCOMPARE(texts, (QStringList{u"甲"_s, u"乙"_s, u"甲"_s, QString(), u"乙"_s}));
    QCOMPARE(texts[0].constData(), texts[2].constData());
    QCOMPARE(texts[1].constData(), texts[4].constData());
    QVERIFY_THROWS_EXCEPTION(DatabaseError, rows.column_index(u"missing"));
}

void TestSqlite::errors_carry_sqlite_text()
{
    Connection c(db_);
    try {
        c.prepare(u"SELECT * FROM nope");
        QFAIL("no error");
    } catch (const DatabaseError& e) {
        QCOMPARE(e.message(), u"no such table: nope"_s);
    }
    try {
        c.exec(u"CREATE TABLE u(x); SELECT * FROM nope");
        QFAIL("no error");
    } catch (const DatabaseError& e) {
        QCOMPARE(e.message(), u"no such table: nope"_s);
    }
    // A second statement in prepare() would be silently ignored; it is refused instead.
    QVERIFY_THROWS_EXCEPTION(DatabaseError, c.prepare(u"DELETE FROM t; DROP TABLE t"));
    QVERIFY_THROWS_EXCEPTION(DatabaseError, c.prepare(u"  "));
    c.prepare(u"SELECT 1;  ");  // a closing semicolon is fine
}

void TestSqlite::must_exist()
{
    const QString missing = dir_.filePath(u"missing.sqlite3"_s);
    QVERIFY_THROWS_EXCEPTION(DatabaseError, Connection(missing, Connection::Mode::MustExist));
    QVERIFY(!QFile::exists(missing));
    Connection c(db_, Connection::Mode::MustExist);

    // A folder in the way cannot be opened either way.
    QVERIFY_THROWS_EXCEPTION(DatabaseError, Connection(dir_.path()));
}

QTEST_APPLESS_MAIN(TestSqlite)
#include "test_sqlite.moc"
