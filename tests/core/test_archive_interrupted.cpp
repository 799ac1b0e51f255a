// Imports that die or race: copies under way, leftovers of killed imports, the same photo stored twice at once.

#include "archive_fixture.h"

#include "core/archive.h"
#include "core/error.h"
#include "core/part_files.h"
#include "core/owned_file.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

using namespace tamsel;
using namespace tamsel::test;
using namespace Qt::StringLiterals;

namespace {

const QString DAY = u"2026-03-14"_s;
const QString CATEGORY = u"三项竞赛"_s;
const QString KIND = u"检查照片"_s;
const QString ID = u"0123456789abcdef0123456789abcdef"_s;

QString sha256(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// A temporary name as another process (not this one) would have made it.
QString foreign_temporary(const QString& id = ID)
{
    return u'.' + id + u'-' + QString::number(QCoreApplication::applicationPid() + 1) + u".part"_s;
}

QString file_name(const QString& path)
{
    return QFileInfo(path).fileName();
}

// Every name in `folder`, sorted.
QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

bool wait_for_line(QProcess& child, const QByteArray& line)
{
    while (!child.canReadLine()) {
        if (!child.waitForReadyRead(30'000)) return false;
    }
    return child.readLine().trimmed() == line;
}

}  // namespace

class TestArchiveInterrupted final : public QObject {
    Q_OBJECT

private slots:
    void temporary_names_data();
    void temporary_names();
    void next_add_removes_only_unowned_leftovers();
    void copy_held_by_another_process_is_kept();
    void killed_imports_leave_no_orphans();
    void same_photo_from_two_threads();
    void stored_by_another_import_after_the_probe_data();
    void stored_by_another_import_after_the_probe();
};

void TestArchiveInterrupted::temporary_names_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("temporary");
    QTest::newRow("made here") << part_files::temporary_name(ID) << true;
    QTest::newRow("another process") << foreign_temporary() << true;
    QTest::newRow("upper-case id") << u".0123456789ABCDEF0123456789abcdef-7.part"_s << false;
    QTest::newRow("short id") << u".0123456789abcdef0123456789abcde-7.part"_s << false;
    QTest::newRow("no process") << u".0123456789abcdef0123456789abcdef-.part"_s << false;
    QTest::newRow("process not a number") << u".0123456789abcdef0123456789abcdef-7x.part"_s << false;
    QTest::newRow("no leading dot") << u"0123456789abcdef0123456789abcdef-7.part"_s << false;
    QTest::newRow("other suffix") << u".0123456789abcdef0123456789abcdef-7.partial"_s << false;
    QTest::newRow("someone else's download") << u".photo.jpg.part"_s << false;
    QTest::newRow("archived copy") << u"20260314_检查照片_原始_v01_0123456789.jpg"_s << false;
    QTest::newRow("only the suffix") << u".part"_s << false;
    QTest::newRow("suffix after a dot") << u"..part"_s << false;
    QTest::newRow("dot, dash, suffix") << u".-.part"_s << false;
}

void TestArchiveInterrupted::temporary_names()
{
    QFETCH(QString, name);
    QFETCH(bool, temporary);
    QCOMPARE(part_files::is_temporary_name(name), temporary);
}

void TestArchiveInterrupted::next_add_removes_only_unowned_leftovers()
{
    QTemporaryDir dir;
    Archive archive(dir.path() + u"/root"_s);
    const QString source = dir.path() + u"/a.jpg"_s;
    QVERIFY(write_file(source, "photo"));
    QVERIFY(archive.add(source, DAY, CATEGORY, KIND, u"first"_s));
    const QString folder = QFileInfo(archive.root + u'/' + QDir::fromNativeSeparators(archive.search()[0].path)).path();
    const QString other_folder = archive.root + u"/2026/活动照片"_s;
    const QStringList before = entries(folder);

    const QString dead = foreign_temporary(u"11111111111111111111111111111111"_s);
    QVERIFY(write_file(folder + u'/' + dead, "half a copy"));
    QVERIFY(write_file(other_folder + u'/' + dead, "another folder's leftover"));
    // Another program's name, and one of this process's own (left for a later process: where locks are per process,
    // they could not tell a busy thread's copy from a leftover).
    const QStringList kept{u".part"_s, u".photo.jpg.part"_s,
                           part_files::temporary_name(u"22222222222222222222222222222222"_s)};
    for (const QString& name : kept) QVERIFY(write_file(folder + u'/' + name, "not ours to remove"));
    const QString folder_like = foreign_temporary(u"33333333333333333333333333333333"_s);
    QVERIFY(QDir(folder).mkdir(folder_like));
    // Written right now by an import of this very process, under a name like another's.
    const QString busy = foreign_temporary(u"44444444444444444444444444444444"_s);
    auto writing = std::make_unique<OwnedFile>(folder + u'/' + busy);
    writing->write("so far", 6);

    QVERIFY(archive.add(source, DAY, CATEGORY, KIND, u"second"_s));
    QStringList expected = before + kept + QStringList{folder_like, busy};
    const QStringList after = entries(folder);
    for (const QString& name : after) {
        if (!before.contains(name) && !name.startsWith(u'.') && name != folder_like) expected.append(name);
    }
    expected.sort();
    QCOMPARE(after, expected);  // the dead import's leftover is gone, nothing else
    QVERIFY(QFileInfo::exists(other_folder + u'/' + dead));

    writing.reset();  // the import ends without renaming its copy: now it is a leftover too
    QVERIFY(archive.add(source, DAY, CATEGORY, KIND, u"third"_s));
    QVERIFY(!QFileInfo::exists(folder + u'/' + busy));
    QCOMPARE(scalar(archive, u"SELECT count(*) FROM photos"_s), 3);
}

void TestArchiveInterrupted::copy_held_by_another_process_is_kept()
{
    QTemporaryDir dir;
    const QString path = dir.path() + u'/' + foreign_temporary();
    QProcess child;
    child.start(QStringLiteral(ARCHIVE_CHILD), {u"hold"_s, path});
    QVERIFY(wait_for_line(child, "held"));
    QCOMPARE(part_files::sweep(dir.path()), 0);
    QVERIFY(QFileInfo::exists(path));
    child.kill();
    QVERIFY(child.waitForFinished(30'000));
    QCOMPARE(part_files::sweep(dir.path()), 1);
    QCOMPARE(entries(dir.path()), QStringList());
}

// Child processes import in a loop and are killed at random moments: during the copy, its sync, the rename or
// the commit. Whatever the moment, no record names a missing or partial copy, the sources stay as they were, a
// copy under a final name without its record can only come from a kill between the rename and the commit (one per
// kill at most, and whole), and the next import into the folder takes the leftovers of the copies away.
void TestArchiveInterrupted::killed_imports_leave_no_orphans()
{
    constexpr int KILLS = 36;
    QTemporaryDir dir;
    Archive archive(dir.path() + u"/root"_s);
    QStringList sources;
    QHash<QString, QByteArray> contents;  // source path to its bytes
    QSet<QString> digests;
    QRandomGenerator fill(7);
    for (const qint64 size :
         {qint64(1) << 10, qint64(96) << 10, qint64(700) << 10, qint64(3) << 20, 5 * qint64(1) << 20}) {
        QByteArray bytes(size, Qt::Uninitialized);
        fill.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
        const QString path = dir.path() + u"/in/IMG_"_s + QString::number(size) + u".jpg"_s;
        QVERIFY(write_file(path, bytes));
        sources.append(path);
        contents.insert(path, bytes);
        digests.insert(sha256(bytes));
    }

    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);
    QSet<QString> left_temporaries;  // by any kill, removed again by the next child's import
    for (int run = 0; run < KILLS; ++run) {
        QProcess child;
        child.start(QStringLiteral(ARCHIVE_CHILD), QStringList{u"add"_s, archive.root, QString::number(run)} + sources);
        QVERIFY2(wait_for_line(child, "ready"), child.readAllStandardError().constData());
        // The kill falls at a random moment of the imports: that moment is the point, nothing is awaited.
        std::this_thread::sleep_for(std::chrono::microseconds(random.bounded(100'000)));
        QVERIFY2(child.state() == QProcess::Running, child.readAllStandardError().constData());
        child.kill();
        QVERIFY(child.waitForFinished(30'000));
        for (const QString& relative : archived_files(archive)) {
            if (part_files::is_temporary_name(file_name(relative))) left_temporaries.insert(relative);
        }
    }

    QSet<QString> recorded;
    const std::vector<PhotoRecord> records = archive.search();
    for (const PhotoRecord& r : records) {
        const QString relative = QDir::fromNativeSeparators(r.path);
        QCOMPARE(sha256(read_file(archive.root + u'/' + relative)), r.digest);
        recorded.insert(relative);
    }
    for (const QString& source : sources) QVERIFY(read_file(source) == contents.value(source));
    int without_row = 0;
    int temporaries = 0;
    for (const QString& relative : archived_files(archive)) {
        if (part_files::is_temporary_name(file_name(relative))) {
            ++temporaries;
        } else if (!recorded.contains(relative)) {
            ++without_row;
            QVERIFY2(digests.contains(sha256(read_file(archive.root + u'/' + relative))), qPrintable(relative));
        }
    }
    qInfo(
        "%d kills (seed %u): %d records, %d copies without a record, %d temporaries left by the kills, %d of "
        "them still there before the next import",
        KILLS, seed, int(records.size()), without_row, int(left_temporaries.size()), temporaries);
    QVERIFY(records.size() > 0);
    QVERIFY(without_row <= KILLS);

    const QString last = dir.path() + u"/in/last.png"_s;
    QVERIFY(write_file(last, "after the kills"));
    QVERIFY(archive.add(last, DAY, CATEGORY, KIND, u"after"_s));
    for (const QString& relative : archived_files(archive))
        QVERIFY2(!part_files::is_temporary_name(file_name(relative)), qPrintable(relative));
}

// Both imports pass the duplicate probe before either inserts: the clock, read just before the insertion, lets
// neither go on until both are there. The later insertion meets the uniqueness rule.
void TestArchiveInterrupted::same_photo_from_two_threads()
{
    struct Meeting {
        std::mutex mutex;
        std::condition_variable arrived_cv;
        int arrived = 0;
    };
    auto meeting = std::make_shared<Meeting>();
    const Clock clock = [meeting] {
        std::unique_lock lock(meeting->mutex);
        ++meeting->arrived;
        meeting->arrived_cv.notify_all();
        meeting->arrived_cv.wait_for(lock, std::chrono::seconds(30), [&] { return meeting->arrived >= 2; });
        return at("2026-03-14T08:00:00");
    };
    QTemporaryDir dir;
    Archive archive(dir.path() + u"/root"_s, clock);
    const QString source = dir.path() + u"/IMG_0815.JPG"_s;
    QVERIFY(write_image(source, 3));
    const QByteArray bytes = read_file(source);

    const auto import = [&] {
        try {
            return archive.add(source, DAY, CATEGORY, KIND, u"门窗"_s) ? u"added"_s : u"skipped"_s;
        } catch (const Error& e) {
            return e.message();
        }
    };
    std::future<QString> first = std::async(std::launch::async, import);
    std::future<QString> second = std::async(std::launch::async, import);
    QStringList outcomes{first.get(), second.get()};
    outcomes.sort();
    QCOMPARE(outcomes, (QStringList{u"added"_s, u"skipped"_s}));
    QCOMPARE(meeting->arrived, 2);

    const std::vector<PhotoRecord> records = archive.search();
    QCOMPARE(records.size(), size_t(1));
    QCOMPARE(archived_files(archive), QStringList{QDir::fromNativeSeparators(records[0].path)});
    QCOMPARE(read_file(archive.root + u'/' + QDir::fromNativeSeparators(records[0].path)), bytes);
    QCOMPARE(read_file(source), bytes);
}

void TestArchiveInterrupted::stored_by_another_import_after_the_probe_data()
{
    QTest::addColumn<bool>("file_present");
    QTest::addColumn<QString>("outcome");
    QTest::newRow("its copy is there: skipped") << true << u"skipped"_s;
    QTest::newRow("its copy is gone: refused") << false << u"同一记录的归档文件已丢失，请先恢复文件或选择其他档案库"_s;
}

// Another import stores the same photo between this one's probe and its insertion (seen from the clock, which is
// read in between): the outcome is the one the probe would have given.
void TestArchiveInterrupted::stored_by_another_import_after_the_probe()
{
    QFETCH(bool, file_present);
    QFETCH(QString, outcome);
    QTemporaryDir dir;
    const QString source = dir.path() + u"/a.jpg"_s;
    QVERIFY(write_file(source, "same photo"));
    const QString theirs = u"2026/theirs.jpg"_s;
    std::optional<Archive> archive;
    const Clock clock = [&] {
        sqlite::with_connection(archive->db, [&](sqlite::Connection& c) {
            c.prepare(
                 u"INSERT INTO photos (id, day, category, kind, subject, note, original, path, digest, created) "
                 "VALUES ('theirs', ?, ?, ?, 's', '', 'a.jpg', ?, ?, '2026-03-14T07:00:00')")
                .bind(1, DAY)
                .bind(2, CATEGORY)
                .bind(3, KIND)
                .bind(4, QDir::toNativeSeparators(theirs))
                .bind(5, sha256("same photo"))
                .step();
        });
        if (file_present) write_file(archive->root + u'/' + theirs, "same photo");
        return at("2026-03-14T08:00:00");
    };
    archive.emplace(dir.path() + u"/root"_s, clock);
    QString got;
    try {
        got = archive->add(source, DAY, CATEGORY, KIND, u"s"_s) ? u"added"_s : u"skipped"_s;
    } catch (const ValueError& e) {
        got = e.message();
    }
    QCOMPARE(got, outcome);
    QCOMPARE(archived_files(*archive), file_present ? QStringList{theirs} : QStringList());
    QCOMPARE(scalar(*archive, u"SELECT count(*) FROM photos"_s), 1);
    QCOMPARE(read_file(source), QByteArray("same photo"));
}

QTEST_GUILESS_MAIN(TestArchiveInterrupted)
#include "test_archive_interrupted.moc"
