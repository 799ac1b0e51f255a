#pragma once

// A camera port driven by the test: it lists the devices it is given, records what the window asks of it, and
// reports frames, readiness, saved photos and errors when the test says so.

#include "photo/camera_port.h"

#include <QFile>
#include <QWidget>

#include <optional>

class FakeCameraPort final : public tamsel::CameraPort {
public:
    QList<tamsel::CameraDeviceInfo> devices;
    bool ready = true;
    int next_id = 1;         // a negative value makes the next capture fail to start
    bool write_file = true;  // capture_to_file creates the file (the save is reported by save_pending())

    // What the window asked for.
    int list_calls = 0;
    int open_calls = 0;
    int start_calls = 0;
    int close_calls = 0;
    QByteArray opened_device;
    std::optional<tamsel::CameraFormatInfo> opened_format;
    QStringList captured;  // paths handed to capture_to_file
    int pending_id = -1;

    QList<tamsel::CameraDeviceInfo> video_inputs() override
    {
        ++list_calls;
        return devices;
    }

    QWidget* preview(QWidget* parent) override
    {
        if (!widget_) widget_ = new QWidget(parent);
        return widget_;
    }

    QObject* open_camera(const tamsel::CameraDeviceInfo& device,
                         const std::optional<tamsel::CameraFormatInfo>& format) override
    {
        ++open_calls;
        opened_device = device.id;
        opened_format = format;
        delete camera_;
        camera_ = new QObject(this);
        return camera_;
    }

    void start_camera() override { ++start_calls; }

    void close_camera() override
    {
        ++close_calls;
        delete camera_;
        camera_ = nullptr;
    }

    bool ready_for_capture() const override { return ready; }

    int capture_to_file(const QString& path) override
    {
        captured << path;
        if (next_id < 0) return next_id;
        if (write_file) {
            QFile f(path);
            if (f.open(QIODevice::WriteOnly)) f.write("jpeg");
        }
        pending_id = next_id++;
        return pending_id;
    }

    // Test-side events.
    void frame(bool valid, QSize size = QSize(1280, 720)) { emit frame_arrived(valid, size); }
    void save_pending() { emit image_saved(pending_id, captured.last()); }
    void fail_pending(const QString& message) { emit capture_failed(pending_id, message); }
    void fail_camera(const QString& message) { emit camera_failed(message); }
    void set_ready(bool r)
    {
        ready = r;
        emit ready_changed();
    }
    bool camera_open() const { return camera_ != nullptr; }

private:
    QWidget* widget_ = nullptr;
    QObject* camera_ = nullptr;
};
