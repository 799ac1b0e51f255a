/*
 * Tests the audit side of Archive: audit() maps every record id to a status string, file_status()
 * classifies one stored path against the archive root, and remove_missing_record() drops a record
 * whose file is gone after copying it into a removed_photos table. Each test builds a fresh
 * Fixture in a temporary directory and adds records through the normal add path. It then damages
 * the file tree or the index directly and checks the statuses, error messages and database rows
 * that result. The archive clock is fixed, so backup timestamps can be compared exactly.
 */
#include "archive_fixture.h"

#include "core/archive.h"
#include "core/error.h"
#include "core/json.h"
#include "core/sqlite.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace tamsel;
using namespace tamsel::test;
using namespace Qt::StringLiterals;

namespace {

// These status strings are compared verbatim with what audit() and file_status() return: OK for a
// regular file inside the root, MISSING when nothing is there, and UNVERIFIABLE when the path
// leaves the root or names something that is not a regular file.
const QString OK = u"正常"_s;
const QString MISSING = u"文件缺失"_s;
const QString UNVERIFIABLE = u"无法核对"_s;
const QString DAY = u"2026-03-14"_s;

// An archive with one record per name, each from its own source file.
struct Fixture {
    // dir must be declared before archive, because members are built in declaration order and the
    // archive root is taken from dir.path().
    QTemporaryDir dir;
    Archive archive{dir.path() + u"/root"_s, fixed_clock("2026-05-06T07:08:09")};

    // Each source file holds its own name as content, so no two records share content. The new
    // record is found again by its original file name; an empty record comes back if the search
    // finds no match.
    PhotoRecord add(const QString& name, const QString& day = DAY, const DetailsMap& details = {})
    {
        const QString source = dir.path() + u"/in/"_s + name + u".jpg"_s;
        write_file(source, name.toUtf8());
        archive.add(source, day, u"三项竞赛"_s, u"检查照片"_s, name, {}, details);
        for (const PhotoRecord& r : archive.search())
            if (r.original == name + u".jpg"_s) return r;
        return {};
    }
    // Stored paths use native separators, so they are turned into forward slashes before being
    // joined to the root.
    QString file_of(const PhotoRecord& r) const { return archive.root + u'/' + QDir::fromNativeSeparators(r.path); }
};

}  // namespace

class TestArchiveAudit final : public QObject {
    Q_OBJECT

private slots:
    void empty_archive();
    void statuses();
    void paths_data();
    void paths();
    void links();
    void unavailable_archive_data();
    void unavailable_archive();
    void removal_keeps_a_backup();
    void removal_refused_while_the_file_is_there();
};

void TestArchiveAudit::empty_archive()
{
    Fixture f;
    // An archive with no records gives an empty map rather than an error.
    QCOMPARE(f.archive.audit(), (QHash<QString, QString>{}));
}

void TestArchiveAudit::statuses()
{
    Fixture f;
    const PhotoRecord present = f.add(u"present"_s);
    const PhotoRecord deleted = f.add(u"deleted"_s);
    // A day in another year puts this file under the 2025 folder, which is deleted below so the
    // test covers a missing parent folder.
    const PhotoRecord year_gone = f.add(u"year"_s, u"2025-12-31"_s);
    const PhotoRecord folder = f.add(u"folder"_s);
    QVERIFY(QFile::remove(f.file_of(deleted)));
    QVERIFY(QDir(f.archive.root + u"/2025"_s).removeRecursively());
    QVERIFY(QFile::remove(f.file_of(folder)));
    // A folder now sits at the file's path, which must count as unverifiable, not as present.
    QVERIFY(QDir().mkdir(f.file_of(folder)));
    // This row points outside the root at a file that does exist, and it must still be reported as
    // unverifiable.
    insert_row(f.archive, u"escapes"_s, u"../in/present.jpg"_s, DAY);

    const QHash<QString, QString> expected{{present.id, OK},
                                           {deleted.id, MISSING},
                                           {year_gone.id, MISSING},
                                           {folder.id, UNVERIFIABLE},
                                           {u"escapes"_s, UNVERIFIABLE}};
    QCOMPARE(f.archive.audit(), expected);
    // The audit only reads: all five rows survive, including those whose files are missing.
    QCOMPARE(f.archive.search().size(), size_t(5));  // nothing written, nothing removed
}

