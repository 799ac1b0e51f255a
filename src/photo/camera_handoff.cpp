// The import page's camera window: one per page, made on first use and reused, one open at a time.

#include "core/settings.h"
#include "photo/camera_dialog.h"
#include "photo/photo_workflow.h"

#include <QDir>

using namespace Qt::Literals::StringLiterals;

namespace tamsel {

QObject* PhotoWorkflow::camera() const
{
    // Null until open_camera first makes the window.
    return camera_dialog ? camera_dialog->camera() : nullptr;
}

bool PhotoWorkflow::capture_pending() const
{
    return camera_dialog && camera_dialog->capture_pending();
}

void PhotoWorkflow::open_camera()
{
    if (!allow_camera) return;
    // Only one camera window is open at a time, so the others are closed first. A window that is
    // still saving a capture cancels this open instead.
    for (PhotoWorkflow* other : owner.workflows()) {
        if (!other || other == this) continue;
        if (other->capture_pending()) {
            notify(u"正在拍摄"_s, u"请等待另一窗口保存照片。"_s, true);
            return;
        }
        other->stop_camera();
    }
    // The window is made once and kept, and later calls only raise it. Each photo it saves is
    // queued on this page.
    if (!camera_dialog) {
        const QString inbox = QDir(settings().home).filePath(CAMERA_INBOX_NAME.toString());
        camera_dialog = new CameraDialog(owner.window_widget(), inbox, nav_title, camera_port_factory_());
        connect(camera_dialog, &CameraDialog::photoSaved, this, &PhotoWorkflow::photo_saved);
    }
    camera_dialog->show();
    camera_dialog->raise();
    camera_dialog->activateWindow();
}

void PhotoWorkflow::stop_camera()
{
    // A window that is still saving a capture stays open.
    if (camera_dialog && !camera_dialog->capture_pending()) camera_dialog->close();
}

void PhotoWorkflow::photo_saved(const QString& path)
{
    // Errors from queuing the saved file go to the message bar instead of out of the signal.
    guarded([this, &path] { add_files({path}); });
}

}  // namespace tamsel
