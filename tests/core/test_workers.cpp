/*
 * Tests the import and audit workers and the archive under concurrent use. run_import and
 * run_audit start a worker, collect its signals through lambdas whose context object lives on the
 * test thread, and wait for the worker thread to end, so every event is read on the thread that
 * recorded it. The tests cover progress rounding, the per-file outcome of a mixed batch, an empty
 * batch, audits before and after the index file is removed, and parallel adds with a running
 * auditor leaving one record per distinct content.
 */
#include "archive_fixture.h"

#include "core/archive.h"
#include "core/error.h"
#include "core/workers.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>

using namespace tamsel;
using namespace tamsel::test;
using namespace Qt::StringLiterals;

namespace {

// Shared by every import and add here; import_batch expects records imported with it to get the
// subject 寝室_A栋, the first two extra values joined.
const ImportMetadata METADATA{
    u"2026-03-14"_s, u"三项竞赛"_s, u"三项竞赛记录表"_s,
    QString(),       u"批次"_s,     {{u"数据来源"_s, u"寝室"_s}, {u"负责区域"_s, u"A栋"_s}, {u"周次"_s, u"第2周"_s}}};

// What a receiver on the GUI thread saw, in order.
struct Event {
    // Either "progress" or "result".
    QString signal;
    // Stays -1 for result events.
    int percent = -1;
    ImportResult import;
    AuditResult audit;
    // The thread the receiving lambda ran on; import_batch requires it to be the test thread.
    QThread* thread = nullptr;
};

// Returns every progress and result event in arrival order, once a result has arrived (within 60
// s) and the worker thread has finished.
std::vector<Event> run_import(const Archive& archive, const QStringList& files)
{
    std::vector<Event> events;
    // Using a receiver on the test thread as context makes the connections deliver through this
    // thread's event loop, which the QTRY wait spins.
    QObject receiver;
    ImportWorker worker(archive, files, METADATA);
    QObject::connect(&worker, &ImportWorker::progress, &receiver, [&](int percent) {
        events.push_back({u"progress"_s, percent, {}, {}, QThread::currentThread()});
    });
    QObject::connect(&worker, &ImportWorker::result, &receiver, [&](const ImportResult& r) {
        events.push_back({u"result"_s, -1, r, {}, QThread::currentThread()});
    });
    worker.start();
    // QTRY macros return from the enclosing function on failure; the lambda gives them a void
    // function to return from, so run_import still returns the events seen so far.
    [&] { QTRY_VERIFY_WITH_TIMEOUT(!events.empty() && events.back().signal == u"result", 60000); }();
    // Joins the worker thread before the worker object goes out of scope.
    worker.wait();
    return events;
}

// The result is taken on this thread, as the search page takes it: a spy would be filled on the worker's thread
// while this one reads it.
AuditResult run_audit(const Archive& archive)
{
    std::vector<AuditResult> results;
    QObject receiver;
    AuditWorker worker(archive);
    QObject::connect(&worker, &AuditWorker::result, &receiver,
                     [&](const AuditResult& r) { results.push_back(r); });
    worker.start();
    // On a timeout the lambda returns early and the size check below turns the empty list into the
    // error "0 results".
    [&] { QTRY_COMPARE_WITH_TIMEOUT(results.size(), size_t(1), 60000); }();
    worker.wait();
    // Delivers any result queued after the first, so a second result is caught by the check below.
    QCoreApplication::processEvents();  // nothing more may come
    // A wrong count becomes an error text such as "2 results", so the caller's comparison of error
    // fails visibly.
    if (results.size() != 1) return AuditResult{{}, u"%1 results"_s.arg(results.size())};
    return results.front();
}

}  // namespace

class TestWorkers final : public QObject {
    Q_OBJECT

private slots:
    void progress_rounding_data();
    void progress_rounding();
    void import_batch();
    void empty_batch();
    void audit_worker();
    void concurrent_adds_and_audit();
};

void TestWorkers::progress_rounding_data()
{
    QTest::addColumn<int>("done");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("percent");
    QTest::newRow("1 of 8") << 1 << 8 << 12;  // 12.5 goes to the even neighbour
    QTest::newRow("3 of 8") << 3 << 8 << 38;  // 37.5
    QTest::newRow("5 of 8") << 5 << 8 << 62;  // 62.5
    QTest::newRow("1 of 3") << 1 << 3 << 33;
    QTest::newRow("2 of 3") << 2 << 3 << 67;
    QTest::newRow("1 of 200") << 1 << 200 << 0;   // 0.5
    QTest::newRow("7 of 200") << 7 << 200 << 4;   // 3.5
    QTest::newRow("23 of 40") << 23 << 40 << 57;  // just under 57.5 in double precision
    QTest::newRow("last of 3") << 3 << 3 << 100;
    QTest::newRow("last of 1") << 1 << 1 << 100;
}

