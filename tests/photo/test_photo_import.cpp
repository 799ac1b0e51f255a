// Batches through the real archive and import worker: counts, what stays queued, the failure report, several pages
// importing at once; and the hand-off of each page to its camera window.

#include "../support/fake_owner.h"
#ifdef Q_OS_LINUX
#include "../support/unsynced.h"
#endif
#include "core/sqlite.h"
#include "fake_camera_port.h"
#include "photo/camera_dialog.h"
#include "photo/photo_workflow.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QtTest>

#include <cerrno>

using namespace Qt::Literals::StringLiterals;
using tamsel::FakeOwner;
using tamsel::PhotoWorkflow;

namespace {

enum Page { COMPETITION = 0, ATTENDANCE = 1, ACTIVITY = 2 };

// The colour parameter lets images differ in content, since identical content within a batch
// counts as a duplicate. qFatal stops the run because a helper that returns a value cannot use
// QVERIFY.
QString write_image(const QString& path, QColor color = Qt::darkGreen)
{
    QImage image(16, 12, QImage::Format_RGB32);
    image.fill(color);
    if (!image.save(path)) qFatal("cannot write %s", qPrintable(path));
    return path;
}

// Writes arbitrary bytes; it is used for files whose image suffix hides non-image content.
QString write_bytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(path));
    f.write(bytes);
    return path;
}

// A file that cannot be opened reads as empty, so a missing report compares as empty bytes.
QByteArray read_bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// An activity page ready to import.
PhotoWorkflow* activity(FakeOwner& owner)
{
    PhotoWorkflow* w = owner.flows[ACTIVITY];
    w->activity_name->setText(u"运动会"_s);
    return w;
}

// The report holds `bytes` and was opened once.
void expect_report(FakeOwner& owner, const QString& report, const QByteArray& bytes)
{
    // Compares the report's bytes, then requires exactly one open_url call, naming the report as a
    // local file.
    QCOMPARE(read_bytes(report), bytes);
    const auto opened = owner.fake_ui.of(u"open_url"_s);
    QCOMPARE(opened.size(), 1);
    QCOMPARE(opened[0].url, QUrl::fromLocalFile(report));
}

// Holds the index of an archive locked so that its imports wait on it.
struct IndexLock {
    // Opens the archive's index file by name in the root and starts an exclusive transaction. The
    // transaction holds the lock until release commits it.
    explicit IndexLock(const QString& root) : db(QDir(root).filePath(u"档案索引.sqlite3"_s))
    {
        db.exec(u"BEGIN EXCLUSIVE");
    }
    void release() { db.exec(u"COMMIT"); }
    tamsel::sqlite::Connection db;
};

// Installs one fake device with a single 1280×720 Jpeg format at 30 fps. The raw pointer is
// returned so the test can drive the port after the workflow receives it.
FakeCameraPort* give_fake_cameras(PhotoWorkflow* w)
{
    auto* port = new FakeCameraPort;
    port->devices = {{"usb", u"USB Camera"_s, {{1280, 720, 30, 30, u"Format_Jpeg"_s}}}};
    w->set_camera_port_factory([port] { return std::unique_ptr<tamsel::CameraPort>(port); });
    return port;
}

}  // namespace