void TestArchiveAudit::paths_data()
{
    QTest::addColumn<QString>("relative");
    QTest::addColumn<QString>("status");
    QTest::newRow("inside") << u"2026/a.jpg"_s << OK;
    QTest::newRow("dot components inside") << u"./2026/../2026/a.jpg"_s << OK;
    QTest::newRow("out and back in") << u"../root/2026/a.jpg"_s << OK;
    QTest::newRow("missing inside") << u"2026/b.jpg"_s << MISSING;
    QTest::newRow("missing folder") << u"2027/x/b.jpg"_s << MISSING;
    QTest::newRow("escaping, target exists") << u"../outside.jpg"_s << UNVERIFIABLE;
    QTest::newRow("escaping, target missing") << u"../nothing.jpg"_s << UNVERIFIABLE;
    // root2 starts with the same characters as root, so containment must be checked by path
    // component and not by string prefix.
    QTest::newRow("sibling with the root as prefix") << u"../root2/a.jpg"_s << UNVERIFIABLE;
    // The placeholders are replaced in paths(), because the temporary directory only exists once
    // the row runs.
    QTest::newRow("absolute outside") << u"@OUTSIDE@"_s << UNVERIFIABLE;
    QTest::newRow("absolute inside") << u"@INSIDE@"_s << OK;
    // An empty path resolves to the root itself, which is a folder.
    QTest::newRow("empty names the root") << QString() << UNVERIFIABLE;
    QTest::newRow("a folder") << u"2026"_s << UNVERIFIABLE;
    // A path that runs through a regular file counts as missing, not unverifiable.
    QTest::newRow("through a file") << u"2026/a.jpg/b.jpg"_s << MISSING;
}

void TestArchiveAudit::paths()
{
    QFETCH(QString, relative);
    QFETCH(QString, status);
    Fixture f;
    QVERIFY(write_file(f.archive.root + u"/2026/a.jpg"_s, "a"));
    QVERIFY(write_file(f.dir.path() + u"/outside.jpg"_s, "o"));
    QVERIFY(write_file(f.dir.path() + u"/root2/a.jpg"_s, "o"));
    relative.replace(u"@OUTSIDE@"_s, f.dir.path() + u"/outside.jpg"_s);
    relative.replace(u"@INSIDE@"_s, f.archive.root + u"/2026/a.jpg"_s);
    // Records store native separators, so each row is converted the same way before the check.
    QCOMPARE(f.archive.file_status(QDir::toNativeSeparators(relative)), status);
}

// Links are resolved before the containment check. A link pointing outside is unverifiable, one
// pointing inside is OK and a dangling one is missing. A folder link that leaves the root is fine
// only if the rest of the path leads back inside.
void TestArchiveAudit::links()
{
#ifdef Q_OS_WIN
    QSKIP("symbolic links need privileges on Windows");
#endif
    Fixture f;
    QVERIFY(write_file(f.dir.path() + u"/outside.jpg"_s, "o"));
    QVERIFY(write_file(f.archive.root + u"/2026/a.jpg"_s, "a"));
    QVERIFY(QFile::link(f.dir.path() + u"/outside.jpg"_s, f.archive.root + u"/2026/out.jpg"_s));
    QVERIFY(QFile::link(f.archive.root + u"/2026/a.jpg"_s, f.archive.root + u"/2026/in.jpg"_s));
    QVERIFY(QFile::link(f.archive.root + u"/2026/none.jpg"_s, f.archive.root + u"/2026/dangling.jpg"_s));
    QVERIFY(QFile::link(f.dir.path(), f.archive.root + u"/up"_s));
    QCOMPARE(f.archive.file_status(u"2026/out.jpg"_s), UNVERIFIABLE);
    QCOMPARE(f.archive.file_status(u"2026/in.jpg"_s), OK);
    QCOMPARE(f.archive.file_status(u"2026/dangling.jpg"_s), MISSING);
    QCOMPARE(f.archive.file_status(u"up/outside.jpg"_s), UNVERIFIABLE);
    QCOMPARE(f.archive.file_status(u"up/root/2026/a.jpg"_s), OK);
}

void TestArchiveAudit::unavailable_archive_data()
{
    QTest::addColumn<bool>("move_root");
    QTest::newRow("index deleted") << false;
    QTest::newRow("root moved away") << true;
}

void TestArchiveAudit::unavailable_archive()
{
    QFETCH(bool, move_root);
    Fixture f;
    const PhotoRecord record = f.add(u"a"_s);
    // The file is gone first, so a removal would otherwise be allowed and both errors can only
    // come from the archive being unavailable.
    QVERIFY(QFile::remove(f.file_of(record)));
    if (move_root)
        QVERIFY(QDir().rename(f.archive.root, f.dir.path() + u"/moved"_s));
    else
        QVERIFY(QFile::remove(f.archive.db));
    try {
        f.archive.audit();
        QFAIL("audited");
    } catch (const FileError& e) {
        QCOMPARE(e.message(), u"档案库暂不可用，请检查目录或同步状态。"_s);
    }
    try {
        f.archive.remove_missing_record(record.id);
        QFAIL("removed");
    } catch (const FileError& e) {
        QCOMPARE(e.message(), u"档案库暂不可用，不能清理记录。"_s);
    }
    // Neither call recreates the index, and a moved root is not recreated either.
    QVERIFY(!QFileInfo::exists(f.archive.db));
    QCOMPARE(QFileInfo::exists(f.archive.root), !move_root);
}

