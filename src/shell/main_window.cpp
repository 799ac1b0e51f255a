#include "shell/main_window.h"

#include "core/archive.h"
#include "core/settings.h"
#include "forms/ui_port.h"
#include "forms/window_fit.h"
#include "photo/photo_workflow.h"
#include "platform/platform.h"
#include "shell/first_search.h"
#include "shell/search_page.h"
#include "shell/settings_page.h"

#include <QCoreApplication>
#include <QDir>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

using namespace Qt::StringLiterals;

namespace tamsel {

namespace {

constexpr int kNavigationMinimumExpandWidth = 1050;
constexpr int kNavigationExpandWidth = 200;

}  // namespace

QString settings_home(const QString& home)
{
    if (!home.isEmpty())
        return home;
    return QDir(platform::settings_base_dir()).filePath(u"QelvarTamsel"_s);
}

Window::Window(const QString& home, std::unique_ptr<UiPort> ui, Construction construction)
    : fluent::FluentWindow(nullptr), ui_(std::move(ui))
{
    if (!ui_)
        ui_ = std::make_unique<DesktopUi>();
    minimize_to_tray = false;
    force_exit = false;
    setMicaEffectEnabled(false);
    build_navigation();
    build_settings_home(home);
    report_unconfirmed(settings_->unconfirmed);
    build_archive();
    report_unconfirmed(archive_->unconfirmed);
    // The search page's first fill is read while the pages are built.
    first_search_ = std::make_unique<FirstSearch>(*archive_, SearchPage::initial_arguments());
    update_controller = new UpdateController(*this, *settings_, this);
    connect(update_controller, &UpdateController::trayNotice, this, &Window::updateNotice);
    apply_theme();
    build_frame();
    build_todo();
    report_unconfirmed(todo_store->unconfirmed);
    // Opened here so that a class index that cannot be opened still stops the start before the window shows.
    class_index = std::make_unique<ClassIndex>(QDir(settings_->home).filePath(CLASS_INDEX_FILE_NAME.toString()));
    report_unconfirmed(class_index->unconfirmed);
    if (construction == Construction::Whole)
        finish_construction();
    else
        reserve_pages();
    // From the first paint on: a drop before the import pages exist waits for them (dropEvent).
    setAcceptDrops(true);
    navigationInterface->expand(false);
}

Window::~Window() = default;

void Window::finish_construction()
{
    // Once only: a failure halfway leaves pages filed that a second attempt would file again.
    if (build_started_)
        return;
    build_started_ = true;
    build_class_query();
    search_page_ = new SearchPage(*this, this);
    search_page_->take_first_search(std::move(first_search_));
    audit_worker = [this]() -> QThread* { return search_page_->audit_worker(); };
    // Import step: each workflow registers its page as it is built, so this order is the navigation order.
    const auto add_workflow = [this](PhotoWorkflow* flow) {
        workflows_.append(flow);
        add_import_workflow(flow);
    };
    add_workflow(new PhotoWorkflow(*this, u"三项竞赛"_s, u"三项竞赛记录表"_s, u"competitionArchive"_s, u"三项竞赛"_s));
    build_scores();
    report_unconfirmed(score_page_->store.unconfirmed);
    add_workflow(new PhotoWorkflow(*this, u"班主任夜自修早读驻班签到表"_s, u"班主任夜自修早读驻班签到表"_s,
                                   u"attendanceArchive"_s, u"班主任驻班签到"_s));
    add_workflow(new PhotoWorkflow(*this, u"活动照片"_s, u"活动照片"_s, u"activityPhotoArchive"_s, u"活动照片归档"_s,
                                   false));
    connect(stackedWidget, &QStackedWidget::currentChanged, this, [this] {
        try {
            workflow_changed();
        } catch (const std::exception& e) {
            notify(u"切换页面失败"_s, QString::fromUtf8(e.what()), true);
        }
    });
    settings_view_ = new SettingsPage(
        *this, *search_page_, [this](const Archive& a) { set_archive(a); }, this,
        [this](QVBoxLayout* layout) { build_settings_sections(layout); });
    settings_view_->connect_updates(*update_controller);
    settings_page_ = settings_view_->page();
    search_page_->refresh_categories();
    search_page_->refresh_search();
    constructed_ = true;
}

void Window::reserve_pages()
{
    struct Entry {
        QString route;
        fluent::FluentIcon icon;
        QString text;
    };
    // The entries the pages file as they are built, in the same order.
    const Entry entries[] = {
        {u"classQuery"_s, fluent::FluentIcon::PEOPLE, u"班级信息查询"_s},
        {u"archiveSearch"_s, fluent::FluentIcon::SEARCH, u"档案查找"_s},
        {u"competitionArchive"_s, fluent::FluentIcon::PHOTO, u"三项竞赛"_s},
        {u"competitionScores"_s, fluent::FluentIcon::EDIT, u"三项竞赛计分"_s},
        {u"attendanceArchive"_s, fluent::FluentIcon::PHOTO, u"班主任驻班签到"_s},
        {u"activityPhotoArchive"_s, fluent::FluentIcon::PHOTO, u"活动照片归档"_s},
    };
    for (const Entry& entry : entries)
        reserveSubInterface(entry.route, entry.icon, entry.text);
    reserveSubInterface(u"toolSettings"_s, fluent::FluentIcon::SETTING, u"设置与扩展"_s,
                        fluent::NavigationItemPosition::BOTTOM);
}

void Window::finish_reported()
{
    try {
        finish_construction();
    } catch (const std::exception& e) {
        if (construction_failed)
            construction_failed(e);
        else
            notify(u"Tamsel无法启动"_s, QString::fromUtf8(e.what()), true);
    }
}

void Window::pageNeeded(const QString& route)
{
    Q_UNUSED(route);
    finish_reported();
}

void Window::paintEvent(QPaintEvent* event)
{
    fluent::FluentWindow::paintEvent(event);
    // The rest is built once the first paint is on screen; input that came meanwhile waits for it.
    if (constructed_ || finish_posted_)
        return;
    finish_posted_ = true;
    QTimer::singleShot(0, this, &Window::finish_reported);
}

void Window::build_navigation()
{
    navigationInterface->setMinimumExpandWidth(kNavigationMinimumExpandWidth);
    navigationInterface->setExpandWidth(kNavigationExpandWidth);
}

void Window::build_settings_home(const QString& home)
{
    settings_ = std::make_unique<Settings>(settings_home(home));
}

void Window::build_archive()
{
    // A hand-edited file may lack the key or hold something else; the first-start folder then serves this run,
    // and the file is left as it is.
    const json::Value* stored = settings_->data.find(u"archive_root"_s);
    QString root = stored && stored->is_string() ? stored->to_string() : QString();
    if (root.isEmpty())
        root = QDir::toNativeSeparators(QDir(settings_->home).filePath(u"照片档案"_s));
    archive_ = std::make_unique<Archive>(root);
}

void Window::apply_theme()
{
    const json::Value* theme = settings_->data.find(u"theme"_s);
    const bool dark = theme && theme->is_string() && theme->to_string() == u"dark"_s;
    fluent::setTheme(dark ? fluent::Theme::DARK : fluent::Theme::LIGHT);
    fluent::setThemeColor(u"#2563eb"_s);
}

void Window::build_frame()
{
    setWindowTitle(u"Qelvar Tamsel"_s);
    fit_to_screen(this, QSize(1180, 840), QSize(920, 720));
}

void Window::build_todo()
{
    todo_store = std::make_unique<TodoStore>(QDir(settings_->home).filePath(TODO_FILE_NAME.toString()));
    todo_window = std::make_unique<TodoWindow>(*todo_store);
    todo_page = new TodoPage(*todo_store, *ui_, this);
    connect(todo_page, &TodoPage::openBoardRequested, this, &Window::show_todo_window);
    connect(todo_page, &TodoPage::changed, todo_window.get(), &TodoWindow::refresh);
    connect(todo_window.get(), &TodoWindow::changed, todo_page, &TodoPage::refresh);
    addSubInterface(todo_page, fluent::FluentIcon::CHECKBOX, u"我的待办"_s, fluent::NavigationItemPosition::TOP);
}

void Window::build_class_query()
{
    class_query_page = new ClassQueryPage(*class_index, *settings_, *ui_, this);
    // After a rebuild the scoring pages reload their class choices; either may not exist yet.
    class_query_page->refresh_score_choices = [this] {
        if (score_page_)
            score_page_->refresh_class_choices();
    };
    class_query_page->refresh_group_choices = [this] {
        if (competition_config)
            competition_config->refresh_class_choices();
    };
    addSubInterface(class_query_page, fluent::FluentIcon::PEOPLE, u"班级信息查询"_s,
                    fluent::NavigationItemPosition::TOP);
}

QStringList Window::indexed_class_codes() const
{
    QStringList codes;
    for (const ClassRecord& record : class_index->classes())
        codes.append(record.code);
    return codes;
}

void Window::build_scores()
{
    score_page_ = std::make_unique<ScorePage>(*this, [this] { return indexed_class_codes(); });
}

void Window::build_settings_sections(QVBoxLayout* layout)
{
    layout->addWidget(new fluent::StrongBodyLabel(u"班级信息目录与查询索引"_s));
    class_query_page->add_settings_controls(layout);
    layout->addWidget(
        new fluent::CaptionLabel(u"班级查询页面只负责日常查询；原始 Excel 目录和索引更新在这里维护。"_s));
    layout->addWidget(new fluent::StrongBodyLabel(u"竞赛班级分组"_s));
    competition_config =
        std::make_unique<CompetitionConfigPage>(*this, [this] { return indexed_class_codes(); }, layout);
}

void Window::hand_over_to_installer()
{
    force_exit = true;
    if (todo_window)
        todo_window->close();
    close();
    QCoreApplication::quit();
}

void Window::show_todo_window()
{
    todo_window->show_and_activate();  // catches its own errors
}

void Window::report_unconfirmed(const QString& text)
{
    // Start-up goes on over a change it made but could not confirm on disk; one warning says so for all of them.
    if (text.isEmpty() || unconfirmed_reported_)
        return;
    unconfirmed_reported_ = true;
    notify(u"已保存"_s, text, true);
}

void Window::set_archive(const Archive& archive)
{
    archive_ = std::make_unique<Archive>(archive);
}

void Window::refresh_search()
{
    if (search_page_)
        search_page_->refresh_search();
}

void Window::switch_to(QWidget* page)
{
    switchTo(page);
}

void Window::add_import_workflow(ImportWorkflow* flow)
{
    import_workflows_.append(flow);
    if (!active_workflow)
        active_workflow = flow;
}

}  // namespace tamsel