class TestPhotoImport final : public QObject {
    Q_OBJECT
private slots:
    void batch_with_duplicate_and_failures()
    {
        FakeOwner owner;
        owner.build_workflows();
        PhotoWorkflow* w = activity(owner);
        QDir home(owner.home.path());
        const QString fresh = write_image(home.filePath(u"new.png"_s));
        const QString dup = home.filePath(u"dup.png"_s);
        QVERIFY(QFile::copy(fresh, dup));  // same content, same batch: a duplicate
        const QString bad1 = write_bytes(home.filePath(u"坏图1.jpg"_s), "no image");
        const QString bad2 = write_bytes(home.filePath(u"bad2.png"_s), "no image either");
        w->add_files({fresh, bad1, dup, bad2});
        // The spy records every progress value, so the last one can be checked after the batch.
        QSignalSpy progress(w->progress, &QProgressBar::valueChanged);

        w->import_files();
        // While importing, the page and settings are disabled and the progress bar shows. The wait
        // ends when the page is enabled again.
        QVERIFY(w->importing());
        QVERIFY(!w->import_page()->isEnabled());
        QVERIFY(!owner.settings_widget->isEnabled());
        QVERIFY(w->progress->isVisibleTo(w->import_page()));
        QTRY_VERIFY(w->import_page()->isEnabled());

        // Only the two failures stay queued, in queue order and as canonical paths; the archived
        // photo and the duplicate leave the queue.
        QCOMPARE(w->files, (QStringList{QFileInfo(bad1).canonicalFilePath(), QFileInfo(bad2).canonicalFilePath()}));
        QCOMPARE(w->count->text(), u"2 张照片待归档 · 本批使用上方同一日期和上方归档信息"_s);
        QVERIFY(owner.settings_widget->isEnabled());
        QVERIFY(w->progress->isHidden());
        QCOMPARE(progress.last().at(0).toInt(), 100);
        // The owner is refreshed once per batch. The archive holds one record because the copy was
        // skipped.
        QCOMPARE(owner.refreshes, 1);
        QCOMPARE(owner.archive().search().size(), size_t(1));

        const QString report = home.filePath(u"最近导入错误.txt"_s);
        // The report names each file without its folder, one failure per line, joined by CRLF with
        // no line break at the end.
        expect_report(owner, report, u"坏图1.jpg: 文件不是可读取的图片\r\nbad2.png: 文件不是可读取的图片"_s.toUtf8());
        // A failed check inside expect_report only leaves that helper, so the test stops here
        // itself.
        if (QTest::currentTestFailed()) return;

        QCOMPARE(owner.notices.size(), size_t(1));
        QCOMPARE(owner.notices[0].title, u"归档完成"_s);
        QCOMPARE(owner.notices[0].message,
                 u"已归档 1 张，跳过重复 1 张，失败 2 张。 失败项保留在列表；详情已写入本地错误日志。"_s);
        // The summary is marked as an error because two files failed.
        QVERIFY(owner.notices[0].error);
    }

    void clean_batch_leaves_old_report()
    {
        FakeOwner owner;
        owner.build_workflows();
        PhotoWorkflow* w = owner.flows[ATTENDANCE];
        // The attendance page needs an area before it imports.
        w->location->setCurrentIndex(1);
        const QString report = owner.home.filePath(u"最近导入错误.txt"_s);
        write_bytes(report, "old report");
        w->add_files({write_image(owner.home.filePath(u"a.jpg"_s), Qt::red),
                      write_image(owner.home.filePath(u"b.jpg"_s), Qt::blue)});
        w->import_files();
        QTRY_VERIFY(!w->importing() && w->import_page()->isEnabled());
        QVERIFY(w->files.isEmpty());
        QVERIFY(!w->commit->isEnabled());
        // A batch without failures leaves the earlier report untouched and opens nothing.
        QCOMPARE(read_bytes(report), QByteArray("old report"));
        QVERIFY(owner.fake_ui.of(u"open_url"_s).isEmpty());
        QCOMPARE(owner.notices.size(), size_t(1));
        QCOMPARE(owner.notices[0].message, u"已归档 2 张，跳过重复 0 张，失败 0 张。"_s);
        // A summary without failures is not marked as an error.
        QVERIFY(!owner.notices[0].error);
        // The records carry the page's details.
        const auto records = owner.archive().search();
        QCOMPARE(records.size(), size_t(2));
        // The page's details are stored as JSON text, and the chosen area also becomes the
        // record's subject.
        QCOMPARE(records[0].details, u"{\"负责区域\": \"3号楼\"}"_s);
        QCOMPARE(records[0].subject, u"3号楼"_s);
    }

    void report_that_cannot_be_written()
    {
        FakeOwner owner;
        owner.build_workflows();
        PhotoWorkflow* w = activity(owner);
        QDir(owner.home.path()).mkdir(u"最近导入错误.txt"_s);  // a folder in the report's place
        // The refresh throws DatabaseError, and its message becomes the first notice without
        // stopping the rest of the batch handling.
        owner.on_refresh = [] { throw tamsel::DatabaseError(u"database is locked"_s); };
        const QString bad = write_bytes(owner.home.filePath(u"bad.jpg"_s), "x");
        w->add_files({bad});
        w->import_files();
        QTRY_VERIFY(!w->importing() && w->import_page()->isEnabled());
        // The failed file stays queued, and settings are enabled again.
        QCOMPARE(w->files.size(), 1);
        QVERIFY(owner.settings_widget->isEnabled());
        QVERIFY(owner.fake_ui.of(u"open_url"_s).isEmpty());
        // There are three notices: the refresh error, an error for the report that could not be
        // written, and the summary.
        QCOMPARE(owner.notices.size(), size_t(3));
        QCOMPARE(owner.notices[0].message, u"database is locked"_s);
        QVERIFY(owner.notices[1].error && !owner.notices[1].message.isEmpty());
        QCOMPARE(owner.notices[2].title, u"归档完成"_s);
        QVERIFY(owner.notices[2].message.startsWith(u"已归档 0 张，跳过重复 0 张，失败 1 张。"_s));
        // With no report written, the summary leaves out the sentence that points to it.
        QVERIFY(!owner.notices[2].message.contains(u"详情已写入"_s));
    }

