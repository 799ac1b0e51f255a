#pragma once

// The system tray as the tray controller uses it. DesktopTray is the real notification area; tests give a fake.

#include <QObject>
#include <QSystemTrayIcon>

class QIcon;
class QMenu;

namespace tamsel {

class TrayIcon : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual void set_tool_tip(const QString& text) = 0;
    virtual void set_context_menu(QMenu* menu) = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
    // A balloon with the information icon.
    virtual void show_message(const QString& title, const QString& message, int msecs) = 0;

signals:
    void activated(QSystemTrayIcon::ActivationReason reason);
    void messageClicked();
};

class TraySystem {
public:
    virtual ~TraySystem() = default;
    virtual bool available() const = 0;
    // A new, hidden icon with `parent` as its Qt parent.
    virtual TrayIcon* create(const QIcon& icon, QObject* parent) = 0;
};

class DesktopTray final : public TraySystem {
public:
    bool available() const override;
    TrayIcon* create(const QIcon& icon, QObject* parent) override;
};

}  // namespace tamsel