void TestWorkers::progress_rounding()
{
    QFETCH(int, done);
    QFETCH(int, count);
    QFETCH(int, percent);
    // import_progress takes the zero-based index of the file just finished: "3 of 8" passes 2 and
    // 8 and expects 38.
    QCOMPARE(import_progress(done - 1, count), percent);
}

void TestWorkers::import_batch()
{
    QTemporaryDir dir;
    Archive archive(dir.path() + u"/root"_s);
    const QString png = dir.path() + u"/in/a.png"_s;
    const QString jpg = dir.path() + u"/in/b.JPG"_s;
    const QString fake = dir.path() + u"/in/fake.png"_s;
    const QString gif = dir.path() + u"/in/pic.gif"_s;  // a PNG under a suffix the archive does not take
    QVERIFY(write_image(png, 1));
    // Written under a lower-case suffix and renamed, so the batch holds a JPEG under an upper-case
    // suffix, which the archive accepts.
    QVERIFY(write_image(jpg + u".jpg"_s, 2) && QFile::rename(jpg + u".jpg"_s, jpg));
    QVERIFY(write_file(fake, "not an image"));
    QVERIFY(write_image(gif + u".png"_s, 3) && QFile::rename(gif + u".png"_s, gif));
    const QString missing = dir.path() + u"/in/missing.png"_s;
    // png appears twice, so the second pass is the one skip; missing is never created.
    const QStringList files{png, missing, fake, gif, jpg, png};

    const std::vector<Event> events = run_import(archive, files);
    QCOMPARE(events.size(), size_t(7));
    QList<int> percents;
    for (size_t i = 0; i < 6; ++i) {
        QCOMPARE(events[i].signal, u"progress"_s);
        percents.append(events[i].percent);
    }
    // One event per file, percent = done/6 rounded: 1/6 = 16.7 gives 17, 3/6 gives 50, 6/6 gives
    // 100.
    QCOMPARE(percents, (QList<int>{17, 33, 50, 67, 83, 100}));
    for (const Event& e : events) QCOMPARE(e.thread, QThread::currentThread());

    const ImportResult& r = events.back().import;
    QCOMPARE(r.added, 2);
    QCOMPARE(r.skipped, 1);
    // Failures keep input order and name only the file; a missing file and a non-image get the
    // same text.
    QCOMPARE(r.failures, (QStringList{u"missing.png: 文件不是可读取的图片"_s, u"fake.png: 文件不是可读取的图片"_s,
                                      u"pic.gif: 不支持的图片格式"_s}));
    // The duplicate png counts as succeeded although it was skipped; the three failures are
    // absent.
    QCOMPARE(r.succeeded, (QStringList{png, jpg, png}));
    QCOMPARE(archive.search().size(), size_t(2));
    QCOMPARE(archive.search().at(0).subject, u"寝室_A栋"_s);
}

void TestWorkers::empty_batch()
{
    QTemporaryDir dir;
    // An empty batch emits no progress at all, only the result with zero counts.
    const std::vector<Event> events = run_import(Archive(dir.path() + u"/root"_s), {});
    QCOMPARE(events.size(), size_t(1));
    QCOMPARE(events[0].signal, u"result"_s);
    QCOMPARE(events[0].import.added, 0);
    QCOMPARE(events[0].import.skipped, 0);
    QVERIFY(events[0].import.failures.isEmpty());
    QVERIFY(events[0].import.succeeded.isEmpty());
}

void TestWorkers::audit_worker()
{
    QTemporaryDir dir;
    Archive archive(dir.path() + u"/root"_s);
    const AuditResult empty = run_audit(archive);
    QVERIFY(empty.statuses.isEmpty());
    QCOMPARE(empty.error, QString());

    QVERIFY(write_file(dir.path() + u"/a.png"_s, "a"));
    QVERIFY(archive.add(dir.path() + u"/a.png"_s, METADATA.day, METADATA.category, METADATA.kind));
    const AuditResult one = run_audit(archive);
    QCOMPARE(one.statuses, (QHash<QString, QString>{{archive.search().at(0).id, u"正常"_s}}));
    QCOMPARE(one.error, QString());

    // Removing the index file makes the audit fail; the worker reports that through error with
    // empty statuses instead of throwing.
    QVERIFY(QFile::remove(archive.db));
    const AuditResult failed = run_audit(archive);
    QVERIFY(failed.statuses.isEmpty());
    QCOMPARE(failed.error, u"档案库暂不可用，请检查目录或同步状态。"_s);
}

