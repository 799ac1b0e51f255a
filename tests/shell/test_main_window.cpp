// The main window: settings home, theme, frame, the page factory and message bar, and the drop, close and
// page-switch handling over fake import workflows.

#include "../support/read_file.h"
#include "../support/real_input.h"
#include "busy_thread.h"
#include "fake_workflow.h"

#include "core/archive.h"
#include "core/files.h"
#include "core/settings.h"
#include "forms/window_fit.h"
#include "photo/photo_workflow.h"
#include "scoring/score_store.h"
#include "shell/main_window.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;
using tamsel::Window;
using tamsel::test::BusyThread;
using tamsel::test::FakeWorkflow;
using tamsel::test::read_file;

namespace {

// Creates the parent folders first. Returns true only when the file opens and every byte is
// written.
bool write_file(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Every key the program adds to an existing file, so that loading it writes nothing.
QByteArray settings_without_root(const QByteArray& theme_member)
{
    // theme_member is spliced in first, so it must end with a comma and a newline. For example,
    // "\"theme\": \"dark\",\n  " gives {"theme": "dark", "work_root": "", …}. An empty member puts
    // work_root first. archive_root is never written here.
    return "{\n  " + theme_member + "\"work_root\": \"\",\n  \"update_manifest_url\": \"\",\n"
           "  \"auto_check_updates\": true,\n  \"competition_groups\": {},\n  \"competition_grade_colors\": {}\n}";
}

// Drops reach the widget that accepted the drag's entry, so a drop is sent as the pair.
bool drop_urls(QWidget* window, const QList<QUrl>& urls)
{
    QMimeData mime;
    mime.setUrls(urls);
    // The enter event goes first. If the window refuses it, no drop is sent and the helper returns
    // false.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &drop);
    // The result is whether the window accepted the drop itself.
    return drop.isAccepted();
}

// Each navigation entry as route, text and section, in display order, and the images of their icons.
QStringList navigation_entries(const Window& window)
{
    QStringList entries;
    for (const fluent::NavigationItem* item : window.navigationInterface->items())
        entries << item->routeKey() + u'|' + item->text() + u'|' + QString::number(int(item->position()));
    return entries;
}

QList<QImage> navigation_icons(const Window& window)
{
    QList<QImage> icons;
    for (const fluent::NavigationItem* item : window.navigationInterface->items())
        icons << item->icon().pixmap(QSize(20, 20)).toImage();
    return icons;
}

QList<fluent::InfoBar*> bars(const QWidget* window)
{
    return fluent::InfoBar::bars(window);
}

}  // namespace

class TestMainWindow final : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // Each test gets a fresh temporary folder. home_ is only a path inside it; the window
        // under test decides what is written there.
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        home_ = dir_->filePath(u"home"_s);
    }

    void cleanup()
    {
        // The theme is global to the process and some tests change it, so it is reset to light
        // after each one.
        fluent::setTheme(fluent::Theme::LIGHT);
        dir_.reset();
    }

    void settings_home_data()
    {
        // When given is true, the test's home is passed. Otherwise an empty home is passed, and
        // the window derives its home from the environment.
        QTest::addColumn<bool>("given");
        QTest::addColumn<QString>("local_app_data");  // "-": unset
        QTest::addColumn<QString>("expected");        // relative to the temporary folder
        QTest::newRow("given home is used as it is") << true << u"base"_s << u"home"_s;
        QTest::newRow("LOCALAPPDATA") << false << u"base"_s << u"base/QelvarTamsel"_s;
        // Unset and empty LOCALAPPDATA both fall back to HOME, which points to the temporary user
        // folder.
        QTest::newRow("LOCALAPPDATA unset") << false << u"-"_s << u"user/QelvarTamsel"_s;
        QTest::newRow("LOCALAPPDATA empty") << false << QString() << u"user/QelvarTamsel"_s;
    }

    void settings_home()
    {
        QFETCH(bool, given);
        QFETCH(QString, local_app_data);
        QFETCH(QString, expected);
        const QByteArray old_local = qgetenv("LOCALAPPDATA");
        const QByteArray old_home = qgetenv("HOME");
        // qgetenv returns empty bytes both for an unset variable and for one set to empty, so
        // whether it was set is recorded separately.
        const bool had_local = qEnvironmentVariableIsSet("LOCALAPPDATA");
        // The guard restores both variables on every exit from the test function, including the
        // early return of a failed QCOMPARE.
        auto restore = qScopeGuard([&] {
            had_local ? qputenv("LOCALAPPDATA", old_local) : qunsetenv("LOCALAPPDATA");
            qputenv("HOME", old_home);
        });
        // "-" unsets the variable. An empty QString sets it to empty bytes. Any other value
        // becomes a path inside the temporary folder.
        if (local_app_data == u"-"_s)
            qunsetenv("LOCALAPPDATA");
        else
            qputenv("LOCALAPPDATA", local_app_data.isEmpty() ? QByteArray() : dir_->filePath(local_app_data).toUtf8());
        qputenv("HOME", dir_->filePath(u"user"_s).toUtf8());
        QDir().mkpath(dir_->filePath(u"user"_s));

        Window window(given ? home_ : QString());
        QCOMPARE(QDir::cleanPath(window.settings().home), dir_->filePath(expected));
        QVERIFY(QFile::exists(dir_->filePath(expected + u"/settings.json"_s)));
        // The archive lives in 照片档案 under the canonical home path, so symbolic links in the
        // temporary path are resolved. For example, base gives <canonical base/QelvarTamsel>/照片档案.
        QCOMPARE(QDir::cleanPath(window.archive().root),
                 QDir(dir_->filePath(expected)).canonicalPath() + u"/照片档案"_s);
    }

    void archive_root_fallback_data()
    {
        QTest::addColumn<QByteArray>("member");
        // The three ways the archive root can be unusable: missing, empty, or not a string.
        QTest::newRow("missing") << QByteArray();
        QTest::newRow("empty") << QByteArray("\"archive_root\": \"\",\n  ");
        QTest::newRow("not a text") << QByteArray("\"archive_root\": 42,\n  ");
    }

    void archive_root_fallback()
    {
        QFETCH(QByteArray, member);
        const QString path = home_ + u"/settings.json"_s;
        // The file already holds every key the program adds, so equal bytes before and after prove
        // that the fallback writes nothing back.
        QVERIFY(write_file(path, settings_without_root(member)));
        const QByteArray before = read_file(path);
        Window window(home_);
        QCOMPARE(window.archive().root, QDir(home_).canonicalPath() + u"/照片档案"_s);
        // The index database is created as a file under the fallback root.
        QVERIFY(QFileInfo(window.archive().db).isFile());
        QCOMPARE(read_file(path), before);
    }

    void archive_root_from_settings()
    {
        const QString root = dir_->filePath(u"档案库"_s);
        // A valid archive_root is used as it stands. set_archive replaces it afterwards.
        QVERIFY(write_file(home_ + u"/settings.json"_s,
                           "{\"archive_root\": \"" + root.toUtf8() + "\"}"));
        Window window(home_);
        QCOMPARE(window.archive().root, root);

        const QString other = dir_->filePath(u"另一个"_s);
        window.set_archive(tamsel::Archive(other));
        QCOMPARE(window.archive().root, other);
    }

    void malformed_settings_propagate()
    {
        // A truncated document makes the Window constructor throw tamsel::Error to the caller.
        QVERIFY(write_file(home_ + u"/settings.json"_s, "{\"theme\": "));
        QVERIFY_THROWS_EXCEPTION(tamsel::Error, Window window(home_));
    }

    void theme_data()
    {
        QTest::addColumn<QByteArray>("member");
        QTest::addColumn<bool>("dark");
        // Only the exact text "dark" selects the dark theme. "Dark", a missing key and a
        // non-string value all give light.
        QTest::newRow("dark") << QByteArray("\"theme\": \"dark\",\n  ") << true;
        QTest::newRow("light") << QByteArray("\"theme\": \"light\",\n  ") << false;
        QTest::newRow("Dark") << QByteArray("\"theme\": \"Dark\",\n  ") << false;
        QTest::newRow("missing") << QByteArray() << false;
        QTest::newRow("not a text") << QByteArray("\"theme\": true,\n  ") << false;
    }

    void theme()
    {
        QFETCH(QByteArray, member);
        QFETCH(bool, dark);
        // The theme is first set opposite to the expected one, so each row proves that the window
        // set it.
        fluent::setTheme(dark ? fluent::Theme::LIGHT : fluent::Theme::DARK);
        QVERIFY(write_file(home_ + u"/settings.json"_s, settings_without_root(member)));
        Window window(home_);
        QCOMPARE(fluent::isDarkTheme(), dark);
        // The accent colour is the same for every row.
        QCOMPARE(fluent::themeColor(), QColor(u"#2563eb"_s));
    }

    void frame()
    {
        Window window(home_);
        QCOMPARE(window.windowTitle(), u"Qelvar Tamsel"_s);
        // The designed sizes, within this screen (test_screen_fit checks them on screens of known sizes).
        const QSize room = tamsel::window_room(window.screen()->availableGeometry(), false);
        // boundedTo takes the smaller value in each dimension. With room of 1366×700, the size is
        // 1180×700 and the minimum 920×700.
        QCOMPARE(window.size(), QSize(1180, 840).boundedTo(room));
        QCOMPARE(window.minimumSize(), QSize(920, 720).boundedTo(room));
        QVERIFY(!window.isMicaEffectEnabled());
        QCOMPARE(window.navigationInterface->expandWidth(), 200);
        QCOMPARE(window.navigationInterface->minimumExpandWidth(), 1050);
        QVERIFY(window.acceptDrops());
        QVERIFY(!window.minimize_to_tray);
        QVERIFY(!window.force_exit);
        QVERIFY(!window.audit_worker());
        QVERIFY(!window.audit_running());
        // Three workflows, all of them import workflows. The first one is active from the start.
        QCOMPARE(window.workflows().size(), 3);  // the import pages
        QCOMPARE(window.import_workflows().size(), 3);
        QCOMPARE(window.active_workflow, window.import_workflows().first());
        QVERIFY(window.settings_page());
        QVERIFY(window.score_page());
        QVERIFY(window.class_index);
        QVERIFY(window.competition_config);
        QVERIFY(window.update_controller);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(window.navigationInterface->isExpanded());
    }

    // Start-up's window: the to-do page and the whole navigation first, the other pages right after the first paint.
    void first_page_first()
    {
        QStringList entries;
        QList<QImage> icons;
        {
            const Window whole(home_);
            entries = navigation_entries(whole);
            icons = navigation_icons(whole);
        }
        QCOMPARE(entries.size(), 8);

        // Before it is shown, a FirstPageFirst window has the full navigation but only the to-do
        // page in its stack.
        Window window(home_, {}, Window::Construction::FirstPageFirst);
        QVERIFY(!window.constructed());
        QCOMPARE(navigation_entries(window), entries);
        QCOMPARE(navigation_icons(window), icons);
        QCOMPARE(window.stackedWidget->count(), 1);
        QCOMPARE(window.stackedWidget->currentWidget(), window.todo_page);
        QVERIFY(window.navigationInterface->item(u"todoManager"_s)->isSelected());
        QVERIFY(window.todo_window);
        QVERIFY(window.class_index);
        QVERIFY(!window.settings_page());
        QVERIFY(window.import_workflows().isEmpty());
        QVERIFY(window.acceptDrops());  // a drop now builds the pages first

        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // QTRY_VERIFY runs the event loop until the deferred build finishes or the timeout ends.
        QTRY_VERIFY(window.constructed());
        QCOMPARE(navigation_entries(window), entries);
        QCOMPARE(navigation_icons(window), icons);
        QCOMPARE(window.stackedWidget->count(), 8);
        // Every route from the whole window now has a page. section takes the route before the
        // first |.
        for (const QString& entry : entries)
            QVERIFY(window.pageOf(entry.section(u'|', 0, 0)));
        // Building the other pages leaves the to-do page shown and selected.
        QCOMPARE(window.stackedWidget->currentWidget(), window.todo_page);
        QVERIFY(window.navigationInterface->item(u"todoManager"_s)->isSelected());
        QVERIFY(window.acceptDrops());
        QCOMPARE(window.import_workflows().size(), 3);
        QCOMPARE(window.active_workflow, window.import_workflows().first());
        QVERIFY(window.search_view());
        QVERIFY(window.settings_page());
        QVERIFY(window.competition_config);
    }

    // An entry clicked before its page is built builds the pages and shows it.
    void entry_clicked_before_its_page_exists_data()
    {
        QTest::addColumn<QString>("route");
        // Five routes other than the to-do page, so each one names a page that does not exist yet.
        for (const char* route : {"classQuery", "archiveSearch", "competitionScores", "activityPhotoArchive",
                                  "toolSettings"})
            QTest::newRow(route) << QString::fromLatin1(route);
    }

    void entry_clicked_before_its_page_exists()
    {
        QFETCH(QString, route);
        Window window(home_, {}, Window::Construction::FirstPageFirst);
        // Emitted without showing the window, so the construction checked next happens at once, on
        // the click.
        emit window.navigationInterface->item(route)->clicked();
        QVERIFY(window.constructed());
        QVERIFY(window.pageOf(route));
        QCOMPARE(window.stackedWidget->currentWidget(), window.pageOf(route));
        QCOMPARE(window.navigationInterface->currentRoute(), route);
        QCOMPARE(window.stackedWidget->count(), 8);
    }

    // A page that fails to build after the first paint is reported with the error a whole construction raises.
    void failure_after_the_first_paint()
    {
        // A folder made where the score file would go makes the build fail. The whole
        // construction's message is captured as the reference.
        QVERIFY(QDir().mkpath(QDir(home_).filePath(tamsel::SCORE_FILE_NAME.toString())));
        QString raised;
        try {
            const Window whole(home_);
        } catch (const tamsel::Error& e) {
            raised = e.message();
        }
        QVERIFY(!raised.isEmpty());

        Window window(home_, {}, Window::Construction::FirstPageFirst);
        QStringList reported;
        // The callback receives the failure instead of it being thrown, and its text must equal
        // the reference message.
        window.construction_failed = [&reported](const std::exception& e) { reported << QString::fromUtf8(e.what()); };
        window.show();
        QTRY_COMPARE(reported.size(), 1);
        QCOMPARE(reported.first(), raised);
        QVERIFY(!window.constructed());
        // Nothing is built twice: the pages filed before the failure stay as they are.
        const int pages = window.stackedWidget->count();
        emit window.navigationInterface->item(u"toolSettings"_s)->clicked();
        QCOMPARE(reported.size(), 1);
        QCOMPARE(window.stackedWidget->count(), pages);
    }

    void pages_in_navigation_order()
    {
        Window window(home_);
        const auto first = window.page(u"firstPage"_s, u"第一页"_s, u"说明一"_s, fluent::FluentIcon::CHECKBOX);
        // The true argument places this page in the bottom section.
        const auto bottom = window.page(u"bottomPage"_s, u"设置与扩展"_s, u"说明二"_s, fluent::FluentIcon::SETTING,
                                        true);
        const auto second = window.page(u"secondPage"_s, u"第二页"_s, u"说明三"_s, fluent::FluentIcon::SEARCH);

        QStringList routes;
        QStringList texts;
        QList<fluent::NavigationItemPosition> positions;
        for (const fluent::NavigationItem* item : window.navigationInterface->items()) {
            routes << item->routeKey();
            texts << item->text();
            positions << item->position();
        }
        // The window's own eight pages come first, in their order, with the settings page opening the bottom section.
        QCOMPARE(routes, QStringList({u"todoManager"_s, u"classQuery"_s, u"archiveSearch"_s, u"competitionArchive"_s,
                                      u"competitionScores"_s, u"attendanceArchive"_s, u"activityPhotoArchive"_s,
                                      u"firstPage"_s, u"secondPage"_s, u"toolSettings"_s, u"bottomPage"_s}));
        // Both the window's settings page and the added bottom page are titled 设置与扩展.
        QCOMPARE(texts, QStringList({u"我的待办"_s, u"班级信息查询"_s, u"档案查找"_s, u"三项竞赛"_s, u"三项竞赛计分"_s,
                                     u"班主任驻班签到"_s, u"活动照片归档"_s, u"第一页"_s, u"第二页"_s, u"设置与扩展"_s,
                                     u"设置与扩展"_s}));
        QCOMPARE(positions.last(), fluent::NavigationItemPosition::BOTTOM);
        QCOMPARE(positions.first(), fluent::NavigationItemPosition::TOP);

        // The to-do page, the first one added, is shown first.
        QCOMPARE(window.stackedWidget->currentWidget(), window.todo_page);
        QVERIFY(window.navigationInterface->item(u"todoManager"_s)->isSelected());
        QVERIFY(!window.todo_window->isVisible());
        // The page's signal alone opens the board.
        emit window.todo_page->openBoardRequested();
        QVERIFY(window.todo_window->isVisible());
        window.todo_window->close();
        // Pages added later never take the current place.
        QVERIFY(!window.navigationInterface->item(u"firstPage"_s)->isSelected());
        QVERIFY(window.stackedWidget->currentWidget() != first.page);
        // switch_to shows the page and also moves the navigation's current route to it.
        window.switch_to(second.page);
        QCOMPARE(window.stackedWidget->currentWidget(), second.page);
        QCOMPARE(window.navigationInterface->currentRoute(), u"secondPage"_s);
        QVERIFY(bottom.page);
    }

    void page_layout_and_texts()
    {
        Window window(home_);
        const auto made = window.page(u"toolSettings"_s, u"设置与扩展"_s, u"很长的说明文字"_s,
                                      fluent::FluentIcon::SETTING, true);
        // The page is a resizable scroll area named after the route. Its content widget is named
        // route + "Content" and owns the returned layout.
        QCOMPARE(made.page->objectName(), u"toolSettings"_s);
        QVERIFY(made.page->widgetResizable());
        QWidget* content = made.page->widget();
        QVERIFY(content);
        QCOMPARE(content->objectName(), u"toolSettingsContent"_s);
        QCOMPARE(content->layout(), made.layout);
        // The layout has 28/24 margins and spacing 16, and holds only the title and the
        // word-wrapped subtitle.
        QCOMPARE(made.layout->contentsMargins(), QMargins(28, 24, 28, 24));
        QCOMPARE(made.layout->spacing(), 16);
        QCOMPARE(made.layout->count(), 2);
        auto* title = qobject_cast<fluent::TitleLabel*>(made.layout->itemAt(0)->widget());
        auto* subtitle = qobject_cast<fluent::BodyLabel*>(made.layout->itemAt(1)->widget());
        QVERIFY(title && subtitle);
        QCOMPARE(title->text(), u"设置与扩展"_s);
        QCOMPARE(subtitle->text(), u"很长的说明文字"_s);
        QVERIFY(subtitle->wordWrap());
    }

    void page_sheets_follow_the_theme()
    {
        Window window(home_);
        const auto made = window.page(u"archiveSearch"_s, u"档案查找"_s, u"说明"_s, fluent::FluentIcon::SEARCH);
        QWidget* content = made.page->widget();
        // The sheets use #f5f5f5 in light and #202020 in dark, and they follow each theme change
        // made after the page was built.
        QCOMPARE(made.page->styleSheet(), u"QScrollArea {border: none; background: #f5f5f5;}"_s);
        QCOMPARE(content->styleSheet(), u"QWidget#archiveSearchContent {background: #f5f5f5;}"_s);
        fluent::setTheme(fluent::Theme::DARK);
        QCOMPARE(made.page->styleSheet(), u"QScrollArea {border: none; background: #202020;}"_s);
        QCOMPARE(content->styleSheet(), u"QWidget#archiveSearchContent {background: #202020;}"_s);
        fluent::setTheme(fluent::Theme::LIGHT);
        QCOMPARE(content->styleSheet(), u"QWidget#archiveSearchContent {background: #f5f5f5;}"_s);
    }

    void notify_data()
    {
        // The error flag chooses between the error and success icons. The rest of the bar is the
        // same.
        QTest::addColumn<bool>("error");
        QTest::addColumn<fluent::InfoBarIcon>("kind");
        QTest::newRow("success") << false << fluent::InfoBarIcon::SUCCESS;
        QTest::newRow("error") << true << fluent::InfoBarIcon::ERROR;
    }

    void notify()
    {
        QFETCH(bool, error);
        QFETCH(fluent::InfoBarIcon, kind);
        Window window(home_);
        window.show();
        // The window is shown first, and the bar is parented to it. It stays 7000 ms at the top
        // right, laid out horizontally.
        window.notify(u"标题"_s, u"消息内容"_s, error);
        const auto shown = bars(&window);
        QCOMPARE(shown.size(), 1);
        const fluent::InfoBar* bar = shown.first();
        QCOMPARE(bar->kind(), kind);
        QCOMPARE(bar->title(), u"标题"_s);
        QCOMPARE(bar->content(), u"消息内容"_s);
        QCOMPARE(bar->duration(), 7000);
        QCOMPARE(bar->parentWidget(), &window);
        QCOMPARE(bar->orient(), Qt::Horizontal);
        QCOMPARE(bar->position(), fluent::InfoBarPosition::TOP_RIGHT);
    }

    // Close: tray flag, force_exit and the busy states against the outcome.
    void close_data()
    {
        QTest::addColumn<bool>("tray");
        QTest::addColumn<bool>("force");
        QTest::addColumn<bool>("audit");
        QTest::addColumn<int>("importing");  // index of the importing workflow, -1 for none
        QTest::addColumn<int>("capturing");  // index of the capturing workflow, -1 for none
        QTest::addColumn<QString>("outcome");  // "hidden", "closed" or the refusal's title

        // With the tray flag on and force_exit off, close always hides, even during an audit or an
        // import. It stops no camera and shows no bar.
        QTest::newRow("tray hides") << true << false << false << -1 << -1 << u"hidden"_s;
        QTest::newRow("tray hides during an import") << true << false << true << 1 << 0 << u"hidden"_s;
        QTest::newRow("forced, idle") << true << true << false << -1 << -1 << u"closed"_s;
        // Otherwise a running audit refuses with 正在核对, ahead of any import. An import or a capture
        // refuses with 正在处理. When idle, the window closes.
        QTest::newRow("forced, audit") << true << true << true << -1 << -1 << u"正在核对"_s;
        QTest::newRow("forced, audit and import") << true << true << true << 2 << -1 << u"正在核对"_s;
        QTest::newRow("forced, import") << true << true << false << 2 << -1 << u"正在处理"_s;
        QTest::newRow("forced, capture") << true << true << false << -1 << 1 << u"正在处理"_s;
        QTest::newRow("no tray, idle") << false << false << false << -1 << -1 << u"closed"_s;
        QTest::newRow("no tray, audit") << false << false << true << -1 << -1 << u"正在核对"_s;
        QTest::newRow("no tray, import") << false << false << false << 0 << -1 << u"正在处理"_s;
        // force_exit changes nothing without the tray flag: an idle window simply closes.
        QTest::newRow("no tray, force_exit ignored") << false << true << false << -1 << -1 << u"closed"_s;
    }

    void close()
    {
        QFETCH(bool, tray);
        QFETCH(bool, force);
        QFETCH(bool, audit);
        QFETCH(int, importing);
        QFETCH(int, capturing);
        QFETCH(QString, outcome);

        Window window(home_);
        std::vector<std::unique_ptr<FakeWorkflow>> flows;
        for (int i = 0; i < 3; ++i) {
            // Three fake import pages are added next to the window's own. Only the fakes count
            // stop calls.
            const auto made = window.page(u"flow%1"_s.arg(i), u"导入%1"_s.arg(i), QString(), fluent::FluentIcon::PHOTO);
            flows.push_back(std::make_unique<FakeWorkflow>(made.page));
            // Every fake has an open camera, so each stop_camera call is counted.
            flows.back()->camera_ = true;
            window.add_import_workflow(flows.back().get());
        }
        if (importing >= 0)
            flows[importing]->importing_ = true;
        if (capturing >= 0)
            flows[capturing]->capture_ = true;
        auto worker = std::make_unique<BusyThread>();
        // The window asks this lambda for the audit thread. begin is called only for the rows with
        // an audit.
        window.audit_worker = [&worker] { return worker.get(); };
        if (audit)
            worker->begin();

        window.minimize_to_tray = tray;
        window.force_exit = force;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Created after showing, so the spy counts only hides caused by close.
        QSignalSpy hidden(&window, &Window::hiddenToTray);

        // close returns whether the close event was accepted.
        const bool closed = window.close();
        if (outcome == u"hidden"_s) {
            QVERIFY(!closed);
            QVERIFY(!window.isVisible());
            QCOMPARE(hidden.count(), 1);
            QVERIFY(bars(&window).isEmpty());
            for (const auto& flow : flows)
                QCOMPARE(flow->stop_calls, 0);
            // Every close while hidden to the tray hides again.
            window.show();
            QVERIFY(!window.close());
            QCOMPARE(hidden.count(), 2);
        } else if (outcome == u"closed"_s) {
            QVERIFY(closed);
            QVERIFY(!window.isVisible());
            QCOMPARE(hidden.count(), 0);
            for (const auto& flow : flows)
                QCOMPARE(flow->stop_calls, 1);
        } else {
            QVERIFY(!closed);
            QVERIFY(window.isVisible());
            QCOMPARE(hidden.count(), 0);
            // A refusal leaves force_exit as it was set.
            QCOMPARE(window.force_exit, force);
            const auto shown = bars(&window);
            QCOMPARE(shown.size(), 1);
            QCOMPARE(shown.first()->kind(), fluent::InfoBarIcon::ERROR);
            QCOMPARE(shown.first()->title(), outcome);
            // The bar's text follows its title: an audit asks the user to wait for the check, and
            // an import or capture asks them to wait for the archiving or the photo.
            QCOMPARE(shown.first()->content(), outcome == u"正在核对"_s ? u"请等待核对结束后关闭。"_s
                                                                        : u"请等待本次归档或拍摄完成后关闭。"_s);
            QCOMPARE(shown.first()->duration(), 7000);
            for (const auto& flow : flows)
                QCOMPARE(flow->stop_calls, 0);
        }
    }

    void drag_enter_data()
    {
        QTest::addColumn<bool>("urls");
        QTest::addColumn<bool>("audit");
        QTest::addColumn<int>("importing");
        QTest::addColumn<int>("capturing");
        QTest::addColumn<bool>("accepted");
        // Files are accepted even during an audit or a capture. Plain text, or an import running
        // on any page, refuses the drag.
        QTest::newRow("files") << true << false << -1 << -1 << true;
        QTest::newRow("plain text") << false << false << -1 << -1 << false;
        QTest::newRow("during an audit") << true << true << -1 << -1 << true;
        QTest::newRow("during a capture") << true << false << -1 << 0 << true;
        QTest::newRow("import on the active page") << true << false << 0 << -1 << false;
        QTest::newRow("import on another page") << true << false << 2 << -1 << false;
    }

    void drag_enter()
    {
        QFETCH(bool, urls);
        QFETCH(bool, audit);
        QFETCH(int, importing);
        QFETCH(int, capturing);
        QFETCH(bool, accepted);

        Window window(home_);
        std::vector<std::unique_ptr<FakeWorkflow>> flows;
        for (int i = 0; i < 3; ++i) {
            const auto made = window.page(u"flow%1"_s.arg(i), u"导入%1"_s.arg(i), QString(), fluent::FluentIcon::PHOTO);
            flows.push_back(std::make_unique<FakeWorkflow>(made.page));
            window.add_import_workflow(flows.back().get());
        }
        if (importing >= 0)
            flows[importing]->importing_ = true;
        if (capturing >= 0)
            flows[capturing]->capture_ = true;
        auto worker = std::make_unique<BusyThread>();
        window.audit_worker = [&worker] { return worker.get(); };
        if (audit)
            worker->begin();

        QMimeData mime;
        if (urls)
            mime.setUrls({QUrl::fromLocalFile(dir_->filePath(u"a.jpg"_s))});
        else
            mime.setText(u"文字"_s);
        QDragEnterEvent event(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        // Cleared first, so any acceptance seen afterwards comes from the window.
        event.ignore();
        QCoreApplication::sendEvent(&window, &event);
        QCOMPARE(event.isAccepted(), accepted);
    }

    void drop_goes_to_the_import_page_shown_last()
    {
        Window window(home_);
        const auto other = window.page(u"archiveSearch"_s, u"档案查找"_s, QString(), fluent::FluentIcon::SEARCH);
        std::vector<std::unique_ptr<FakeWorkflow>> flows;
        for (int i = 0; i < 3; ++i) {
            const auto made = window.page(u"flow%1"_s.arg(i), u"导入%1"_s.arg(i), QString(), fluent::FluentIcon::PHOTO);
            flows.push_back(std::make_unique<FakeWorkflow>(made.page));
            window.add_import_workflow(flows.back().get());
        }
        // The fakes stand in for the window's own import pages.
        window.active_workflow = flows[0].get();
        window.switch_to(other.page);
        QCOMPARE(window.active_workflow, flows[0].get());

        const QString photo = dir_->filePath(u"照片.jpg"_s);
        QVERIFY(drop_urls(&window, {QUrl::fromLocalFile(photo), QUrl(u"https://example.invalid/a.jpg"_s),
                                    QUrl::fromLocalFile(dir_->path())}));
        // Local files and folders pass, in their order; the web address is dropped. The drop also
        // shows the import page.
        QCOMPARE(flows[0]->added, QList<QStringList>({{photo, dir_->path()}}));
        QCOMPARE(window.stackedWidget->currentWidget(), flows[0]->import_page());

        // After the third import page was shown, drops go there, even from another page.
        window.switch_to(flows[2]->import_page());
        window.switch_to(other.page);
        QCOMPARE(window.active_workflow, flows[2].get());
        // A drop of web addresses only is still accepted. It hands an empty list to the import
        // page, shows that page and raises no bar.
        QVERIFY(drop_urls(&window, {QUrl(u"https://example.invalid/b.png"_s)}));
        QCOMPARE(flows[2]->added, QList<QStringList>({QStringList()}));
        QCOMPARE(window.stackedWidget->currentWidget(), flows[2]->import_page());
        QVERIFY(bars(&window).isEmpty());
    }

    // Photos dropped on a field or a table of any page are queued on the import page, never typed into the field.
    void files_dropped_on_fields_and_tables_data()
    {
        QTest::addColumn<QString>("route");
        // The placeholder finds the field. An empty placeholder means the first table view of the
        // page is used, through its viewport.
        QTest::addColumn<QString>("placeholder");  // of the field; empty: the page's table
        QTest::newRow("score note") << u"competitionScores"_s << u"可选：具体原因、姓名或复核说明"_s;
        QTest::newRow("to-do note") << u"todoManager"_s << u"可选：补充说明"_s;
        QTest::newRow("class search") << u"classQuery"_s << u"输入班级代码、班名、班主任、教室、学生姓名、学号或寝室"_s;
        QTest::newRow("search table") << u"archiveSearch"_s << QString();
        QTest::newRow("class table") << u"classQuery"_s << QString();
        QTest::newRow("export order table") << u"toolSettings"_s << QString();
        // Showing an import page makes it the one that receives drops.
        QTest::newRow("activity name") << u"activityPhotoArchive"_s << u"必填：例如 2026级新生入学教育"_s;
    }

    void files_dropped_on_fields_and_tables()
    {
        QFETCH(QString, route);
        QFETCH(QString, placeholder);
        Window window(home_);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* page = qobject_cast<QScrollArea*>(window.pageOf(route));
        QVERIFY(page);
        window.switchTo(page);
        QWidget* target = nullptr;
        QLineEdit* field = nullptr;
        // Each field is checked, and the last field whose placeholder matches becomes the target.
        for (QLineEdit* edit : page->findChildren<QLineEdit*>())
            if (!placeholder.isEmpty() && edit->placeholderText() == placeholder) target = field = edit;
        if (placeholder.isEmpty())
            target = page->findChild<QTableView*>()->viewport();
        QVERIFY(target);
        // The target is scrolled into view and events are processed, so the drop lands on a
        // visible widget.
        page->ensureWidgetVisible(target);
        QCoreApplication::processEvents();
        const QString before = field ? field->text() : QString();

        const QString photo = dir_->filePath(u"IMG_20250.jpg"_s);
        const QString other = dir_->filePath(u"IMG_20251.jpg"_s);
        QVERIFY(write_file(photo, "jpeg") && write_file(other, "jpeg"));
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(photo), QUrl::fromLocalFile(other)});
        // The text also carries both addresses, so a field that took the drop as text would
        // change. The field's text is compared at the end.
        mime.setText(mime.urls()[0].toString() + u' ' + mime.urls()[1].toString());
        QVERIFY(tamsel::test::drop_on(target, mime));

        // The active workflow must be one of the window's own photo workflows, not a fake.
        auto* flow = dynamic_cast<tamsel::PhotoWorkflow*>(window.active_workflow);
        QVERIFY(flow);
        // Routes that end in Archive are import pages, so the drop goes to the page it landed on.
        if (route.endsWith(u"Archive"_s))
            QCOMPARE(flow->import_page(), page);
        // Both files are queued in drop order, as resolved by files::resolve.
        QCOMPARE(flow->files, QStringList({tamsel::files::resolve(photo), tamsel::files::resolve(other)}));
        QCOMPARE(window.stackedWidget->currentWidget(), flow->import_page());
        if (field)
            QCOMPARE(field->text(), before);
    }

    // A drop in the first moment, before the pages behind the navigation exist, builds them and is queued.
    void drop_before_the_pages_exist()
    {
        Window window(home_, {}, Window::Construction::FirstPageFirst);
        window.show();
        QVERIFY(!window.constructed());
        const QString photo = dir_->filePath(u"IMG_20250.jpg"_s);
        QVERIFY(write_file(photo, "jpeg"));
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(photo)});
        // The to-do table is the only page that exists yet. Dropping on it builds the rest at
        // once.
        QVERIFY(tamsel::test::drop_on(window.todo_page->table->viewport(), mime));
        QVERIFY(window.constructed());
        // The photo goes to the first workflow, and its import page is shown without any bar.
        QCOMPARE(window.workflows().first()->files, QStringList({tamsel::files::resolve(photo)}));
        QCOMPARE(window.stackedWidget->currentWidget(), window.workflows().first()->import_page());
        QVERIFY(bars(&window).isEmpty());
        // The build the first paint asked for finds nothing left to do.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // After the window is exposed the count is still eight, so the deferred build added
        // nothing twice.
        QCOMPARE(window.stackedWidget->count(), 8);
    }

    void page_change_releases_other_cameras()
    {
        Window window(home_);
        const auto other = window.page(u"archiveSearch"_s, u"档案查找"_s, QString(), fluent::FluentIcon::SEARCH);
        std::vector<std::unique_ptr<FakeWorkflow>> flows;
        for (int i = 0; i < 3; ++i) {
            const auto made = window.page(u"flow%1"_s.arg(i), u"导入%1"_s.arg(i), QString(), fluent::FluentIcon::PHOTO);
            flows.push_back(std::make_unique<FakeWorkflow>(made.page));
            window.add_import_workflow(flows.back().get());
        }
        flows[0]->camera_ = true;
        flows[1]->camera_ = true;
        // The second fake has a camera but is saving a photo, so leaving a page must not stop it.
        flows[1]->capture_ = true;   // saving a photo: left alone
        flows[2]->camera_ = false;   // open window without a camera: left alone

        // Showing an import page stops no camera, not even the page's own.
        window.switch_to(flows[0]->import_page());
        QCOMPARE(window.active_workflow, flows[0].get());
        QCOMPARE(flows[0]->stop_calls, 0);
        QCOMPARE(flows[1]->stop_calls, 0);
        QCOMPARE(flows[2]->stop_calls, 0);

        // Leaving the shown import page stops its camera once. The fake that is capturing and the
        // one without a camera are left alone, and the active workflow stays the first.
        window.switch_to(other.page);
        QCOMPARE(window.active_workflow, flows[0].get());
        QCOMPARE(flows[0]->stop_calls, 1);
        QCOMPARE(flows[1]->stop_calls, 0);
        QCOMPARE(flows[2]->stop_calls, 0);
    }

private:
    std::unique_ptr<QTemporaryDir> dir_;
    QString home_;
};

QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
