#pragma once

// The process's start-up: identity, one instance, main window, tray and event loop.

#include "shell/single_instance.h"

#include <QString>

#include <functional>

class QWidget;

namespace tamsel {

class TraySystem;

// What start-up reaches of the desktop, so that tests can run the real program headless.
struct StartupPorts {
    QString instance_name = QString::fromUtf16(INSTANCE_NAME);
    // Shows a start-up failure; by default a critical message box without parent.
    std::function<void(const QString& title, const QString& text)> critical;
    // The system tray; by default the desktop's.
    TraySystem* tray = nullptr;
    // Called right after the main window is shown, before the event loop runs (the start-up benchmark).
    std::function<void(QWidget* window)> shown;
};

// The absolute path of `name` in the folder "assets" beside the executable (links resolved); existence not tested.
QString asset_path(const QString& name);

// Installs Qt's own Chinese texts (the "qtbase_zh_CN" catalogue in `folder`, by default Qt's translations folder) on
// the application, so that the standard dialogs and buttons speak Chinese. False, and nothing installed, when the
// catalogue is missing or unreadable: Qt's English texts stay.
bool install_qt_translations(const QString& folder = {});

// Writes a start-up failure to standard error (title, line feed, text) instead of showing it.
void print_critical(const QString& title, const QString& text);

// Start-up and the event loop; returns the process's exit code. The arguments go to Qt unchanged.
int main(int argc, char* argv[], const StartupPorts& ports = {});

}  // namespace tamsel
