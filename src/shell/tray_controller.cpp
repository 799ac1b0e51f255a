/*
 * Puts the program into the notification area when a system tray exists. The constructor stops the
 * application from quitting when its last window closes, makes the window hide to the tray, builds
 * the icon with a four-entry menu, and wires tray clicks, balloon clicks and window signals to
 * handlers. Every handler runs inside guarded, so exceptions become warnings. quit_application
 * closes the window with force_exit set and ends the event loop only when that close is accepted.
 */
#include "shell/tray_controller.h"

#include "shell/main_window.h"
#include "shell/tray.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QtDebug>

#include <exception>

using namespace Qt::StringLiterals;

namespace tamsel {

namespace {

constexpr int kBackgroundNoticeMs = 5000;
constexpr int kUpdateNoticeMs = 8000;

// Slots must not let an exception reach the event loop.
template <typename F>
void guarded(F&& body)
{
    try {
        body();
    } catch (const std::exception& e) {
        qWarning("tray: %s", e.what());
    }
}

}  // namespace

TrayController::TrayController(QApplication* app_, Window* window_, const QIcon& icon, TraySystem& system)
    : app(app_), window(window_), quit([] { QCoreApplication::quit(); })
{
    // Returning here leaves tray, menu and the actions null and connects nothing, so the
    // application still quits with its last window.
    if (!system.available())
        return;
    // Without this, hiding the main window to the tray would end the program, since it is the last
    // visible window.
    QApplication::setQuitOnLastWindowClosed(false);
    window->minimize_to_tray = true;
    tray = system.create(icon, app);
    tray->set_tool_tip(u"Qelvar Tamsel"_s);

    // The menu has no Qt parent; the unique_ptr owns it, and the actions are its children, so they
    // are freed with it.
    menu = std::make_unique<QMenu>();
    open_action = new QAction(u"打开主窗口"_s, menu.get());
    todo_action = new QAction(u"打开我的待办"_s, menu.get());
    update_action = new QAction(u"检查软件更新"_s, menu.get());
    quit_action = new QAction(u"退出程序"_s, menu.get());
    connect(open_action, &QAction::triggered, this, [this] { guarded([this] { restore_main(); }); });
    connect(todo_action, &QAction::triggered, this, [this] { guarded([this] { window->show_todo_window(); }); });
    connect(update_action, &QAction::triggered, this,
            [this] { guarded([this] { window->update_controller->check_manual(); }); });
    connect(quit_action, &QAction::triggered, this, [this] { guarded([this] { quit_application(); }); });
    menu->addAction(open_action);
    menu->addAction(todo_action);
    menu->addAction(update_action);
    menu->addSeparator();
    menu->addAction(quit_action);
    tray->set_context_menu(menu.get());

    connect(tray, &TrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) { guarded([&] { tray_activated(reason); }); });
    connect(tray, &TrayIcon::messageClicked, this, [this] { guarded([this] { restore_main(); }); });
    connect(window, &Window::hiddenToTray, this, [this] { guarded([this] { show_background_notice(); }); });
    connect(window, &Window::updateNotice, this, [this](const QString& title, const QString& message) {
        guarded([&] { show_update_notice(title, message); });
    });
    // Hiding on aboutToQuit removes the icon from the notification area however the event loop
    // ends.
    connect(app, &QCoreApplication::aboutToQuit, tray, &TrayIcon::hide);
    tray->show();
}

TrayController::~TrayController() = default;

void TrayController::restore_main()
{
    window->showNormal();
    window->raise();
    window->activateWindow();
}

void TrayController::tray_activated(QSystemTrayIcon::ActivationReason reason)
{
    // Only a single click or a double click restores the window; other activation reasons, such as
    // the context-menu click, are ignored here.
    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
        restore_main();
}

void TrayController::show_background_notice()
{
    // The flag is set before the balloon is shown, so later hides to the tray show nothing.
    if (notified || !tray)
        return;
    notified = true;
    tray->show_message(u"Qelvar Tamsel仍在运行"_s,
                       u"可通过右下角托盘图标重新打开；需要彻底关闭时请选择“退出程序”。"_s, kBackgroundNoticeMs);
}

void TrayController::show_update_notice(const QString& title, const QString& message)
{
    if (tray)
        tray->show_message(title, message, kUpdateNoticeMs);
}

void TrayController::quit_application()
{
    // The window is shown first, so if the close is refused the window stays visible.
    restore_main();
    window->force_exit = true;
    // When close() is refused, force_exit is reset so later closes behave as before, and nothing
    // else is shut down.
    if (!window->close()) {
        window->force_exit = false;
        return;
    }
    // After the close is accepted, the to-do window closes and the icon is hidden before the event
    // loop ends.
    if (window->todo_window)
        window->todo_window->close();
    if (tray)
        tray->hide();
    quit();
}

}  // namespace tamsel
