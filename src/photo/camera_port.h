#pragma once

// The camera as the capture window sees it: the devices, one connection at a time with an optional format,
// the preview frames, still capture to a file and the errors. Production uses Qt Multimedia; tests use a fake.

#include "photo/camera_formats.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSize>
#include <QString>

#include <memory>
#include <optional>

class QWidget;

namespace tamsel {

struct CameraDeviceInfo {
    QByteArray id;
    QString description;
    std::vector<CameraFormatInfo> formats;  // as the driver reports them
};

class CameraPort : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The video inputs present now, in the system's order.
    virtual QList<CameraDeviceInfo> video_inputs() = 0;

    // The live preview widget (created on the first call, with `parent`; it keeps the picture's aspect ratio).
    virtual QWidget* preview(QWidget* parent) = 0;

    // Creates a camera for `device`, attaches it and prepares the still capture: the chosen format and its
    // resolution (the device's defaults when none), JPEG at very high quality, automatic focus, exposure and white
    // balance where supported. Returns the camera object, owned by the port; the camera is not started yet.
    virtual QObject* open_camera(const CameraDeviceInfo& device, const std::optional<CameraFormatInfo>& format) = 0;
    virtual void start_camera() = 0;
    // Stops and detaches the open camera and releases it later; no signal of it arrives afterwards.
    virtual void close_camera() = 0;

    virtual bool ready_for_capture() const = 0;
    // The capture's id, negative when the capture could not start.
    virtual int capture_to_file(const QString& path) = 0;

signals:
    void frame_arrived(bool valid, QSize size);
    void ready_changed();
    void image_saved(int id, const QString& file_name);
    void capture_failed(int id, const QString& message);
    void camera_failed(const QString& message);
};

std::unique_ptr<CameraPort> make_qt_camera_port();

}  // namespace tamsel
