// The import pages inside the real main window: their navigation order, drops on the window reaching the import
// page shown last, and the window refusing drops and a real close while a page imports.

#include "core/archive.h"
#include "core/sqlite.h"
#include "fluent/fluent.h"
#include "photo/photo_workflow.h"
#include "shell/main_window.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>
#include <QtTest>

#include "../support/fake_ui.h"

using namespace Qt::Literals::StringLiterals;
using tamsel::PhotoWorkflow;
using tamsel::Window;

namespace {

bool drop_urls(QWidget* window, const QList<QUrl>& urls)
{
    QMimeData mime;
    mime.setUrls(urls);
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &drop);
    return drop.isAccepted();
}

QString write_image(const QString& path)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::gray);
    if (!image.save(path)) qFatal("cannot write %s", qPrintable(path));
    return path;
}

}  // namespace

class TestPhotoWindow final : public QObject {
    Q_OBJECT
private slots:
    void pages_drops_and_close()
    {
        QTemporaryDir home;
        Window window(home.path(), std::make_unique<tamsel::FakeUi>());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QList<PhotoWorkflow*> flows = window.workflows();
        QCOMPARE(flows.size(), 3);
        QCOMPARE(flows[0]->category_name, u"三项竞赛"_s);
        QCOMPARE(flows[1]->category_name, u"班主任夜自修早读驻班签到表"_s);
        QCOMPARE(flows[2]->category_name, u"活动照片"_s);
        QVERIFY(!flows[2]->allow_camera);
        QStringList routes;
        for (const fluent::NavigationItem* item : window.navigationInterface->items()) routes << item->routeKey();
        const qsizetype at = routes.indexOf(u"competitionArchive"_s);
        QVERIFY(at >= 0);
        // The score page sits between the competition and the attendance pages.
        QCOMPARE(routes.mid(at, 4), (QStringList{u"competitionArchive"_s, u"competitionScores"_s, u"attendanceArchive"_s,
                                                 u"activityPhotoArchive"_s}));

        // At first drops go to the competition page.
        const QString photo = write_image(home.filePath(u"照片.png"_s));
        QVERIFY(drop_urls(&window, {QUrl::fromLocalFile(photo), QUrl::fromLocalFile(home.path())}));
        QCOMPARE(flows[0]->files.size(), 1);
        QCOMPARE(window.stackedWidget->currentWidget(), flows[0]->import_page());
        const auto bars = fluent::InfoBar::bars(&window);
        QCOMPARE(bars.size(), 1);
        QCOMPARE(bars[0]->title(), u"部分文件未添加"_s);
        QCOMPARE(bars[0]->content(), u"1 个文件格式不支持或不是文件。"_s);

        // After the activity page was shown, drops go there.
        window.switch_to(flows[2]->import_page());
        QVERIFY(drop_urls(&window, {QUrl::fromLocalFile(photo)}));
        QCOMPARE(flows[2]->files.size(), 1);

        // While the activity page imports (held back by a lock on the index), drops and a real close are refused.
        flows[2]->activity_name->setText(u"运动会"_s);
        tamsel::sqlite::Connection lock(window.archive().db);
        lock.exec(u"BEGIN EXCLUSIVE");
        flows[2]->import_files();
        QVERIFY(flows[2]->importing());
        QVERIFY(!drop_urls(&window, {QUrl::fromLocalFile(photo)}));
        window.force_exit = true;
        QVERIFY(!window.close());
        QCOMPARE(fluent::InfoBar::bars(&window).last()->title(), u"正在处理"_s);
        lock.exec(u"COMMIT");
        QTRY_VERIFY(!flows[2]->importing() && flows[2]->files.isEmpty());
        QCOMPARE(window.archive().search().size(), size_t(1));
        QVERIFY(window.close());
    }
};

QTEST_MAIN(TestPhotoWindow)
#include "test_photo_window.moc"