void TestArchiveAudit::removal_keeps_a_backup()
{
    Fixture f;
    const PhotoRecord kept = f.add(u"kept"_s);
    const PhotoRecord gone = f.add(u"gone"_s, DAY, {{u"数据来源"_s, u"寝\"室"_s}, {u"负责区域"_s, u"A栋"_s}});
    QVERIFY(QFile::remove(f.file_of(gone)));
    const QStringList files_before = archived_files(f.archive);

    // An unknown id returns false and does not create the backup table, which appears only once a
    // removal actually happens.
    QVERIFY(!f.archive.remove_missing_record(u"0123456789abcdef0123456789abcdef"_s));
    QCOMPARE(scalar(f.archive, u"SELECT count(*) FROM sqlite_master WHERE name='removed_photos'"_s), 0);

    QVERIFY(f.archive.remove_missing_record(gone.id));
    QVERIFY(f.archive.search() == std::vector<PhotoRecord>{kept});
    // Removal only edits the index; no archived file is moved or deleted.
    QCOMPARE(archived_files(f.archive), files_before);  // the tree is not touched

    QString id, removed_at, record_json;
    // The backup row is read straight from the database, and exactly one row must exist.
    sqlite::with_connection(f.archive.db, [&](sqlite::Connection& c) {
        sqlite::Statement s = c.prepare(u"SELECT * FROM removed_photos");
        QVERIFY(s.step());
        id = s.text(u"id");
        removed_at = s.text(u"removed_at");
        record_json = s.text(u"record_json");
        QVERIFY(!s.step());
    });
    QCOMPARE(id, gone.id);
    QCOMPARE(removed_at, u"2026-05-06T07:08:09"_s);
    // The subject joins the detail values and the name with underscores. Details are stored as a
    // JSON string inside the JSON, so the quote from the detail value is escaped twice.
    // Backslashes in native paths are doubled.
    const QString expected = u"{\"id\": \""_s + gone.id +
                             u"\", \"day\": \"2026-03-14\", \"category\": \"三项竞赛\", "
                             u"\"kind\": \"检查照片\", \"subject\": \"寝\\\"室_A栋_gone\", \"note\": \"\", "
                             u"\"original\": \"gone.jpg\", \"path\": \""_s +
                             QString(gone.path).replace(u"\\"_s, u"\\\\"_s) + u"\", \"digest\": \""_s + gone.digest +
                             u"\", \"created\": \"2026-05-06T07:08:09\", \"details\": "
                             u"\"{\\\"数据来源\\\": \\\"寝\\\\\\\"室\\\", \\\"负责区域\\\": \\\"A栋\\\"}\"}"_s;
    QCOMPARE(record_json, expected);
    // Parsing the backup gives back the exact details string of the removed record.
    QCOMPARE(json::parse(record_json.toUtf8()).object().value(u"details").to_string(), gone.details);

    // A second removal of the same id returns false and adds no second backup row.
    QVERIFY(!f.archive.remove_missing_record(gone.id));
    QCOMPARE(scalar(f.archive, u"SELECT count(*) FROM removed_photos"_s), 1);

    // Without its record the same content can be archived again.
    QVERIFY(f.archive.add(f.dir.path() + u"/in/gone.jpg"_s, DAY, u"三项竞赛"_s, u"检查照片"_s, u"gone"_s, {},
                          {{u"数据来源"_s, u"寝\"室"_s}, {u"负责区域"_s, u"A栋"_s}}));
    // The re-added photo is accepted and joins the kept one, which gives two records.
    QCOMPARE(f.archive.search().size(), size_t(2));
}

void TestArchiveAudit::removal_refused_while_the_file_is_there()
{
    Fixture f;
    const PhotoRecord record = f.add(u"a"_s);
    const PhotoRecord escaping = f.add(u"b"_s);
    // The stored path is changed by SQL so that it leaves the root and points at a file that does
    // not exist.
    exec(f.archive, u"UPDATE photos SET path = '../nothing.jpg' WHERE subject = 'b'"_s);
    QVERIFY(QFile::remove(f.file_of(record)));
    // A file is back at the record's path with different content, which is enough to refuse the
    // removal.
    QVERIFY(write_file(f.file_of(record), "put back"));
    // Both cases must throw ValueError with the same message, because removal needs the file to be
    // verifiably missing.
    for (const QString& id : {record.id, escaping.id}) {
        try {
            f.archive.remove_missing_record(id);
            QFAIL("removed");
        } catch (const ValueError& e) {
            QCOMPARE(e.message(), u"文件已恢复或当前无法核对，请重新核对；未清理记录。"_s);
        }
    }
    QCOMPARE(f.archive.search().size(), size_t(2));
    // A refused removal leaves both records and creates no backup table.
    QCOMPARE(scalar(f.archive, u"SELECT count(*) FROM sqlite_master WHERE name='removed_photos'"_s), 0);
}

QTEST_GUILESS_MAIN(TestArchiveAudit)
#include "test_archive_audit.moc"
