// The tray controller over a fake tray: menu, balloons, activation and the quit that the close policy may refuse.

#include "busy_thread.h"
#include "fake_tray.h"

#include "shell/main_window.h"
#include "shell/tray_controller.h"

#include <QAction>
#include <QApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using tamsel::TrayController;
using tamsel::Window;
using tamsel::test::BusyThread;
using tamsel::test::FakeTraySystem;

// Each test builds its own FakeTraySystem and TrayController over the window that init creates;
// the bool given to FakeTraySystem decides whether a system tray is reported available.
class TestTray final : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // A new temporary home for every test, so nothing one Window writes under its home reaches
        // the next test.
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        window_ = std::make_unique<Window>(dir_->filePath(u"home"_s));
        // The first test compares cache keys, so the controller must hand this very QIcon to the
        // tray icon rather than load its own copy from the file.
        icon_ = QIcon(QStringLiteral(TAMSEL_ASSETS_DIR "/app-logo.png"));
    }

    void cleanup()
    {
        // The window goes before the directory because its home path lies inside dir_.
        window_.reset();
        dir_.reset();
        // A controller with a tray turns quitOnLastWindowClosed off; restoring Qt's default here
        // lets the no-tray test see the controller leave it on.
        QApplication::setQuitOnLastWindowClosed(true);
    }

    void with_a_tray_everything_is_set_up()
    {
        FakeTraySystem system(true);
        TrayController tray(qApp, window_.get(), icon_, system);
        QVERIFY(tray.tray);
        auto* icon = system.icon();
        QVERIFY(icon->visible);
        QCOMPARE(icon->tool_tip, u"Qelvar Tamsel"_s);
        QCOMPARE(icon->parent(), qApp);
        QCOMPARE(icon->icon.cacheKey(), icon_.cacheKey());
        // With a tray the program must outlive its last window, so close hides the window instead
        // of ending the run.
        QVERIFY(!QApplication::quitOnLastWindowClosed());
        QVERIFY(window_->minimize_to_tray);
        QVERIFY(!tray.notified);

        // The controller's unique_ptr owns the menu; the final check of no QObject parent keeps it
        // from being deleted a second time by a parent.
        QCOMPARE(icon->menu.data(), tray.menu.get());
        QStringList entries;
        // Separators become "-" so the grouping is checked together with the texts and their
        // order.
        for (const QAction* action : tray.menu->actions())
            entries << (action->isSeparator() ? u"-"_s : action->text());
        QCOMPARE(entries, QStringList({u"打开主窗口"_s, u"打开我的待办"_s, u"检查软件更新"_s, u"-"_s, u"退出程序"_s}));
        tray.todo_action->trigger();
        QVERIFY(window_->todo_window->isVisible());
        QVERIFY(!tray.menu->parent());
    }

    void without_a_tray_the_program_ends_with_its_last_window()
    {
        FakeTraySystem system(false);
        TrayController tray(qApp, window_.get(), icon_, system);
        QVERIFY(!tray.tray);
        QVERIFY(!tray.menu);
        QVERIFY(!system.icon());
        QVERIFY(QApplication::quitOnLastWindowClosed());
        QVERIFY(!window_->minimize_to_tray);

        // Nothing listens: no balloon anywhere, and the activation handler still works.
        emit window_->hiddenToTray();
        emit window_->updateNotice(u"新版本"_s, u"说明"_s);
        QVERIFY(!tray.notified);
        tray.restore_main();
        QVERIFY(window_->isVisible());
        // close returns true here because minimize_to_tray is off, so the window really closes
        // instead of hiding.
        QVERIFY(window_->close());
        QVERIFY(!window_->isVisible());
    }

    void background_balloon_once_per_run()
    {
        FakeTraySystem system(true);
        TrayController tray(qApp, window_.get(), icon_, system);
        window_->show();
        // The first close hides to the tray and shows the balloon; after restore_main the second
        // close hides again, but notified is already true, so the list holds one 5000 ms balloon.
        QVERIFY(!window_->close());
        QVERIFY(!window_->isVisible());
        tray.restore_main();
        QVERIFY(!window_->close());
        QVERIFY(!window_->isVisible());

        const auto& balloons = system.icon()->balloons;
        QCOMPARE(balloons.size(), 1);
        QCOMPARE(balloons[0].title, u"Qelvar Tamsel仍在运行"_s);
        QCOMPARE(balloons[0].message, u"可通过右下角托盘图标重新打开；需要彻底关闭时请选择“退出程序”。"_s);
        QCOMPARE(balloons[0].msecs, 5000);
        QVERIFY(tray.notified);
    }

    void update_notices_are_8000_ms_balloons()
    {
        FakeTraySystem system(true);
        TrayController tray(qApp, window_.get(), icon_, system);
        // Update notices are not limited by notified: each emission shows an 8000 ms balloon and
        // the flag stays false, so the background balloon can still appear later.
        emit window_->updateNotice(u"发现新版本"_s, u"1.2.3 可以更新"_s);
        emit window_->updateNotice(u"发现新版本"_s, u"1.2.4 可以更新"_s);
        const auto& balloons = system.icon()->balloons;
        QCOMPARE(balloons.size(), 2);
        QCOMPARE(balloons[1].title, u"发现新版本"_s);
        QCOMPARE(balloons[1].message, u"1.2.4 可以更新"_s);
        QCOMPARE(balloons[1].msecs, 8000);
        QVERIFY(!tray.notified);
    }

    void activation_data()
    {
        // Only Trigger and DoubleClick restore the window; Context, MiddleClick and Unknown leave
        // it hidden.
        QTest::addColumn<QSystemTrayIcon::ActivationReason>("reason");
        QTest::addColumn<bool>("restores");
        QTest::newRow("click") << QSystemTrayIcon::Trigger << true;
        QTest::newRow("double click") << QSystemTrayIcon::DoubleClick << true;
        QTest::newRow("context menu") << QSystemTrayIcon::Context << false;
        QTest::newRow("middle click") << QSystemTrayIcon::MiddleClick << false;
        QTest::newRow("unknown") << QSystemTrayIcon::Unknown << false;
    }

    void activation()
    {
        QFETCH(QSystemTrayIcon::ActivationReason, reason);
        QFETCH(bool, restores);
        FakeTraySystem system(true);
        TrayController tray(qApp, window_.get(), icon_, system);
        // Shown maximized before hiding, so a restoring activation is also checked to bring it
        // back unmaximized.
        window_->showMaximized();
        QVERIFY(!window_->close());
        QVERIFY(!window_->isVisible());
        emit system.icon()->activated(reason);
        QCOMPARE(window_->isVisible(), restores);
        if (restores)
            QVERIFY(!window_->isMaximized());
    }

    void balloon_click_and_open_action_restore()
    {
        FakeTraySystem system(true);
        TrayController tray(qApp, window_.get(), icon_, system);
        window_->hide();
        // messageClicked is a click on a balloon; it and the menu's open action both restore the
        // hidden window.
        emit system.icon()->messageClicked();
        QVERIFY(window_->isVisible());
        window_->hide();
        tray.open_action->trigger();
        QVERIFY(window_->isVisible());
    }

    void quit_refused_while_busy()
    {
        FakeTraySystem system(true);
        TrayController tray(qApp, window_.get(), icon_, system);
        int quits = 0;
        // The quit hook is replaced with a counter so the test's own event loop is not ended.
        tray.quit = [&quits] { ++quits; };
        auto worker = std::make_unique<BusyThread>();
        // While the worker returned here runs, quitting is refused: the window comes back with one
        // info bar, the icon stays and quit is never called.
        window_->audit_worker = [&worker] { return worker.get(); };
        worker->begin();
        window_->hide();

        tray.quit_action->trigger();
        QVERIFY(window_->isVisible());
        QVERIFY(!window_->force_exit);
        QVERIFY(system.icon()->visible);
        QCOMPARE(quits, 0);
        const auto bars = fluent::InfoBar::bars(window_.get());
        QCOMPARE(bars.size(), 1);
        QCOMPARE(bars.first()->title(), u"正在核对"_s);

        // force_exit is back to false: the next close hides to the tray again.
        QVERIFY(!window_->close());
        QVERIFY(!window_->isVisible());
    }

    void quit_when_idle_ends_the_loop()
    {
        FakeTraySystem system(true);
        TrayController tray(qApp, window_.get(), icon_, system);
        int quits = 0;
        tray.quit = [&quits] { ++quits; };
        window_->hide();
        window_->show_todo_window();
        // Called directly instead of through the action; hiding during quit is not a hide to the
        // tray, so no background balloon is shown and the icon is hidden.
        tray.quit_application();
        QCOMPARE(quits, 1);
        QVERIFY(!window_->isVisible());
        QVERIFY(!window_->todo_window->isVisible());
        QVERIFY(!system.icon()->visible);
        QVERIFY(system.icon()->balloons.isEmpty());
    }

private:
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<Window> window_;
    QIcon icon_;
};

QTEST_MAIN(TestTray)
#include "test_tray.moc"
