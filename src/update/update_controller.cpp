/*
 * Schedules update checks and reacts to their results. Two timers and check_manual call
 * UpdateManager::check, and the manager's signals come back through wire() into the underscore
 * handlers. Each handler runs inside guarded, so an exception becomes a status line instead of
 * leaving a signal emission. A newer manifest leads, after the user's consent, to one
 * DownloadDialog held in `dialog`, which progress updates and failure or finish closes. Starting
 * the installer needs a second consent, an idle host and a fresh verify_installer before launch_
 * runs and the host hands over.
 */
#include "update/update_controller.h"

#include "core/error.h"
#include "core/settings.h"
#include "core/text.h"
#include "forms/ui_port.h"
#include "platform/platform.h"
#include "update/download_dialog.h"
#include "update/update_host.h"

#include <QTimer>
#include <QtDebug>

#include <exception>

using namespace Qt::StringLiterals;

namespace tamsel {

namespace {

// 6 h × 3,600 s × 1,000 ms = 21,600,000, well inside int.
constexpr int kCheckIntervalMs = 21'600'000;  // 6 hours
constexpr int kFirstCheckMs = 15'000;

// Must equal the manager's cancellation text exactly. _download_failed compares against it to pass
// over the user's own cancellation without a message box.
const QString kCancelled = u"已取消更新下载"_s;

// The stored manifest address; a value that is not text counts as none.
QString stored_address(const Settings& settings)
{
    const json::Value* value = settings.data.find(u"update_manifest_url");
    // A missing key and a non-string value both give an empty address.
    return value && value->is_string() ? value->to_string() : QString();
}

// Release notes as shown: any JSON value, null counting as none.
QString notes_text(const json::Value& notes)
{
    return notes.is_null() ? QString() : strip_ws(manifest_text(notes));
}

}  // namespace

QString current_version()
{
    return running_version(platform::installed_version(APP_ID.toString()), platform::build_version());
}

UpdateController::UpdateController(UpdateHost& host, Settings& settings, QObject* parent)
    : UpdateController(host, settings, new UpdateManager(current_version()), &platform::start_detached, parent)
{
}

UpdateController::UpdateController(UpdateHost& host, Settings& settings, UpdateManager* manager_, Launcher launch,
                                   QObject* parent)
    : QObject(parent), manager(manager_), host_(host), settings_(settings), launch_(std::move(launch))
{
    // In both constructors the controller becomes the manager's owner.
    manager->setParent(this);
    wire();
    timer = new QTimer(this);
    timer->setInterval(kCheckIntervalMs);
    // Timer slots are handlers too, so they also go through guarded.
    connect(timer, &QTimer::timeout, this, [this] { guarded([this] { check_automatic(); }); });
    timer->start();
    first_check = new QTimer(this);
    first_check->setSingleShot(true);
    first_check->setInterval(kFirstCheckMs);
    connect(first_check, &QTimer::timeout, this, [this] { guarded([this] { check_automatic(); }); });
    first_check->start();
}

void UpdateController::wire()
{
    connect(manager, &UpdateManager::checkFinished, this,
            [this](const Manifest& manifest, bool manual) { guarded([&] { _check_finished(manifest, manual); }); });
    connect(manager, &UpdateManager::checkFailed, this,
            [this](const QString& message, bool manual) { guarded([&] { _check_failed(message, manual); }); });
    connect(manager, &UpdateManager::downloadProgress, this,
            [this](qint64 received, qint64 total) { guarded([&] { _download_progress(received, total); }); });
    connect(manager, &UpdateManager::downloadFinished, this, [this](const QString& path, const Manifest& manifest) {
        guarded([&] { _download_finished(path, manifest); });
    });
    connect(manager, &UpdateManager::downloadFailed, this,
            [this](const QString& message) { guarded([&] { _download_failed(message); }); });
}

template <typename F>
void UpdateController::guarded(F&& body)
{
    try {
        body();
    } catch (const Error& e) {
        emit statusChanged(e.message());
    } catch (const std::exception& e) {
        qWarning("update: %s", e.what());
        // Exceptions other than Error are also logged, since their text was not written for the
        // user.
        emit statusChanged(QString::fromUtf8(e.what()));
    }
}

bool auto_checks_enabled(const Settings& settings)
{
    const json::Value* enabled = settings.data.find(u"auto_check_updates");
    // A missing key means on; a present one is read through counts_as_true.
    return !enabled || counts_as_true(*enabled);
}

QString UpdateController::version() const
{
    return manager->current_version;
}

void UpdateController::check_manual()
{
    emit statusChanged(u"正在检查更新…"_s);
    // An empty or invalid address is still passed on, so the manager reports it as a failure with
    // a message box.
    manager->check(stored_address(settings_), true);
}

void UpdateController::check_automatic()
{
    if (!auto_checks_enabled(settings_)) return;
    const QString address = stored_address(settings_);
    // Without an address a scheduled check does nothing at all, not even a status line.
    if (address.isEmpty()) return;
    manager->check(address, false);
}

void UpdateController::_check_finished(const Manifest& manifest, bool manual)
{
    // "_newer" is set by the manager after the signature check, overwriting any value the document
    // itself carries.
    if (!counts_as_true(manifest.value(u"_newer"))) {
        const QString text = u"当前 "_s + version() + u" 已是最新版本"_s;
        emit statusChanged(text);
        if (manual) host_.ui().inform(host_.window_widget(), u"没有可用更新"_s, text);
        return;
    }
    const QString fresh = manifest_text(manifest.value(u"version"));
    emit statusChanged(u"发现新版本 "_s + fresh);
    emit trayNotice(u"发现新版本"_s, u"Qelvar Tamsel "_s + fresh + u" 已可下载。"_s);
    // A scheduled check while the window is hidden stops at the status line and the tray notice.
    if (!manual && !host_.is_visible()) return;

    QString notes = notes_text(manifest.value(u"notes"));
    if (notes.isEmpty()) notes = u"发布者没有提供更新说明。"_s;
    const QString mandatory =
        counts_as_true(manifest.value(u"mandatory")) ? u"\n\n此版本被标记为必须更新。"_s : QString();
    const QString content = u"当前版本："_s + version() + u"\n新版本："_s + fresh + u"\n\n"_s + notes + mandatory +
                            u"\n\n现在下载并安装吗？"_s;
    if (host_.ui().confirm(host_.window_widget(), u"发现新版本 "_s + fresh, content, u"下载并安装"_s, u"稍后"_s))
        _start_download(manifest);
}

void UpdateController::_check_failed(const QString& message, bool manual)
{
    emit statusChanged(u"检查更新失败："_s + message);
    if (manual) host_.ui().inform(host_.window_widget(), u"检查更新失败"_s, message);
}

void UpdateController::_start_download(const Manifest& manifest)
{
    // A second consent while a download runs: the running download keeps the one dialog, and the manager would
    // ignore the request anyway.
    if (manager->downloading()) return;
    // Any dialog left from an earlier download is closed first, so `dialog` only ever refers to
    // one.
    close_dialog();
    auto* fresh = new DownloadDialog(manifest_text(manifest.value(u"version")), host_.window_widget());
    dialog = fresh;
    // Cancelling goes straight to the manager. The dialog stays open until downloadFailed arrives
    // and close_dialog runs.
    connect(fresh, &DownloadDialog::cancelRequested, manager, &UpdateManager::cancel_download);
    fresh->show();
    manager->download(manifest);
}

void UpdateController::_download_progress(qint64 received, qint64 total)
{
    // `dialog` is a QPointer, so a deleted dialog reads as null here.
    if (dialog) dialog->set_progress(received, total);
}

void UpdateController::close_dialog()
{
    if (!dialog) return;
    // accept rather than reject, because the overridden reject only asks for cancellation.
    dialog->accept();
    dialog->deleteLater();
    dialog = nullptr;
}

void UpdateController::_download_failed(const QString& message)
{
    close_dialog();
    emit statusChanged(u"更新下载失败："_s + message);
    // On the user's own cancellation only the status line changes.
    if (message != kCancelled) host_.ui().inform(host_.window_widget(), u"更新下载失败"_s, message);
}

void UpdateController::_download_finished(const QString& path, const Manifest& manifest)
{
    close_dialog();
    emit statusChanged(u"版本 "_s + manifest_text(manifest.value(u"version")) + u" 已下载并通过校验"_s);
    if (!host_.ui().confirm(
            host_.window_widget(), u"更新已准备好"_s,
            u"安装包已通过签名和 SHA-256 校验。程序将退出并启动安装向导，待办、配置和档案数据不会被删除。"_s,
            u"退出并安装"_s, u"稍后"_s))
        return;
    // Checked only after consent, so a long wait at the question still sees the current state.
    if (host_.busy()) {
        host_.ui().inform(host_.window_widget(), u"暂时无法安装"_s,
                          u"请等待当前归档、拍摄或档案核对任务完成后再安装更新。"_s);
        return;
    }
    // The file may have changed since it was verified (the question waits for the user as long as it likes).
    try {
        manager->verify_installer(path, manifest);
    } catch (const Error& e) {
        emit statusChanged(u"更新下载失败："_s + e.message());
        host_.ui().inform(host_.window_widget(), u"更新下载失败"_s, e.message());
        return;
    }
    // A launcher that reports false leaves the verified installer in place and names its path.
    if (!launch_(path)) {
        host_.ui().inform(host_.window_widget(), u"无法启动安装程序"_s, path);
        return;
    }
    // Reached only after consent, an idle host, a fresh verification and a successful launch.
    host_.hand_over_to_installer();
}

}  // namespace tamsel
