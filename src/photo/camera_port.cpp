/*
 * Implements the camera port on Qt Multimedia. One capture session and one still-image capture
 * live as long as the port, while cameras come and go through open_camera and close_camera.
 * video_inputs must run before open_camera, because open_camera searches only the device list that
 * video_inputs stored. The preview widget is made once and attached to the session as its video
 * output. Signals from the capture, the video sink and the current camera are re-emitted as the
 * port's own signals.
 */
#include "photo/camera_port.h"

#include <QCamera>
#include <QCameraDevice>
#include <QImageCapture>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPointer>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>

namespace tamsel {

namespace {

class QtCameraPort final : public CameraPort {
public:
    QtCameraPort()
    {
        // The capture is attached once. Each camera opened later joins the same session and so
        // feeds it.
        session_.setImageCapture(&capture_);
        connect(&capture_, &QImageCapture::imageSaved, this,
                [this](int id, const QString& file) { emit image_saved(id, file); });
        connect(&capture_, &QImageCapture::errorOccurred, this,
                [this](int id, QImageCapture::Error, const QString& message) { emit capture_failed(id, message); });
        connect(&capture_, &QImageCapture::readyForCaptureChanged, this, [this](bool) { emit ready_changed(); });
    }

    ~QtCameraPort() override
    {
        // The session must not outlive its camera's detachment.
        session_.setCamera(nullptr);
    }

    QList<CameraDeviceInfo> video_inputs() override
    {
        // open_camera looks devices up only in this kept list. A camera plugged in after this call
        // cannot be opened until video_inputs runs again.
        devices_ = QMediaDevices::videoInputs();
        QList<CameraDeviceInfo> out;
        for (const QCameraDevice& d : devices_) {
            CameraDeviceInfo info{d.id(), d.description(), {}};
            for (const QCameraFormat& f : d.videoFormats()) info.formats.push_back(format_info(f));
            out.append(info);
        }
        return out;
    }

    QWidget* preview(QWidget* parent) override
    {
        // QPointer becomes null if the parent destroys the widget, and the next call then builds
        // and attaches a new one. Otherwise the new parent is ignored.
        if (!video_) {
            video_ = new QVideoWidget(parent);
            video_->setAspectRatioMode(Qt::KeepAspectRatio);
            session_.setVideoOutput(video_.data());
            // Only validity and size are read: the frame is neither copied nor mapped.
            connect(video_->videoSink(), &QVideoSink::videoFrameChanged, this,
                    [this](const QVideoFrame& frame) { emit frame_arrived(frame.isValid(), frame.size()); });
        }
        return video_;
    }

    QObject* open_camera(const CameraDeviceInfo& device, const std::optional<CameraFormatInfo>& format) override
    {
        // The earlier camera is stopped and detached first, so the session holds one camera at
        // most.
        close_camera();
        // Stays a default-constructed device when the id is not among the last listed devices.
        QCameraDevice chosen;
        for (const QCameraDevice& d : devices_) {
            if (d.id() == device.id) {
                chosen = d;
                break;
            }
        }
        camera_ = new QCamera(chosen, this);
        connect(camera_, &QCamera::errorOccurred, this,
                [this](QCamera::Error, const QString& message) { emit camera_failed(message); });
        session_.setCamera(camera_);
        QSize resolution;  // the device's default when no format is chosen
        // A format is matched by its whole key (size, both rates, pixel format) among the device's
        // own formats. With no match the camera keeps its default format, but the capture
        // resolution is still set to the requested size.
        if (format) {
            const FormatKey wanted = format_key(*format);
            for (const QCameraFormat& f : chosen.videoFormats()) {
                if (format_key(format_info(f)) == wanted) {
                    camera_->setCameraFormat(f);
                    break;
                }
            }
            resolution = QSize(format->width, format->height);
        }
        capture_.setResolution(resolution);
        capture_.setFileFormat(QImageCapture::JPEG);
        capture_.setQuality(QImageCapture::VeryHighQuality);
        if (camera_->isFocusModeSupported(QCamera::FocusModeAuto)) camera_->setFocusMode(QCamera::FocusModeAuto);
        if (camera_->isExposureModeSupported(QCamera::ExposureAuto)) camera_->setExposureMode(QCamera::ExposureAuto);
        if (camera_->isWhiteBalanceModeSupported(QCamera::WhiteBalanceAuto))
            camera_->setWhiteBalanceMode(QCamera::WhiteBalanceAuto);
        return camera_;
    }

    void start_camera() override
    {
        if (camera_) camera_->start();
    }

    void close_camera() override
    {
        // camera_ is cleared and the old camera's connections to the port are cut, so none of its
        // errors is forwarded after this call. Deletion waits for the event loop.
        QCamera* old = camera_;
        camera_ = nullptr;
        if (!old) return;
        disconnect(old, nullptr, this, nullptr);
        old->stop();
        session_.setCamera(nullptr);
        old->deleteLater();
    }

    bool ready_for_capture() const override { return capture_.isReadyForCapture(); }

    // image_saved and capture_failed later carry this same id.
    int capture_to_file(const QString& path) override { return capture_.captureToFile(path); }

private:
    QMediaCaptureSession session_;
    QImageCapture capture_;
    QPointer<QVideoWidget> video_;
    QCamera* camera_ = nullptr;
    QList<QCameraDevice> devices_;
};

}  // namespace

std::unique_ptr<CameraPort> make_qt_camera_port()
{
    return std::make_unique<QtCameraPort>();
}

}  // namespace tamsel
