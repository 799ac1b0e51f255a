#pragma once

// The user's side of the signed update: when checks run (15 s after start, then every 6 hours, and on request),
// the status line, tray notices and message boxes, the download dialog, and the hand-over to a verified installer
// after the user's second consent.

#include "update/updater.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QTimer;

namespace tamsel {

class DownloadDialog;
class Settings;
class UpdateHost;

// The running application's version: the larger of the version recorded for the installed application under APP_ID
// and the build's own (running_version).
QString current_version();

// Whether scheduled checks run: on when `auto_check_updates` is missing, else as its value counts as a flag
// (counts_as_true, so a hand-edited 1 is on). The settings page ticks its box by the same reading.
bool auto_checks_enabled(const Settings& settings);

class UpdateController final : public QObject {
    Q_OBJECT

public:
    // Starts an installer without arguments, detached; false when it could not be started.
    using Launcher = std::function<bool(const QString& path)>;

    // The program's controller: the network, the installed version, platform::start_detached.
    UpdateController(UpdateHost& host, Settings& settings, QObject* parent = nullptr);
    // With a manager of the caller's (it becomes the controller's child) and a launcher of its own.
    UpdateController(UpdateHost& host, Settings& settings, UpdateManager* manager, Launcher launch,
                     QObject* parent = nullptr);

    // The running version handed to the manager; the settings page shows "当前版本：" + version().
    QString version() const;

    // A check on the user's request: the status "正在检查更新…", then the outcome, with message boxes.
    void check_manual();
    // A scheduled check: nothing when automatic checks are off or no address is set; silent unless news come.
    void check_automatic();

    // Handlers of the manager's signals (public so tests can drive them).
    void _check_finished(const Manifest& manifest, bool manual);
    void _check_failed(const QString& message, bool manual);
    void _start_download(const Manifest& manifest);
    void _download_progress(qint64 received, qint64 total);
    void _download_failed(const QString& message);
    void _download_finished(const QString& path, const Manifest& manifest);

    UpdateManager* manager = nullptr;
    QPointer<DownloadDialog> dialog;  // the dialog of the running download
    QTimer* timer = nullptr;          // every 6 hours
    QTimer* first_check = nullptr;    // once, 15 s after construction

signals:
    void trayNotice(const QString& title, const QString& message);
    void statusChanged(const QString& text);

private:
    void wire();
    void close_dialog();
    // Handlers run inside signal emissions: nothing may escape them.
    template <typename F>
    void guarded(F&& body);

    UpdateHost& host_;
    Settings& settings_;
    Launcher launch_;
};

}  // namespace tamsel
