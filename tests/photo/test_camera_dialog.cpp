// The camera window driven through a fake camera: device and format choice, connecting, the wait for a first
// frame, captures into the inbox, and what is refused while a photo is being saved. One smoke test runs the real
// window on a machine without a camera.

#include "forms/window_fit.h"
#include "fake_camera_port.h"
#include "fluent/fluent.h"
#include "photo/camera_dialog.h"

#include <QCameraDevice>
#include <QFile>
#include <QMediaDevices>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cerrno>

#ifdef Q_OS_LINUX
#include "../support/unsynced.h"
#endif

using namespace Qt::Literals::StringLiterals;
using tamsel::CameraDeviceInfo;
using tamsel::CameraDialog;

namespace {

// The device id is the UTF-8 form of its description, so a test can compare what the port opened
// against a plain byte string such as Other.
CameraDeviceInfo device(const QString& description, std::vector<tamsel::CameraFormatInfo> formats = {})
{
    return {description.toUtf8(), description, std::move(formats)};
}

// Two sizes in two pixel formats, listed smallest first. The dialog reorders them and preselects
// the full-HD JPEG one.
std::vector<tamsel::CameraFormatInfo> usb_formats()
{
    return {{1280, 720, 30, 30, u"Format_YUYV"_s},
            {1920, 1080, 30, 30, u"Format_YUYV"_s},
            {1920, 1080, 30, 30, u"Format_Jpeg"_s}};
}

QStringList items(const QComboBox* box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
    return out;
}

// Owns a temporary home and a dialog built over a fake port. The dialog takes ownership of the
// port, while port stays as a raw pointer so the test can drive it. dir is declared first, so it
// outlives the dialog.
struct Rig {
    QTemporaryDir dir;
    FakeCameraPort* port = new FakeCameraPort;
    std::unique_ptr<CameraDialog> dialog;

    // By default the inbox lies two levels below a folder that does not exist yet, so a capture
    // must create the missing parents.
    explicit Rig(QList<CameraDeviceInfo> devices, const QString& inbox_below = u"home/相机待整理"_s)
    {
        port->devices = std::move(devices);
        dialog = std::make_unique<CameraDialog>(nullptr, dir.filePath(inbox_below), u"三项竞赛"_s,
                                                std::unique_ptr<tamsel::CameraPort>(port));
    }

    // Connected with a first frame seen.
    void ready()
    {
        dialog->toggle_camera();
        port->frame(true);
    }
};

// The size shown is that of the first valid frame, the fake's default of 1280 × 720, not the size
// of the format asked for.
const QString READY_TEXT = u"相机已就绪 · 实际预览 1280 × 720 · 可以拍摄"_s;

}  // namespace

class TestCameraDialog final : public QObject {
    Q_OBJECT
private slots:
    void window_texts()
    {
        Rig rig({device(u"USB Camera"_s)});
        QCOMPARE(rig.dialog->windowTitle(), u"相机采集 · 三项竞赛"_s);
        QCOMPARE(rig.dialog->objectName(), u"cameraCaptureDialog"_s);
        // Both sizes are bounded by the room a framed window has on the dialog's screen, so the
        // test also holds on small screens.
        const QSize room = tamsel::window_room(rig.dialog->screen()->availableGeometry(), true);
        QCOMPARE(rig.dialog->minimumSize(), QSize(820, 620).boundedTo(room));
        QCOMPARE(rig.dialog->size(), QSize(1200, 850).boundedTo(room));
        bool hint = false;
        for (const QLabel* l : rig.dialog->findChildren<QLabel*>())
            hint = hint || l->text() == u"拍摄后加入「三项竞赛」待归档，可连续拍摄。"_s;
        QVERIFY(hint);
        QCOMPARE(rig.dialog->status->text(), u"连接相机后显示大画面预览。"_s);
        // The status is plain text, so a device name or error message containing markup is shown
        // exactly as given.
        QCOMPARE(rig.dialog->status->textFormat(), Qt::PlainText);
        QVERIFY(!rig.dialog->shoot->isEnabled());
        QVERIFY(!rig.dialog->capture_pending());
        QVERIFY(rig.dialog->camera() == nullptr);
    }