    void archived_but_not_confirmed_data()
    {
        QTest::addColumn<bool>("with_failure");
        QTest::addColumn<bool>("report_unconfirmed");  // the settings folder's sync fails too
        QTest::newRow("every photo archived") << false << false;
        QTest::newRow("with a failed file") << true << false;
        QTest::newRow("the report not confirmed either") << false << true;
    }

    // The rows are committed and name their copies, but the index folder's sync fails: the photos count as archived
    // and leave the queue (imported again they would only be skipped), and the summary and the report say that they
    // may not last. The report lists failures first, then the photos not confirmed.
    void archived_but_not_confirmed()
    {
#ifndef Q_OS_LINUX
        // The failure is injected through the file-system recorder, which is built on Linux only,
        // so other systems skip this test.
        QSKIP("the failure is made by the file-system recorder, built on Linux");
#else
        QFETCH(bool, with_failure);
        QFETCH(bool, report_unconfirmed);
        FakeOwner owner;
        owner.build_workflows();
        PhotoWorkflow* w = activity(owner);
        // A first photo of the day makes its folders: after it, the index folder's sync is the only one that fails.
        w->add_files({write_image(owner.home.filePath(u"a.png"_s), Qt::red)});
        w->import_files();
        QTRY_VERIFY(!w->importing() && w->import_page()->isEnabled());
        QCOMPARE(owner.archive().search().size(), size_t(1));

        const QString root = owner.archive().root;
        const QString home = QDir(owner.home.path()).canonicalPath();
        // Builds two rules for set_fs_failures, each naming a folder and EIO. Without
        // report_unconfirmed both name the archive root; with it, the second names the home folder
        // where the report is written.
        const QString rules =
            u"fsync-dir:=%1:%3;fsync-dir:=%2:%3"_s.arg(root, report_unconfirmed ? home : root).arg(EIO);
        // set_fs_failures returns false when the recorder is not loaded, and the test is then
        // skipped.
        if (!tamsel::test::set_fs_failures(qPrintable(rules)))
            QSKIP("needs the file-system recorder preloaded, as CTest runs this test");
        QStringList batch{write_image(owner.home.filePath(u"b.png"_s), Qt::blue)};
        if (with_failure) batch << write_bytes(owner.home.filePath(u"bad.jpg"_s), "no image");
        // b and c differ in colour from a and from each other, so none of them is skipped as a
        // duplicate.
        batch << write_image(owner.home.filePath(u"c.png"_s), Qt::yellow);
        w->add_files(batch);
        w->import_files();
        QTRY_VERIFY(!w->importing() && w->import_page()->isEnabled());
        // The rules are cleared before any check, so a failed comparison cannot leave them active
        // for later writes.
        tamsel::test::set_fs_failures("");

        // not_lasting gives the sentence used for items that were written but not confirmed to
        // last.
        const QString text = tamsel::test::not_lasting(owner.archive().db);
        const QString report = owner.home.filePath(u"最近导入错误.txt"_s);
        const QString said = report_unconfirmed ? text + u' ' + tamsel::test::not_lasting(report) : text;
        // b and c leave the queue even though they are unconfirmed; only bad.jpg stays, and only
        // when it is present.
        QCOMPARE(w->files, with_failure ? QStringList{QFileInfo(batch[1]).canonicalFilePath()} : QStringList());
        const auto records = owner.archive().search();
        QCOMPARE(records.size(), size_t(3));
        // All three records exist, and each of their files reads as OK.
        for (const auto& r : records) QCOMPARE(owner.archive().file_status(r.path), tamsel::STATUS_OK.toString());

        const QString failed = with_failure ? u"bad.jpg: 文件不是可读取的图片\r\n"_s : QString();
        // The report lists the failed file first, then each unconfirmed photo with the not-lasting
        // text.
        expect_report(owner, report, (failed + u"b.png: "_s + text + u"\r\nc.png: "_s + text).toUtf8());
        if (QTest::currentTestFailed()) return;

        // The first notice is the summary of the earlier one-photo batch.
        QCOMPARE(owner.notices.size(), size_t(2));
        QCOMPARE(owner.notices[1].title, u"归档完成"_s);
        // Even without a failed file, the summary names the report, because the unconfirmed photos
        // are listed in it. When the report itself is unconfirmed, its own not-lasting text
        // follows.
        QCOMPARE(owner.notices[1].message,
                 with_failure
                     ? u"已归档 2 张，跳过重复 0 张，失败 1 张。 失败项保留在列表；详情已写入本地错误日志。 "_s + said
                     : u"已归档 2 张，跳过重复 0 张，失败 0 张。 详情已写入本地错误日志。 "_s + said);
        QVERIFY(owner.notices[1].error);
#endif
    }

