#pragma once

// Lets the program live in the notification area: closing the main window hides it there, the tray menu brings it
// back or quits, and balloons tell about the hidden window and update notices.

#include <QObject>
#include <QSystemTrayIcon>

#include <functional>
#include <memory>

class QAction;
class QApplication;
class QIcon;
class QMenu;

namespace tamsel {

class TrayIcon;
class TraySystem;
class Window;

class TrayController final : public QObject {
public:
    // Without a system tray (asked once, here) nothing is set up: the program then ends with its last window.
    TrayController(QApplication* app, Window* window, const QIcon& icon, TraySystem& system);
    ~TrayController() override;

    // Shows the main window normal, raised and active; the single-instance activation handler.
    void restore_main();
    void tray_activated(QSystemTrayIcon::ActivationReason reason);
    // The hint balloon, once per run.
    void show_background_notice();
    void show_update_notice(const QString& title, const QString& message);
    // Really closes the window (refused while work runs) and ends the event loop.
    void quit_application();

    QApplication* app;
    Window* window;
    bool notified = false;
    TrayIcon* tray = nullptr;  // null without a system tray; a Qt child of the application
    std::unique_ptr<QMenu> menu;
    QAction* open_action = nullptr;
    QAction* todo_action = nullptr;
    QAction* update_action = nullptr;
    QAction* quit_action = nullptr;
    // Ends the event loop; tests replace it.
    std::function<void()> quit;
};

}  // namespace tamsel