    void device_choice_data()
    {
        QTest::addColumn<QStringList>("descriptions");
        QTest::addColumn<int>("selected");
        // A description containing 1080P USB CAMERA in any letter case is preferred over the first
        // device. Among several such devices the first wins, and when none matches the first
        // device is kept.
        QTest::newRow("preferred camera after a webcam")
            << QStringList{u"Integrated Webcam"_s, u"HD 1080P USB CAMERA"_s} << 1;
        QTest::newRow("first of two matching")
            << QStringList{u"Webcam"_s, u"1080P USB Camera A"_s, u"1080p usb camera B"_s} << 1;
        QTest::newRow("none matching") << QStringList{u"Webcam"_s, u"Document camera"_s} << 0;
    }

    void device_choice()
    {
        QFETCH(QStringList, descriptions);
        QFETCH(int, selected);
        QList<CameraDeviceInfo> devices;
        for (const QString& d : descriptions)
            devices << device(d, d == descriptions[selected] ? usb_formats() : decltype(usb_formats()){});
        Rig rig(devices);
        QCOMPARE(items(rig.dialog->devices), descriptions);
        QCOMPARE(rig.dialog->devices->currentIndex(), selected);
        // The formats are those of the chosen device, the JPEG full-HD one preselected.
        QCOMPARE(items(rig.dialog->formats),
                 (QStringList{u"1920 × 1080 · 30 fps · YUYV"_s, u"1920 × 1080 · 30 fps · MJPEG"_s,
                              u"1280 × 720 · 30 fps · YUYV"_s}));
        // Index 1 is the 1920 × 1080 MJPEG entry. Sizes are listed largest first, YUYV comes
        // before MJPEG at the same size, and the JPEG full-HD format is preselected.
        QCOMPARE(rig.dialog->formats->currentIndex(), 1);
        QCOMPARE(rig.dialog->parameters->text(),
                 u"拍摄：1920 × 1080 JPEG · 极高质量 · 预览保持比例。规格来自相机驱动。"_s);
        QVERIFY(rig.dialog->connect_button->isEnabled());
    }

    void device_without_formats()
    {
        Rig rig({device(u"Webcam"_s), device(u"Other"_s, usb_formats())});
        // A device without formats gets a single default entry. For that entry selected_format is
        // empty, and the camera uses its own capture size.
        QCOMPARE(items(rig.dialog->formats), QStringList{u"设备默认规格"_s});
        QVERIFY(!rig.dialog->selected_format());
        QCOMPARE(rig.dialog->parameters->text(), u"使用设备默认拍摄尺寸 · 高质量 JPEG。"_s);
        QVERIFY(rig.dialog->connect_button->isEnabled());
        rig.dialog->devices->setCurrentIndex(1);  // the user picks the other device
        QCOMPARE(rig.dialog->formats->count(), 3);
        rig.dialog->formats->setCurrentIndex(2);
        QCOMPARE(rig.dialog->parameters->text(),
                 u"拍摄：1280 × 720 JPEG · 极高质量 · 预览保持比例。规格来自相机驱动。"_s);
        rig.dialog->toggle_camera();
        QCOMPARE(rig.port->opened_device, QByteArray("Other"));
        QCOMPARE(rig.port->opened_format->width, 1280);
    }

    void no_camera()
    {
        // With no device, the only entry is a placeholder and connecting is disabled, so
        // toggle_camera must not open anything.
        Rig rig({});
        QCOMPARE(items(rig.dialog->devices), QStringList{u"未检测到相机"_s});
        QCOMPARE(items(rig.dialog->formats), QStringList{u"设备默认规格"_s});
        QVERIFY(!rig.dialog->connect_button->isEnabled());
        QCOMPARE(rig.dialog->status->text(), u"未检测到相机，请连接 USB 相机后刷新。"_s);
        rig.dialog->toggle_camera();
        QCOMPARE(rig.port->open_calls, 0);
        QVERIFY(rig.dialog->camera() == nullptr);
    }

