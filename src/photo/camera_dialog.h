#pragma once

// The camera capture window: pick a camera and a format, watch the live preview, take photos one after another
// into the camera inbox. Each saved photo is announced through photoSaved; the window never archives, moves or
// deletes a file.

#include "photo/camera_formats.h"
#include "photo/camera_port.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class QTimer;
class QWidget;

namespace fluent {
class BodyLabel;
class CaptionLabel;
class ComboBox;
class PrimaryPushButton;
class PushButton;
}  // namespace fluent

namespace tamsel {

class CameraDialog final : public QDialog {
    Q_OBJECT
public:
    // `destination` names the page the photos go to. A null `port` means the system's cameras.
    CameraDialog(QWidget* parent, const QString& inbox, const QString& destination,
                 std::unique_ptr<CameraPort> port = nullptr);
    ~CameraDialog() override;

    // The camera of the current connection, null while disconnected.
    QObject* camera() const { return camera_; }
    bool capture_pending() const { return capture_pending_; }
    bool frame_seen() const { return frame_seen_; }
    int saved_count() const { return saved_count_; }
    const QList<CameraDeviceInfo>& camera_devices() const { return camera_devices_; }
    const std::vector<CameraFormatInfo>& available_formats() const { return available_formats_; }
    CameraPort& port() const { return *port_; }

    void refresh_devices();
    void toggle_camera();
    void take_photo();
    void stop_camera();
    void frame_received(bool valid, QSize size);
    void update_ready();
    void photo_saved(int id, const QString& file_name);
    void photo_error(int id, const QString& message);
    void camera_error(const QString& message);
    void connection_timeout();
    // A capture that heard neither a saved photo nor an error in time fails and releases the camera.
    void capture_timeout();

    void load_formats();
    void describe_format();
    std::optional<CameraFormatInfo> selected_format() const;

    void reject() override;

    const QString inbox;

    fluent::ComboBox* devices = nullptr;
    fluent::ComboBox* formats = nullptr;
    fluent::CaptionLabel* parameters = nullptr;
    QWidget* video = nullptr;
    fluent::BodyLabel* status = nullptr;
    fluent::PushButton* refresh = nullptr;
    fluent::PushButton* connect_button = nullptr;
    fluent::PrimaryPushButton* shoot = nullptr;
    fluent::PushButton* maximize = nullptr;
    fluent::PushButton* done_button = nullptr;
    QTimer* start_timer = nullptr;
    QTimer* capture_timer = nullptr;  // runs while a capture is pending

signals:
    void photoSaved(const QString& path);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void build(const QString& destination);
    void toggle_maximized();

    std::unique_ptr<CameraPort> port_;
    QPointer<QObject> camera_;
    bool capture_pending_ = false;
    bool frame_seen_ = false;
    int saved_count_ = 0;
    QList<CameraDeviceInfo> camera_devices_;
    std::vector<CameraFormatInfo> available_formats_;
};

// "相机_" + 32 lower-case hex digits + ".jpg"
QString new_camera_photo_name();

}  // namespace tamsel
