/*
 * Runs the camera capture window over a CameraPort, which lists devices, supplies the preview
 * widget, opens and closes a camera and captures to a file. refresh_devices, then load_formats,
 * then describe_format fill the pickers. toggle_camera opens a camera and waits for its first
 * valid frame, and take_photo asks the port to write a uniquely named JPEG into the inbox. The
 * port's signals come back to photo_saved, photo_error, camera_error, update_ready and
 * frame_received. capture_pending_ blocks refreshing, reconnecting and closing while a capture
 * runs, and two single-shot timers end a connection or a capture that never answers.
 */
#include "photo/camera_dialog.h"

#include "core/error.h"
#include "core/files.h"
#include "forms/ui_helpers.h"
#include "forms/window_fit.h"
#include "fluent/fluent.h"

#include <QCloseEvent>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QTimer>
#include <QUuid>
#include <QVBoxLayout>

#include <exception>

using namespace Qt::Literals::StringLiterals;

namespace tamsel {

namespace {

// A connection that shows no valid frame within this many milliseconds is dropped by
// connection_timeout.
constexpr int CONNECTION_TIMEOUT_MS = 10000;
// Some back ends report nothing when the camera is unplugged mid-capture; a pending capture holds the window, the
// main window's close and the update hand-over, so it must end.
constexpr int CAPTURE_TIMEOUT_MS = 15000;

}  // namespace

QString new_camera_photo_name()
{
    // A fresh UUID per photo keeps names from clashing across shots and windows in the same inbox.
    return u"相机_"_s + QUuid::createUuid().toString(QUuid::Id128) + u".jpg"_s;
}

CameraDialog::CameraDialog(QWidget* parent, const QString& inbox_folder, const QString& destination,
                           std::unique_ptr<CameraPort> port)
    : QDialog(parent), inbox(inbox_folder), port_(port ? std::move(port) : make_qt_camera_port())
{
    build(destination);
    refresh_devices();
}

CameraDialog::~CameraDialog()
{
    // Releases the port's camera even when the dialog is destroyed without being closed.
    port_->close_camera();
}

void CameraDialog::build(const QString& destination)
{
    setObjectName(u"cameraCaptureDialog"_s);
    setWindowTitle(u"相机采集 · "_s + destination);
    setWindowFlags(Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    // Designed at 1200×850 with a minimum of 820×620; both are cut to the screen's room when they
    // do not fit.
    fit_to_screen(this, QSize(1200, 850), QSize(820, 620));
    themed(this, u"QDialog#cameraCaptureDialog {background: #f5f5f5;}"_s,
           u"QDialog#cameraCaptureDialog {background: #202020;}"_s);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(12);
    layout->addWidget(new fluent::TitleLabel(u"相机采集"_s, this));
    layout->addWidget(new fluent::BodyLabel(u"拍摄后加入「"_s + destination + u"」待归档，可连续拍摄。"_s, this));

    auto* form = new QFormLayout();
    devices = new fluent::ComboBox(this);
    formats = new fluent::ComboBox(this);
    form->addRow(new fluent::BodyLabel(u"相机"_s, this), devices);
    form->addRow(new fluent::BodyLabel(u"预览规格"_s, this), formats);
    layout->addLayout(form);

    parameters = new fluent::CaptionLabel(QString(), this);
    parameters->setWordWrap(true);
    layout->addWidget(parameters);

    video = port_->preview(this);
    video->setMinimumSize(640, 320);
    layout->addWidget(video, 1);

    status = new fluent::BodyLabel(u"连接相机后显示大画面预览。"_s, this);
    status->setWordWrap(true);
    status->setTextFormat(Qt::PlainText);  // carries the system's error texts
    layout->addWidget(status);

    auto* buttons = new QHBoxLayout();
    refresh = new fluent::PushButton(u"刷新设备"_s, this);
    connect_button = new fluent::PushButton(u"连接相机"_s, this);
    shoot = new fluent::PrimaryPushButton(u"拍摄并加入待归档"_s, this);
    shoot->setEnabled(false);
    maximize = new fluent::PushButton(u"最大化 / 还原"_s, this);
    done_button = new fluent::PushButton(u"完成并返回"_s, this);
    for (QWidget* b :
         {static_cast<QWidget*>(refresh), static_cast<QWidget*>(connect_button), static_cast<QWidget*>(shoot),
          static_cast<QWidget*>(maximize), static_cast<QWidget*>(done_button)})
        buttons->addWidget(b);
    layout->addLayout(buttons);

    // Results from the camera arrive only through these port signals, apart from the id that
    // capture_to_file returns.
    connect(port_.get(), &CameraPort::image_saved, this, &CameraDialog::photo_saved);
    connect(port_.get(), &CameraPort::capture_failed, this, &CameraDialog::photo_error);
    connect(port_.get(), &CameraPort::ready_changed, this, &CameraDialog::update_ready);
    connect(port_.get(), &CameraPort::frame_arrived, this, &CameraDialog::frame_received);
    start_timer = new QTimer(this);
    start_timer->setSingleShot(true);
    start_timer->setInterval(CONNECTION_TIMEOUT_MS);
    connect(start_timer, &QTimer::timeout, this, &CameraDialog::connection_timeout);
    capture_timer = new QTimer(this);
    capture_timer->setSingleShot(true);
    capture_timer->setInterval(CAPTURE_TIMEOUT_MS);
    connect(capture_timer, &QTimer::timeout, this, &CameraDialog::capture_timeout);
    // Choosing another device reloads its formats; choosing another format rewrites the parameter
    // line.
    connect(devices, &QComboBox::currentIndexChanged, this, &CameraDialog::load_formats);
    connect(formats, &QComboBox::currentIndexChanged, this, &CameraDialog::describe_format);
    connect(refresh, &QAbstractButton::clicked, this, &CameraDialog::refresh_devices);
    connect(connect_button, &QAbstractButton::clicked, this, &CameraDialog::toggle_camera);
    connect(shoot, &QAbstractButton::clicked, this, &CameraDialog::take_photo);
    connect(done_button, &QAbstractButton::clicked, this, &QWidget::close);
    connect(maximize, &QAbstractButton::clicked, this, &CameraDialog::toggle_maximized);
    connect(port_.get(), &CameraPort::camera_failed, this, &CameraDialog::camera_error);
}

void CameraDialog::refresh_devices()
{
    // Refreshing closes the camera, which would strand a pending capture, so it is refused while
    // one runs.
    if (capture_pending_) return;
    stop_camera();
    camera_devices_ = port_->video_inputs();
    {
        // Signals stay blocked while the list is rebuilt, so load_formats runs once, below, rather
        // than on every clear and add.
        const QSignalBlocker block(devices);
        devices->clear();
        int preferred = -1;
        for (int i = 0; i < camera_devices_.size(); ++i) {
            devices->addItem(camera_devices_[i].description);
            // The first device whose description contains this text, in any letter case, is
            // preselected; otherwise entry 0 is.
            if (preferred < 0 && camera_devices_[i].description.toLower().contains(u"1080p usb camera"_s))
                preferred = i;
        }
        // The placeholder entry adds no device, so camera_devices_ stays empty and every index
        // into it stays guarded.
        if (camera_devices_.isEmpty()) devices->addItem(u"未检测到相机"_s);
        devices->setCurrentIndex(std::max(0, preferred));
    }
    load_formats();
    if (camera_devices_.isEmpty()) status->setText(u"未检测到相机，请连接 USB 相机后刷新。"_s);
}

void CameraDialog::load_formats()
{
    available_formats_.clear();
    const int index = devices->currentIndex();
    // The placeholder device at index 0 fails this range check, leaving the format list empty.
    if (index >= 0 && index < camera_devices_.size())
        available_formats_ = distinct_sorted_formats(camera_devices_[index].formats);
    {
        const QSignalBlocker block(formats);
        formats->clear();
        for (const CameraFormatInfo& f : available_formats_) formats->addItem(format_label(f));
        // With no known formats, this placeholder makes selected_format give nothing, so the
        // camera opens with its default format.
        if (available_formats_.empty()) formats->addItem(u"设备默认规格"_s);
        // preferred_format_index gives -1 for an empty list, which is clamped to the placeholder
        // at 0.
        formats->setCurrentIndex(std::max(0, preferred_format_index(available_formats_)));
    }
    connect_button->setEnabled(!camera_devices_.isEmpty());
    describe_format();
}

std::optional<CameraFormatInfo> CameraDialog::selected_format() const
{
    const int index = formats->currentIndex();
    // Index 0 of the format placeholder lies outside the empty list and gives nullopt, meaning the
    // device default.
    if (index >= 0 && index < int(available_formats_.size())) return available_formats_[size_t(index)];
    return std::nullopt;
}

void CameraDialog::describe_format()
{
    parameters->setText(format_description(selected_format()));
}

void CameraDialog::toggle_camera()
{
    // A pending capture keeps the current connection; both connecting and disconnecting wait for
    // it to end.
    if (capture_pending_) return;
    if (camera_) {
        stop_camera();
        status->setText(u"相机已断开，可更换设备或预览规格。"_s);
        return;
    }
    const int index = devices->currentIndex();
    // The "no camera" placeholder fails this check, so nothing opens.
    if (index < 0 || index >= camera_devices_.size()) return;
    camera_ = port_->open_camera(camera_devices_[index], selected_format());
    // Each connection waits for its own first frame. The pickers stay locked until stop_camera, so
    // a connected camera cannot change under them.
    frame_seen_ = false;
    devices->setEnabled(false);
    formats->setEnabled(false);
    refresh->setEnabled(false);
    connect_button->setText(u"断开相机"_s);
    status->setText(u"正在连接相机，等待预览画面…"_s);
    start_timer->start();
    port_->start_camera();
}

void CameraDialog::frame_received(bool valid, QSize size)
{
    // Frames after a disconnect and invalid frames are ignored; only the first valid frame ends
    // the connection wait.
    if (!camera_ || !valid) return;
    if (!frame_seen_) {
        frame_seen_ = true;
        start_timer->stop();
        status->setText(u"相机已就绪 · 实际预览 "_s + QString::number(size.width()) + u" × "_s +
                        QString::number(size.height()) + u" · 可以拍摄"_s);
    }
    update_ready();
}

void CameraDialog::update_ready()
{
    // Shooting needs a connection, at least one valid frame, the port's own readiness and no
    // capture in flight.
    shoot->setEnabled(camera_ && frame_seen_ && port_->ready_for_capture() && !capture_pending_);
}

void CameraDialog::take_photo()
{
    // The button state is checked again, so a call while not ready does nothing.
    if (!shoot->isEnabled()) return;
    try {
        // The inbox is created first, so a folder that cannot be made is reported before any
        // capture state is set.
        files::make_dirs(inbox);
    } catch (const Error& e) {
        status->setText(u"无法保存照片："_s + e.message());
        return;
    }
    // Until photo_saved or photo_error, disconnecting and Done stay off, and update_ready keeps
    // Shoot off.
    capture_pending_ = true;
    connect_button->setEnabled(false);
    done_button->setEnabled(false);
    update_ready();
    status->setText(u"正在保存照片…"_s);
    const QString path = QDir::toNativeSeparators(QDir(inbox).filePath(new_camera_photo_name()));
    // The timer starts before the capture call, so even a capture that reports back during the
    // call is bounded.
    capture_timer->start();
    const int id = port_->capture_to_file(path);
    // A negative id means the capture never started. The pending check skips a second error when
    // capture_failed already ended the capture during the call.
    if (id < 0 && capture_pending_) photo_error(id, u"相机未能开始拍摄，请重试。"_s);
}

void CameraDialog::photo_saved(int, const QString& file_name)
{
    capture_timer->stop();
    capture_pending_ = false;
    connect_button->setEnabled(true);
    done_button->setEnabled(true);
    // Counts the photos saved during this window's life; the status line shows the count.
    ++saved_count_;
    emit photoSaved(file_name);
    update_ready();
    status->setText(u"已加入待归档 · 本窗口已拍摄 "_s + QString::number(saved_count_) + u" 张，可继续拍摄或返回。"_s);
}

void CameraDialog::photo_error(int, const QString& message)
{
    capture_timer->stop();
    capture_pending_ = false;
    // Connecting stays off when there is no device to connect.
    connect_button->setEnabled(!camera_devices_.isEmpty());
    done_button->setEnabled(true);
    update_ready();
    status->setText(u"拍摄失败："_s + message);
}

void CameraDialog::camera_error(const QString& message)
{
    // A camera error during a capture ends that capture first, so neither the pending state nor
    // capture_timer outlives the camera.
    if (capture_pending_) photo_error(-1, message);
    stop_camera();
    status->setText(u"相机错误："_s + message + u"。请检查是否被其他软件占用。"_s);
}

void CameraDialog::connection_timeout()
{
    // A timeout after the first frame has arrived is stale and changes nothing.
    if (frame_seen_) return;
    stop_camera();
    status->setText(u"未收到预览画面，请检查相机权限、占用情况，或选择其他规格后重连。"_s);
}

void CameraDialog::capture_timeout()
{
    // A capture that ended just as the timer fired needs nothing more.
    if (!capture_pending_) return;
    photo_error(-1, u"相机在 15 秒内没有保存照片，请重新连接相机后再拍摄。"_s);
    // A camera that went silent is released: the user connects it again.
    stop_camera();
}

void CameraDialog::stop_camera()
{
    start_timer->stop();
    if (camera_) {
        // camera_ is cleared before the close, so frame_received and update_ready already see no
        // connection while the port closes.
        camera_ = nullptr;
        port_->close_camera();
    }
    frame_seen_ = false;
    shoot->setEnabled(false);
    devices->setEnabled(true);
    formats->setEnabled(true);
    refresh->setEnabled(true);
    connect_button->setText(u"连接相机"_s);
}

void CameraDialog::closeEvent(QCloseEvent* event)
{
    // A pending capture keeps the window open: the close is ignored and the user is asked to wait.
    if (capture_pending_) {
        status->setText(u"正在保存照片，请稍候再关闭。"_s);
        event->ignore();
        return;
    }
    stop_camera();
    QDialog::closeEvent(event);
}

void CameraDialog::reject()
{
    // Escape and other rejections follow the same rule as closing the window.
    if (capture_pending_) {
        status->setText(u"正在保存照片，请稍候再关闭。"_s);
        return;
    }
    stop_camera();
    QDialog::reject();
}

void CameraDialog::toggle_maximized()
{
    if (isMaximized())
        showNormal();
    else
        showMaximized();
}

}  // namespace tamsel
