/*
 * Backs the TrayIcon interface with Qt's QSystemTrayIcon. SystemTrayIcon holds the real icon as a
 * member and forwards its activated and messageClicked signals as its own, while DesktopTray
 * reports whether a tray exists and creates these icons.
 */
#include "shell/tray.h"

#include <QIcon>
#include <QMenu>

namespace tamsel {

namespace {

class SystemTrayIcon final : public TrayIcon {
public:
    SystemTrayIcon(const QIcon& icon, QObject* parent) : TrayIcon(parent), icon_(icon)
    {
        connect(&icon_, &QSystemTrayIcon::activated, this, &TrayIcon::activated);
        connect(&icon_, &QSystemTrayIcon::messageClicked, this, &TrayIcon::messageClicked);
    }

    void set_tool_tip(const QString& text) override { icon_.setToolTip(text); }
    void set_context_menu(QMenu* menu) override { icon_.setContextMenu(menu); }
    void show() override { icon_.show(); }
    void hide() override { icon_.hide(); }
    void show_message(const QString& title, const QString& message, int msecs) override
    {
        icon_.showMessage(title, message, QSystemTrayIcon::Information, msecs);
    }

private:
    QSystemTrayIcon icon_;
};

}  // namespace

bool DesktopTray::available() const
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

TrayIcon* DesktopTray::create(const QIcon& icon, QObject* parent)
{
    // The icon is hidden until show() is called, and `parent` owns and deletes it.
    return new SystemTrayIcon(icon, parent);
}

}  // namespace tamsel
