/*
 * Stands in for the system tray so tests can read back what was asked of it, instead of showing
 * anything. FakeTraySystem reports a tray as available or not, as fixed at construction. Each
 * create makes a new FakeTrayIcon, parented to the given object and holding the given icon.
 * FakeTrayIcon keeps the last tool tip, menu and visibility, and appends every balloon in the
 * order it was requested.
 */
#pragma once

// A tray that records what the controller asks of it.

#include "shell/tray.h"

#include <QIcon>
#include <QList>
#include <QMenu>
#include <QPointer>

namespace tamsel::test {

struct Balloon {
    QString title;
    QString message;
    int msecs = 0;
};

class FakeTrayIcon final : public TrayIcon {
public:
    using TrayIcon::TrayIcon;

    void set_tool_tip(const QString& text) override { tool_tip = text; }
    void set_context_menu(QMenu* m) override { menu = m; }
    void show() override { visible = true; }
    void hide() override { visible = false; }
    void show_message(const QString& title, const QString& message, int msecs) override
    {
        balloons.append({title, message, msecs});
    }

    QIcon icon;
    QString tool_tip;
    // Guarded pointer, so a menu deleted elsewhere reads back as null instead of dangling.
    QPointer<QMenu> menu;
    bool visible = false;
    QList<Balloon> balloons;
};

class FakeTraySystem final : public TraySystem {
public:
    explicit FakeTraySystem(bool has_tray) : has_tray_(has_tray) {}

    bool available() const override { return has_tray_; }
    TrayIcon* create(const QIcon& icon, QObject* parent) override
    {
        // A second create replaces the kept pointer; icon() returns only the latest icon.
        icon_ = new FakeTrayIcon(parent);
        icon_->icon = icon;
        return icon_;
    }

    FakeTrayIcon* icon() const { return icon_; }

private:
    bool has_tray_;
    // Becomes null when the parent deletes the icon, so icon() never returns a dangling pointer.
    QPointer<FakeTrayIcon> icon_;
};

}  // namespace tamsel::test