    void report_bytes_data()
    {
        QTest::addColumn<QStringList>("failures");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("one") << QStringList{u"a.jpg: 错"_s} << u"a.jpg: 错"_s.toUtf8();
        // Entries are joined by CRLF, with no trailing break.
        QTest::newRow("two") << QStringList{u"a: x"_s, u"b: y"_s} << QByteArray("a: x\r\nb: y");
        // Line breaks inside an entry, whether LF, CR or CRLF, each become CRLF.
        QTest::newRow("breaks inside") << QStringList{u"a: x\ny"_s, u"b: 1\r\n2\r3"_s}
                                       << QByteArray("a: x\r\ny\r\nb: 1\r\n2\r\n3");
    }

    void report_bytes()
    {
        QFETCH(QStringList, failures);
        QFETCH(QByteArray, bytes);
        QCOMPARE(tamsel::import_report_bytes(failures), bytes);
    }

    void two_pages_at_once_and_a_photo_during_import()
    {
        FakeOwner owner;
        owner.build_workflows();
        // Each page imports into its own archive, so that each can be held back on its own.
        const QString root_a = owner.home.filePath(u"archive-a"_s);
        const QString root_b = owner.home.filePath(u"archive-b"_s);
        PhotoWorkflow* a = owner.flows[ATTENDANCE];
        a->location->setCurrentIndex(1);
        PhotoWorkflow* b = activity(owner);
        a->add_files({write_image(owner.home.filePath(u"a.jpg"_s), Qt::red)});
        b->add_files({write_image(owner.home.filePath(u"b.jpg"_s), Qt::blue)});

        owner.replace_archive(root_a);
        // Each batch lands in the archive that is in place when its import_files is called, as the
        // counts at the end show. The lock is taken before a imports, so a's worker waits on the
        // index until release.
        IndexLock lock_a(root_a);
        a->import_files();
        owner.replace_archive(root_b);
        IndexLock lock_b(root_b);
        b->import_files();
        QVERIFY(a->importing() && b->importing());

        // A photo arrives on page a while it imports: it stays queued.
        const QString late = write_image(owner.home.filePath(u"late.jpg"_s), Qt::yellow);
        a->add_files({late});
        // The queue holds the original a.jpg, still being imported, and the late photo.
        QCOMPARE(a->files.size(), 2);

        // b is released first and finishes while a still waits.
        lock_b.release();
        QTRY_VERIFY(!b->importing() && b->import_page()->isEnabled());
        QVERIFY(a->importing());
        QVERIFY(!owner.settings_widget->isEnabled());  // a is still importing

        lock_a.release();
        QTRY_VERIFY(!a->importing() && a->import_page()->isEnabled());
        QVERIFY(owner.settings_widget->isEnabled());
        // Only the late photo remains after a's batch.
        QCOMPARE(a->files, QStringList{QFileInfo(late).canonicalFilePath()});
        QVERIFY(b->files.isEmpty());
        // Each archive received exactly its own page's photo.
        QCOMPARE(tamsel::Archive(root_a).search().size(), size_t(1));
        QCOMPARE(tamsel::Archive(root_b).search().size(), size_t(1));
    }