    void connect_and_time_out()
    {
        Rig rig({device(u"1080P USB Camera"_s, usb_formats())});
        rig.dialog->toggle_camera();
        QVERIFY(rig.dialog->camera() != nullptr);
        QCOMPARE(rig.port->start_calls, 1);
        // The preselected JPEG format is the one passed to the port.
        QCOMPARE(rig.port->opened_format->pixel_format, u"Format_Jpeg"_s);
        QCOMPARE(rig.dialog->connect_button->text(), u"断开相机"_s);
        QCOMPARE(rig.dialog->status->text(), u"正在连接相机，等待预览画面…"_s);
        QVERIFY(!rig.dialog->devices->isEnabled() && !rig.dialog->formats->isEnabled());
        QVERIFY(!rig.dialog->refresh->isEnabled());
        QVERIFY(rig.dialog->start_timer->isActive());
        // The wait for a first frame is a ten-second single shot. The test calls
        // connection_timeout directly instead of waiting for it.
        QCOMPARE(rig.dialog->start_timer->interval(), 10000);
        QVERIFY(rig.dialog->start_timer->isSingleShot());

        rig.port->frame(false);  // an invalid frame does not end the wait
        QVERIFY(!rig.dialog->frame_seen());
        QVERIFY(!rig.dialog->shoot->isEnabled());

        // On timeout the camera is closed and every choice is enabled again, so the user can try
        // another device or format.
        rig.dialog->connection_timeout();
        QVERIFY(rig.dialog->camera() == nullptr);
        QVERIFY(!rig.port->camera_open());
        QCOMPARE(rig.dialog->status->text(), u"未收到预览画面，请检查相机权限、占用情况，或选择其他规格后重连。"_s);
        QCOMPARE(rig.dialog->connect_button->text(), u"连接相机"_s);
        QVERIFY(rig.dialog->devices->isEnabled() && rig.dialog->formats->isEnabled());
        QVERIFY(rig.dialog->refresh->isEnabled() && rig.dialog->connect_button->isEnabled());
        QVERIFY(!rig.dialog->start_timer->isActive());
    }

    void first_frame_and_disconnect()
    {
        Rig rig({device(u"USB"_s, usb_formats())});
        rig.dialog->toggle_camera();
        rig.port->frame(true, QSize(1280, 720));  // the driver gave less than was asked for
        QCOMPARE(rig.dialog->status->text(), READY_TEXT);
        QVERIFY(!rig.dialog->start_timer->isActive());
        QVERIFY(rig.dialog->shoot->isEnabled());
        rig.port->frame(true, QSize(640, 480));  // later frames leave the status alone
        QCOMPARE(rig.dialog->status->text(), READY_TEXT);
        rig.dialog->connection_timeout();  // late: nothing happens
        QVERIFY(rig.dialog->camera() != nullptr);
        // Once a frame has been seen, the shoot button follows the port's readiness signal in both
        // directions.
        rig.port->set_ready(false);
        QVERIFY(!rig.dialog->shoot->isEnabled());
        rig.port->set_ready(true);
        QVERIFY(rig.dialog->shoot->isEnabled());

        // Disconnecting must keep the chosen format, so that reconnecting uses the same one.
        const int format_before = rig.dialog->formats->currentIndex();
        rig.dialog->toggle_camera();
        QCOMPARE(rig.dialog->status->text(), u"相机已断开，可更换设备或预览规格。"_s);
        QCOMPARE(rig.dialog->connect_button->text(), u"连接相机"_s);
        QCOMPARE(rig.dialog->formats->currentIndex(), format_before);
        QVERIFY(!rig.dialog->shoot->isEnabled());
        rig.port->frame(true);  // a late frame of the released camera is ignored
        QVERIFY(!rig.dialog->frame_seen());
    }