// Several imports into one index at once, some of identical content, while audits read it: every file ends as one
// record or as a duplicate, the only error is the documented constraint refusal, and no copy is left orphaned.
void TestWorkers::concurrent_adds_and_audit()
{
    QTemporaryDir dir;
    Archive archive(dir.path() + u"/root"_s);
    constexpr int THREADS = 6;
    constexpr int SHARED = 8;
    constexpr int OWN = 8;
    // Eight contents that every thread adds, so identical files race each other.
    for (int i = 0; i < SHARED; ++i)
        QVERIFY(write_file(dir.path() + u"/shared/%1.jpg"_s.arg(i), "shared content " + QByteArray::number(i)));
    for (int t = 0; t < THREADS; ++t)
        for (int i = 0; i < OWN; ++i)
            QVERIFY(write_file(dir.path() + u"/own%1/%2.jpg"_s.arg(t).arg(i),
                               "own content " + QByteArray::number(t * 100 + i)));

    // Atomic because six adder threads and the auditor update them at once.
    std::atomic<int> added{0}, skipped{0}, constraint{0}, audits{0};
    std::atomic<bool> adding{true};
    QStringList unexpected;
    std::mutex unexpected_lock;
    const auto record_unexpected = [&](const QString& text) {
        std::lock_guard guard(unexpected_lock);
        unexpected.append(text);
    };
    const auto add = [&](const QString& source) {
        try {
            (archive.add(source, METADATA.day, METADATA.category, METADATA.kind) ? added : skipped)++;
        } catch (const DatabaseError& e) {
            // Two threads adding the same content at once may meet the index's unique constraint;
            // only that refusal counts as expected.
            if (e.message().contains(u"UNIQUE constraint failed"_s))
                ++constraint;
            else
                record_unexpected(e.message());
        } catch (const Error& e) {
            record_unexpected(e.message());
        }
    };
    std::thread auditor([&] {
        while (adding) {
            try {
                archive.audit();
                ++audits;
            } catch (const Error& e) {
                record_unexpected(u"audit: "_s + e.message());
            }
        }
    });
    std::vector<std::thread> adders;
    for (int t = 0; t < THREADS; ++t) {
        adders.emplace_back([&, t] {
            for (int i = 0; i < std::max(SHARED, OWN); ++i) {
                // Each thread starts the shared list at a different offset, (i + t) % SHARED, so
                // the same content is added at different moments by different threads.
                if (i < SHARED) add(dir.path() + u"/shared/%1.jpg"_s.arg((i + t) % SHARED));
                if (i < OWN) add(dir.path() + u"/own%1/%2.jpg"_s.arg(t).arg(i));
            }
        });
    }
    for (std::thread& t : adders) t.join();
    // Set only after every adder has joined, so audits run for the whole time files are being
    // added.
    adding = false;
    auditor.join();

    QCOMPARE(unexpected, QStringList());
    QVERIFY(audits > 0);
    // Each distinct content is added exactly once: 8 shared plus 6 × 8 own gives 56.
    QCOMPARE(added.load(), SHARED + THREADS * OWN);
    // Every one of the 6 × 16 = 96 attempts ends added, skipped or refused by the constraint.
    QCOMPARE(added + skipped + constraint, THREADS * (SHARED + OWN));
    const std::vector<PhotoRecord> records = archive.search();
    QCOMPARE(int(records.size()), SHARED + THREADS * OWN);
    QStringList indexed;
    for (const PhotoRecord& r : records) indexed.append(QDir::fromNativeSeparators(r.path));
    indexed.sort();
    // The copied files under the archive match the indexed paths one for one, so no copy lacks a
    // record.
    QCOMPARE(archived_files(archive), indexed);
    for (const QString& status : archive.audit()) QCOMPARE(status, u"正常"_s);
}

QTEST_GUILESS_MAIN(TestWorkers)
#include "test_workers.moc"