    void camera_window_per_page()
    {
        FakeOwner owner;
        owner.build_workflows();
        PhotoWorkflow* comp = owner.flows[COMPETITION];
        PhotoWorkflow* att = owner.flows[ATTENDANCE];
        FakeCameraPort* comp_port = give_fake_cameras(comp);
        give_fake_cameras(att);
        comp->stop_camera();  // never opened: nothing happens
        QVERIFY(comp->camera_dialog == nullptr);

        comp->open_camera();
        tamsel::CameraDialog* dialog = comp->camera_dialog;
        QVERIFY(dialog && dialog->isVisible());
        // The window title carries the page title.
        QCOMPARE(dialog->windowTitle(), u"相机采集 · 三项竞赛"_s);
        // Captured photos go to a folder under home.
        QCOMPARE(dialog->inbox, QDir(owner.home.path()).filePath(u"相机待整理"_s));
        QCOMPARE(dialog->parent(), &owner.window);
        comp->open_camera();  // the same window again
        QCOMPARE(comp->camera_dialog, dialog);
        // Reopening reuses the window, and the devices are listed only once.
        QCOMPARE(comp_port->list_calls, 1);

        // A saved photo joins the page's queue, with its full path as tooltip.
        dialog->toggle_camera();
        // toggle_camera has opened the camera.
        QVERIFY(comp->camera_connected());
        comp_port->frame(true);
        dialog->take_photo();
        // A capture stays pending from take_photo until the port completes the save; at that point
        // the photo joins the queue.
        QVERIFY(comp->capture_pending());
        comp_port->save_pending();
        QCOMPARE(comp->files.size(), 1);
        // Camera photos get a name starting with "相机_".
        QVERIFY(comp->queue->item(0)->text().startsWith(u"相机_"_s));
        QCOMPARE(comp->queue->item(0)->toolTip(), QDir::toNativeSeparators(comp->files[0]));

        // Opening the attendance camera closes the idle competition window and releases its camera.
        att->open_camera();
        QVERIFY(!dialog->isVisible());
        QVERIFY(comp->camera() == nullptr);
        QVERIFY(!comp_port->camera_open());
        QVERIFY(att->camera_dialog && att->camera_dialog->isVisible());
        QCOMPARE(att->camera_dialog->windowTitle(), u"相机采集 · 班主任驻班签到"_s);

        // While the attendance window saves a photo, the competition camera cannot open.
        FakeCameraPort& att_port = static_cast<FakeCameraPort&>(att->camera_dialog->port());
        att->camera_dialog->toggle_camera();
        att_port.frame(true);
        att->camera_dialog->take_photo();
        // While the attendance capture is pending, opening the competition camera is refused with
        // an error notice, and its window stays closed.
        comp->open_camera();
        QCOMPARE(owner.notices.size(), size_t(1));
        QCOMPARE(owner.notices[0].title, u"正在拍摄"_s);
        QCOMPARE(owner.notices[0].message, u"请等待另一窗口保存照片。"_s);
        QVERIFY(owner.notices[0].error);
        QVERIFY(!dialog->isVisible());
        att->stop_camera();  // refused while saving
        QVERIFY(att->camera_dialog->isVisible() && att->camera_connected());
        att_port.save_pending();
        QCOMPARE(att->files.size(), 1);
        // The saved photo went only to the attendance queue.
        QCOMPARE(comp->files.size(), 1);

        owner.flows[ACTIVITY]->open_camera();  // no camera on the activity page
        // No dialog is created, and the attendance window stays open.
        QVERIFY(owner.flows[ACTIVITY]->camera_dialog == nullptr);
        QVERIFY(att->camera_dialog->isVisible());

        // A capture that hears nothing holds the other camera only until its time limit.
        att->camera_dialog->take_photo();
        comp->open_camera();
        QCOMPARE(owner.notices.size(), size_t(2));
        QVERIFY(!dialog->isVisible());
        // capture_timeout is called directly instead of waiting for the time limit, and it clears
        // the pending capture.
        att->camera_dialog->capture_timeout();
        QVERIFY(!att->capture_pending());
        // Now the competition window opens with no new notice and the attendance window closes;
        // the timed-out capture added nothing to the queue.
        comp->open_camera();
        QCOMPARE(owner.notices.size(), size_t(2));
        QVERIFY(dialog->isVisible());
        QVERIFY(!att->camera_dialog->isVisible());
        QCOMPARE(att->files.size(), 1);
    }
};

QTEST_MAIN(TestPhotoImport)
#include "test_photo_import.moc"