    void captures_count_and_names()
    {
        Rig rig({device(u"USB"_s, usb_formats())});
        QSignalSpy saved(rig.dialog.get(), &CameraDialog::photoSaved);
        rig.dialog->show();
        rig.ready();
        // A file name is 相机_ followed by 32 lowercase hexadecimal digits and .jpg. All three
        // photos are checked against it, and further below for being distinct.
        const QRegularExpression name(u"^相机_[0-9a-f]{32}\\.jpg$"_s);
        for (int n = 1; n <= 3; ++n) {
            if (n == 3) {  // close and show again: the count goes on, the camera must be connected anew
                QVERIFY(rig.dialog->close());
                QVERIFY(rig.dialog->camera() == nullptr);
                rig.dialog->show();
                rig.ready();
            }
            rig.dialog->take_photo();
            QVERIFY(rig.dialog->capture_pending());
            QVERIFY(!rig.dialog->shoot->isEnabled());
            // While a photo is being saved, shooting again, connecting and the done button are all
            // blocked, so only one capture can be pending at a time.
            QVERIFY(!rig.dialog->connect_button->isEnabled() && !rig.dialog->done_button->isEnabled());
            QCOMPARE(rig.dialog->status->text(), u"正在保存照片…"_s);
            const QString path = rig.port->captured.last();
            // The photo goes straight into the inbox folder, not into a folder below it.
            QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(rig.dialog->inbox).absoluteFilePath());
            QVERIFY2(name.match(QFileInfo(path).fileName()).hasMatch(), qPrintable(path));
            QVERIFY(rig.dialog->capture_timer->isActive());
            rig.port->save_pending();
            QVERIFY(!rig.dialog->capture_pending());
            QVERIFY(!rig.dialog->capture_timer->isActive());
            QCOMPARE(saved.count(), n);
            QCOMPARE(saved.last().at(0).toString(), path);
            // The count belongs to the dialog and survives close and show, so the third photo
            // reports 3.
            QCOMPARE(rig.dialog->status->text(),
                     u"已加入待归档 · 本窗口已拍摄 "_s + QString::number(n) + u" 张，可继续拍摄或返回。"_s);
            QVERIFY(rig.dialog->shoot->isEnabled() && rig.dialog->done_button->isEnabled());
        }
        // The three captures gave three different paths.
        QCOMPARE(QSet<QString>(rig.port->captured.cbegin(), rig.port->captured.cend()).size(), 3);
        QVERIFY(QFileInfo(rig.dialog->inbox).isDir());  // made with its missing parent
    }

    void capture_cannot_start()
    {
        Rig rig({device(u"USB"_s, usb_formats())});
        QSignalSpy saved(rig.dialog.get(), &CameraDialog::photoSaved);
        rig.ready();
        // A negative id from capture_to_file means the capture did not start. Nothing is pending,
        // and every button is usable again at once.
        rig.port->next_id = -1;
        rig.dialog->take_photo();
        QVERIFY(!rig.dialog->capture_pending());
        QCOMPARE(rig.dialog->status->text(), u"拍摄失败：相机未能开始拍摄，请重试。"_s);
        QVERIFY(rig.dialog->shoot->isEnabled());
        QVERIFY(rig.dialog->connect_button->isEnabled() && rig.dialog->done_button->isEnabled());
        QCOMPARE(saved.count(), 0);
    }

    void capture_fails()
    {
        Rig rig({device(u"USB"_s, usb_formats())});
        QSignalSpy saved(rig.dialog.get(), &CameraDialog::photoSaved);
        rig.ready();
        rig.dialog->take_photo();
        // The port's message is shown after the failure prefix, and the camera stays open for a
        // retry.
        rig.port->fail_pending(u"Could not save"_s);
        QVERIFY(!rig.dialog->capture_pending());
        QVERIFY(!rig.dialog->capture_timer->isActive());
        QCOMPARE(rig.dialog->status->text(), u"拍摄失败：Could not save"_s);
        QVERIFY(rig.dialog->shoot->isEnabled());
        QCOMPARE(saved.count(), 0);
        rig.dialog->capture_timeout();  // late: nothing happens
        QCOMPARE(rig.dialog->status->text(), u"拍摄失败：Could not save"_s);
        QVERIFY(rig.dialog->camera() != nullptr);
    }

    // A camera that neither saves nor reports an error cannot hold the window: the capture fails after its time
    // limit and the camera is released.
    void silent_capture_times_out()
    {
        Rig rig({device(u"USB"_s, usb_formats())});
        QSignalSpy saved(rig.dialog.get(), &CameraDialog::photoSaved);
        rig.dialog->show();
        rig.ready();
        QVERIFY(!rig.dialog->capture_timer->isActive());
        rig.dialog->take_photo();
        QVERIFY(rig.dialog->capture_timer->isActive());
        QVERIFY(rig.dialog->capture_timer->isSingleShot());
        // A save gets fifteen seconds, after which capture_timeout treats it as lost.
        QCOMPARE(rig.dialog->capture_timer->interval(), 15000);
        // Closing is refused while the capture is pending.
        QVERIFY(!rig.dialog->close());

        // Unlike a reported failure, a timed-out save also releases the camera, so shooting stays
        // disabled until the user reconnects.
        rig.dialog->capture_timeout();
        QVERIFY(!rig.dialog->capture_pending());
        QCOMPARE(rig.dialog->status->text(), u"拍摄失败：相机在 15 秒内没有保存照片，请重新连接相机后再拍摄。"_s);
        QVERIFY(rig.dialog->camera() == nullptr);
        QVERIFY(!rig.port->camera_open());
        QVERIFY(rig.dialog->connect_button->isEnabled() && rig.dialog->done_button->isEnabled());
        QCOMPARE(rig.dialog->connect_button->text(), u"连接相机"_s);
        QVERIFY(!rig.dialog->shoot->isEnabled());
        QCOMPARE(saved.count(), 0);
        QVERIFY(rig.dialog->close());
        QVERIFY(!rig.dialog->isVisible());
    }

    void camera_error_during_capture()
    {
        Rig rig({device(u"USB"_s, usb_formats())});
        rig.ready();
        rig.dialog->take_photo();
        // A camera error during a save ends the pending capture and releases the camera, leaving
        // connect and done usable.
        rig.port->fail_camera(u"Device lost"_s);
        QVERIFY(!rig.dialog->capture_pending());
        QVERIFY(rig.dialog->camera() == nullptr);
        QVERIFY(!rig.port->camera_open());
        QCOMPARE(rig.dialog->status->text(), u"相机错误：Device lost。请检查是否被其他软件占用。"_s);
        QVERIFY(rig.dialog->connect_button->isEnabled() && rig.dialog->done_button->isEnabled());
        QCOMPARE(rig.dialog->connect_button->text(), u"连接相机"_s);
        QVERIFY(!rig.dialog->shoot->isEnabled());
    }

    void close_refused_while_saving()
    {
        Rig rig({device(u"USB"_s, usb_formats())});
        rig.dialog->show();
        rig.ready();
        rig.dialog->take_photo();
        QVERIFY(!rig.dialog->close());
        QVERIFY(rig.dialog->isVisible());
        QCOMPARE(rig.dialog->status->text(), u"正在保存照片，请稍候再关闭。"_s);
        rig.dialog->reject();  // Escape
        QVERIFY(rig.dialog->isVisible());
        QVERIFY(rig.dialog->camera() != nullptr);
        rig.dialog->refresh_devices();  // refused without a word
        rig.dialog->toggle_camera();
        // list_calls stays at 1, the listing made when the dialog was built, so the refused
        // refresh never reached the port.
        QCOMPARE(rig.port->list_calls, 1);
        QVERIFY(rig.dialog->camera() != nullptr);
        rig.port->save_pending();
        QVERIFY(rig.dialog->close());
        QVERIFY(!rig.dialog->isVisible());
        QVERIFY(!rig.port->camera_open());
    }

    void inbox_cannot_be_made()
    {
        QTemporaryDir dir;
        // A plain file named home sits where the inbox's parent folder should be, so making the
        // inbox fails before any capture starts.
        QFile blocker(dir.filePath(u"home"_s));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // The inbox lies below a plain file.
        auto* port = new FakeCameraPort;
        port->devices = {device(u"USB"_s, usb_formats())};
        CameraDialog dialog(nullptr, dir.filePath(u"home/相机待整理"_s), u"x"_s,
                            std::unique_ptr<tamsel::CameraPort>(port));
        dialog.toggle_camera();
        port->frame(true);
        dialog.take_photo();
        QVERIFY(dialog.status->text().startsWith(u"无法保存照片："_s));
        // The status carries a reason after its prefix, not the prefix alone.
        QVERIFY(dialog.status->text().size() > QStringLiteral("无法保存照片：").size());
        QVERIFY(!dialog.capture_pending());
        QVERIFY(dialog.shoot->isEnabled());
        QVERIFY(port->captured.isEmpty());
    }

    // The inbox's new folders cannot be made lasting: no photo is taken into them, the status names the first new
    // folder, and they are gone again, to be made and synced anew at the next photo.
    void inbox_that_cannot_be_confirmed()
    {
#ifndef Q_OS_LINUX
        QSKIP("the failure is made by the file-system recorder, built on Linux");
#else
        Rig rig({device(u"USB"_s, usb_formats())});
        rig.ready();
        // fail_folder_sync arranges for folder syncs under the rig's directory to fail. It returns
        // false when the recorder is not loaded, and the test then skips.
        if (!tamsel::test::fail_folder_sync(rig.dir.path()))
            QSKIP("needs the file-system recorder preloaded, as CTest runs this test");
        rig.dialog->take_photo();
        // Failures are cleared right after the photo, so they do not affect the rest of the test
        // or the rig's cleanup.
        tamsel::test::set_fs_failures("");
        // The expected text is the EIO message followed by the native path of home, the first
        // folder the capture had to create.
        QCOMPARE(rig.dialog->status->text(), u"无法保存照片："_s + tamsel::files::system_error_text(EIO) + u": "_s +
                                                 QDir::toNativeSeparators(rig.dir.filePath(u"home"_s)));
        QVERIFY(!rig.dialog->capture_pending());
        QVERIFY(rig.port->captured.isEmpty());
        // The new home folder was removed again, so the next photo creates and syncs it anew.
        QVERIFY(!QFileInfo::exists(rig.dir.filePath(u"home"_s)));
#endif
    }

    void real_window_without_camera()
    {
        // Runs only on a machine with no video input. The dialog is built without a fake port, so
        // it lists the system's own devices.
        if (!QMediaDevices::videoInputs().isEmpty()) QSKIP("this machine has a camera");
        CameraDialog dialog(nullptr, QDir::temp().filePath(u"unused"_s), u"班主任驻班签到"_s);
        QCOMPARE(items(dialog.devices), QStringList{u"未检测到相机"_s});
        QVERIFY(!dialog.connect_button->isEnabled());
        QCOMPARE(dialog.status->text(), u"未检测到相机，请连接 USB 相机后刷新。"_s);
        dialog.show();
        QVERIFY(dialog.close());
    }
};

// QTEST_MAIN supplies main, which creates the application these widget tests need and runs each
// private slot.
QTEST_MAIN(TestCameraDialog)
#include "test_camera_dialog.moc"
