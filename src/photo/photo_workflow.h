#pragma once

// One archive workflow's import page: the batch's date and details, a queue of image files with a preview, the
// background import into the archive with its failure report, and the hand-off to a camera window.

#include "forms/owner.h"
#include "core/workers.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QSplitter;

namespace fluent {
class BodyLabel;
class CaptionLabel;
class ComboBox;
class FastCalendarPicker;
class LineEdit;
class ListWidget;
class PrimaryPushButton;
class ProgressBar;
class PushButton;
}  // namespace fluent

namespace tamsel {

class CameraDialog;
class CameraPort;

// The failure report in the settings home, rewritten after every import that had failures.
inline constexpr QStringView IMPORT_REPORT_NAME = u"最近导入错误.txt";
// The camera inbox in the settings home.
inline constexpr QStringView CAMERA_INBOX_NAME = u"相机待整理";

// The preview scales pictures into this box and is as tall as it, so that the page does not move.
inline constexpr int PREVIEW_WIDTH = 320;
inline constexpr int PREVIEW_HEIGHT = 220;

class PhotoWorkflow final : public QObject, public ImportWorkflow {
    Q_OBJECT
public:
    PhotoWorkflow(Owner& owner, const QString& category, const QString& kind, const QString& route,
                  const QString& nav_title, bool allow_camera = true);
    ~PhotoWorkflow() override;

    // ImportWorkflow
    QWidget* import_page() const override;
    bool importing() const override;
    bool capture_pending() const override;
    bool camera_connected() const override { return camera() != nullptr; }
    void stop_camera() override;
    void add_files(const QStringList& names) override;

    // The owner's current archive and settings, fetched at every use.
    Archive& archive() const;
    Settings& settings() const;
    // The camera window's running camera, null without one.
    QObject* camera() const;
    void notify(const QString& title, const QString& message, bool error = false);

    ImportMetadata metadata() const;
    void update_locations();
    void update_naming();

    void choose_files();
    void update_queue();
    void remove_files();
    void clear_files();
    void preview_file(int index);

    void import_files();
    void import_done(const ImportResult& result);

    void open_camera();

    // The camera windows of this page are made by this factory (tests hand in a fake camera).
    using CameraPortFactory = std::function<std::unique_ptr<CameraPort>()>;
    void set_camera_port_factory(CameraPortFactory factory) { camera_port_factory_ = std::move(factory); }

    Owner& owner;
    const QString category_name;
    const QString kind_name;
    const QString route;
    const QString nav_title;
    const bool is_competition;
    const bool is_attendance;
    const bool is_activity;
    const bool allow_camera;
    QStringList files;  // the queue: absolute, resolved, no two equal by the platform's path rule
    ImportWorker* worker = nullptr;
    CameraDialog* camera_dialog = nullptr;

    fluent::FastCalendarPicker* day = nullptr;
    fluent::ComboBox* source = nullptr;
    fluent::ComboBox* location = nullptr;
    fluent::LineEdit* week = nullptr;
    fluent::LineEdit* activity_name = nullptr;
    fluent::LineEdit* note = nullptr;
    fluent::CaptionLabel* naming = nullptr;
    fluent::PushButton* choose = nullptr;
    fluent::PushButton* remove = nullptr;
    fluent::PushButton* clear = nullptr;
    fluent::ListWidget* queue = nullptr;
    fluent::BodyLabel* preview = nullptr;
    fluent::CaptionLabel* count = nullptr;
    fluent::ProgressBar* progress = nullptr;
    fluent::PrimaryPushButton* commit = nullptr;
    fluent::PushButton* camera_button = nullptr;
    QSplitter* splitter = nullptr;

private:
    void build_import();
    void photo_saved(const QString& path);
    void write_report(const QStringList& failures);
    // Runs a slot body; an error that escapes it is shown in the error message bar with its text.
    void guarded(const std::function<void()>& body);

    QWidget* page_ = nullptr;
    CameraPortFactory camera_port_factory_;
};

// The folder the competition page's file dialog starts in, below the program folder, when it exists.
inline constexpr QStringView COMPETITION_START_FOLDER =
    u"outputs/20260910_Inbox照片分类/03_分类照片/02_寝室三项竞赛记录表";

// The naming preview caption for a batch of `kind` described by `meta`.
QString naming_preview(const ImportMetadata& meta, const QString& kind);

// The report's bytes: UTF-8, lines joined by CR LF (breaks inside a text too), no final line end.
QByteArray import_report_bytes(const QStringList& failures);

}  // namespace tamsel
