// The search and settings pages inside the real main window: built in their places, the first search run by the
// constructor, a damaged record no obstacle to start-up, and the window's busy check seeing the page's audit.

#include "../support/fake_ui.h"
#include "core/archive.h"
#include "core/settings.h"
#include "core/sqlite.h"
#include "shell/main_window.h"
#include "shell/search_page.h"
#include "shell/settings_page.h"

#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace tamsel;

class TestPagesInWindow final : public QObject {
    Q_OBJECT

private slots:
    void pages_built_and_first_search_run();
};

void TestPagesInWindow::pages_built_and_first_search_run()
{
    QTemporaryDir home;
    QString root;
    {
        // An archive with an older category and one record whose details were damaged in a synchronised folder.
        Settings settings(home.path());
        root = settings.data.value(u"archive_root").to_string();
        Archive archive(root);
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::blue);
        const QString source = home.filePath(u"a.png"_s);
        QVERIFY(image.save(source));
        QVERIFY(archive.add(source, u"2024-05-01"_s, u"宿舍卫生"_s, u"检查照片"_s));
        QVERIFY(archive.add(source, u"2024-05-02"_s, u"三项竞赛"_s, u"三项竞赛记录表"_s, {}, {},
                            {{u"数据来源"_s, u"学生会"_s}}));
        sqlite::with_connection(archive.db, [](sqlite::Connection& c) {
            c.prepare(u"UPDATE photos SET details='{\"数据来源\": ' WHERE day='2024-05-02'"_s).step();
        });
    }

    auto ui = std::make_unique<FakeUi>();
    Window window(home.path(), std::move(ui));
    SearchPage* search = window.search_view();
    SettingsPage* settings = window.settings_view();
    QVERIFY(search && settings);
    QCOMPARE(window.settings_page(), settings->page());

    QStringList routes;
    for (const fluent::NavigationItem* item : window.navigationInterface->items()) routes << item->routeKey();
    QVERIFY(routes.indexOf(u"archiveSearch"_s) >= 0);
    QVERIFY(routes.indexOf(u"archiveSearch"_s) < routes.indexOf(u"competitionArchive"_s));
    QCOMPARE(window.navigationInterface->item(u"toolSettings"_s)->position(), fluent::NavigationItemPosition::BOTTOM);

    QCOMPARE(search->search_category->itemText(0), u"全部分类"_s);
    QCOMPARE(search->search_category->itemText(1), u"三项竞赛"_s);
    QCOMPARE(search->search_category->itemText(4), u"宿舍卫生"_s);
    QCOMPARE(search->table->rowCount(), 2);
    // The damaged record, shown as without details.
    QCOMPARE(search->table->model()->index(0, 2).data().toString(), QString());
    QCOMPARE(search->search_count->text(), u"找到 2 张照片"_s);
    QVERIFY(!search->search_timer->isActive());

    // The window's owner refresh and busy check reach the page.
    QVERIFY(!window.audit_running());
    QSignalSpy refreshed(search, &SearchPage::refreshed);
    window.refresh_search();
    QCOMPARE(refreshed.count(), 1);
    {
        sqlite::Connection lock(window.archive().db);
        lock.exec(u"BEGIN EXCLUSIVE"_s);
        search->audit_archive();
        QVERIFY(window.audit_running());
        QCOMPARE(window.audit_worker(), search->audit_worker());
        lock.exec(u"COMMIT"_s);
    }
    QTRY_VERIFY(!window.audit_running());
    QTRY_VERIFY(search->audit_button->isEnabled());
    QCOMPARE(search->audit_summary->text(), u"本次核对 2 条：正常 2，文件缺失 0，无法核对 0。文件恢复后可重新核对。"_s);
}

QTEST_MAIN(TestPagesInWindow)
#include "test_pages_in_window.moc"
