#pragma once

// The one main window: it builds and owns the settings, the archive and every page, and it is the owner that pages
// reach each other through.

#include "forms/owner.h"
#include "forms/ui_port.h"
#include "fluent/fluent.h"
#include "classes/class_index.h"
#include "classes/class_query_page.h"
#include "scoring/competition_config_page.h"
#include "scoring/score_page.h"
#include "todo/todo_page.h"
#include "update/update_controller.h"
#include "update/update_host.h"
#include "todo/todo_store.h"
#include "todo/todo_window.h"

#include <QList>
#include <QString>

#include <exception>
#include <functional>
#include <memory>

class QCloseEvent;
class QDragEnterEvent;
class QDropEvent;
class QThread;

namespace tamsel {

class Archive;
class FirstSearch;
class SearchPage;
class Settings;
class SettingsPage;

class Window final : public fluent::FluentWindow, public Owner, public UpdateHost {
    Q_OBJECT

public:
    // What the constructor builds: everything, or the stores, the to-do page and the whole navigation, leaving
    // the pages the first paint does not show until right after that paint (start-up: the window appears sooner),
    // or until a click on their entry or a drop of files needs them.
    enum class Construction { Whole, FirstPageFirst };

    // `home` is the settings home itself; empty means the folder "QelvarTamsel" in the platform's settings base
    // folder. `ui` defaults to the desktop's dialogs. Every failure of a step propagates, except a change made but
    // not confirmed on disk: the window is built and shows the warning that it may not last, once.
    explicit Window(const QString& home = {}, std::unique_ptr<UiPort> ui = {},
                    Construction construction = Construction::Whole);
    ~Window() override;

    // Builds what a first-page-first construction left out; does nothing after its first call. Every failure
    // propagates.
    void finish_construction();
    bool constructed() const { return constructed_; }
    // Told of a failure of the construction finished after the first paint (start-up's failure message).
    std::function<void(const std::exception& error)> construction_failed;

    // Owner
    QWidget* window_widget() override { return this; }
    NavPage page(const QString& name, const QString& title, const QString& subtitle, fluent::FluentIcon icon,
                 bool bottom = false) override;
    void notify(const QString& title, const QString& message, bool error = false) override;
    Settings& settings() override { return *settings_; }
    Archive& archive() override { return *archive_; }
    QList<PhotoWorkflow*> workflows() const override { return workflows_; }
    void refresh_search() override;
    QWidget* settings_page() override { return settings_page_; }
    ScorePage* score_page() override { return score_page_.get(); }
    void switch_to(QWidget* page) override;
    UiPort& ui() override { return *ui_; }

    // Replaces the archive whole (a change of the archive root).
    void set_archive(const Archive& archive);

    // The archive search page and the settings page (children of the window).
    SearchPage* search_view() const { return search_page_; }
    SettingsPage* settings_view() const { return settings_view_; }

    // The import workflows as the drop, close and page-switch handling see them, in navigation order. The first one
    // added becomes the active workflow.
    void add_import_workflow(ImportWorkflow* flow);
    const QList<ImportWorkflow*>& import_workflows() const { return import_workflows_; }
    ImportWorkflow* active_workflow = nullptr;  // receives dropped files: the import page shown last

    bool audit_running() const;
    bool import_running() const;
    bool capture_pending() const;

    // Follows the page stack: the import page shown becomes active; other pages' cameras are let go.
    void workflow_changed();

    // A close hides the window to the tray (set by the tray controller when a tray exists).
    bool minimize_to_tray = false;
    // A close is a real close, subject to the busy checks (tray quit, installer hand-over).
    bool force_exit = false;
    // UpdateHost
    bool is_visible() const override { return isVisible(); }
    bool busy() const override { return audit_running() || import_running() || capture_pending(); }
    void hand_over_to_installer() override;
    UpdateController* update_controller = nullptr;  // Qt child of the window

    std::unique_ptr<ClassIndex> class_index;
    ClassQueryPage* class_query_page = nullptr;  // Qt child of the window
    // The competition-group section of the settings page.
    std::unique_ptr<CompetitionConfigPage> competition_config;

    // Shows the four-quadrant board normal, raised and active (the page's board button and the tray).
    void show_todo_window();
    std::unique_ptr<TodoStore> todo_store;    // declared before todo_window, so it outlives the board
    std::unique_ptr<TodoWindow> todo_window;  // top-level, no Qt parent, hidden at start
    TodoPage* todo_page = nullptr;            // Qt child of the window

    // The last audit worker, owned by the search page that started it; null until the first audit.
    std::function<QThread*()> audit_worker = [] { return static_cast<QThread*>(nullptr); };

signals:
    void hiddenToTray();
    void updateNotice(const QString& title, const QString& message);

protected:
    void pageNeeded(const QString& route) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void reserve_pages();
    void finish_reported();
    void build_navigation();
    void build_settings_home(const QString& home);
    void build_archive();
    void apply_theme();
    void build_frame();
    void build_todo();
    void build_class_query();
    void build_scores();
    void build_settings_sections(QVBoxLayout* layout);
    QStringList indexed_class_codes() const;
    // Shows the not-lasting warning of a step of the construction, the first time only.
    void report_unconfirmed(const QString& text);

    std::unique_ptr<UiPort> ui_;
    std::unique_ptr<Settings> settings_;
    std::unique_ptr<Archive> archive_;
    QList<PhotoWorkflow*> workflows_;
    QList<ImportWorkflow*> import_workflows_;
    QWidget* settings_page_ = nullptr;
    SearchPage* search_page_ = nullptr;
    std::unique_ptr<ScorePage> score_page_;
    SettingsPage* settings_view_ = nullptr;
    std::unique_ptr<FirstSearch> first_search_;  // read while the pages are built, until the search page takes it
    bool constructed_ = false;
    bool build_started_ = false;
    bool finish_posted_ = false;
    bool unconfirmed_reported_ = false;
};

// The settings home for `home` (empty: "QelvarTamsel" in the platform's settings base folder).
QString settings_home(const QString& home);

}  // namespace tamsel
