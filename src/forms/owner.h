#pragma once

// The main window as the pages of every subsystem see it. Pages receive an Owner, never the window class, so that
// tests can hand them a fake.

#include <QList>
#include <QString>
#include <QStringList>

class QVBoxLayout;
class QWidget;

namespace fluent {
class ScrollArea;
enum class FluentIcon;
}  // namespace fluent

namespace tamsel {

class Archive;
class PhotoWorkflow;
class ScorePage;
class Settings;
class UiPort;

// A scrolling navigation page and the vertical layout its caller fills, below the heading and subtitle.
struct NavPage {
    fluent::ScrollArea* page = nullptr;
    QVBoxLayout* layout = nullptr;
};

// What the window's drop, close and page-switch handling need of a photo import workflow. PhotoWorkflow implements
// it; tests give fakes.
class ImportWorkflow {
public:
    virtual ~ImportWorkflow() = default;
    virtual QWidget* import_page() const = 0;    // its navigation page
    virtual bool importing() const = 0;          // its last import worker is running
    virtual bool capture_pending() const = 0;    // its camera window is saving a photo
    virtual bool camera_connected() const = 0;   // its camera window holds a connected camera
    virtual void stop_camera() = 0;              // closes its camera window unless a capture is pending
    virtual void add_files(const QStringList& paths) = 0;
};

class Owner {
public:
    virtual ~Owner() = default;

    // Parent for dialogs and message bars.
    virtual QWidget* window_widget() = 0;

    // Creates a navigation page under the route `name`; `title` is the heading and the navigation text.
    virtual NavPage page(const QString& name, const QString& title, const QString& subtitle, fluent::FluentIcon icon,
                         bool bottom = false) = 0;

    // The success (or error) message bar on the main window, 7000 ms.
    virtual void notify(const QString& title, const QString& message, bool error = false) = 0;

    virtual Settings& settings() = 0;

    // May be replaced at run time (a change of the archive root): read it afresh at every use, keep no reference.
    virtual Archive& archive() = 0;

    // The import workflows in the order competition, attendance, activity (empty until they exist).
    virtual QList<PhotoWorkflow*> workflows() const = 0;

    // Runs the archive search again with the current filters.
    virtual void refresh_search() = 0;

    // Disabled by the import pages while they import; null before it is built.
    virtual QWidget* settings_page() = 0;

    // Null until the scoring subsystem exists.
    virtual ScorePage* score_page() = 0;

    virtual void switch_to(QWidget* page) = 0;

    // Dialogs and the desktop's default handlers (tests give a fake).
    virtual UiPort& ui() = 0;
};

}  // namespace tamsel
