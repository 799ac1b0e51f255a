/*
 * Builds one workflow's import page and turns its fields into the batch's metadata. The
 * constructor builds the page and fills the naming caption once. After that, edits of the date,
 * the location or the activity name recompute metadata() and pass it to naming_preview. The form
 * depends on the category: the competition page has a source list whose choice refills the
 * location list, the attendance page has a fixed location list, and the activity page has a name
 * field. Button and list slots run through guarded, so an escaping error becomes a notice.
 */
#include "photo/photo_workflow.h"

#include "core/competition_config.h"
#include "core/error.h"
#include "core/text.h"
#include "forms/ui_helpers.h"
#include "fluent/fluent.h"
#include "photo/camera_dialog.h"

#include <QAbstractItemView>
#include <QFormLayout>
#include <QSplitter>
#include <QVBoxLayout>

#include <exception>

using namespace Qt::Literals::StringLiterals;

namespace tamsel {

namespace {

// The category names that choose the page's form. Any other category gets only the date and note
// fields.
const QString COMPETITION = u"三项竞赛"_s;
const QString ATTENDANCE = u"班主任夜自修早读驻班签到表"_s;
const QString ACTIVITY = u"活动照片"_s;

// Keys of the metadata's detail pairs. naming_preview finds source and location by these same
// keys.
const QString KEY_SOURCE = u"数据来源"_s;
const QString KEY_LOCATION = u"负责区域"_s;
const QString KEY_WEEK = u"周次"_s;
const QString KEY_ACTIVITY = u"活动名称"_s;

// The current text of a choice list whose first entry is its prompt, "" while the prompt is current.
QString chosen_text(const fluent::ComboBox* box)
{
    return box && box->currentIndex() > 0 ? box->currentText() : QString();
}

}  // namespace

QString naming_preview(const ImportMetadata& meta, const QString& kind)
{
    // Pieces in order: the date without dashes, then source and location when present and not
    // empty, then the subject, the kind and a fixed example tail. On an attendance page with 3号楼
    // chosen, the result is date, 3号楼, kind, then 原始_v01_唯一编号.jpg, joined by '_'.
    QStringList pieces{QString(meta.day).remove(u'-')};
    for (const QString& key : {KEY_SOURCE, KEY_LOCATION}) {
        // Only the first pair with the key counts, and an empty value adds no piece.
        for (const auto& [k, v] : meta.details) {
            if (k == key) {
                if (!v.isEmpty()) pieces << v;
                break;
            }
        }
    }
    if (!meta.subject.isEmpty()) pieces << meta.subject;
    pieces << kind << u"原始_v01_唯一编号.jpg"_s;
    return u"命名预览："_s + pieces.join(u'_');
}

// The QObject parent is the owner's window, so the workflow is deleted with it. The camera factory
// defaults to the Qt port, and set_camera_port_factory may replace it before the first
// open_camera.
PhotoWorkflow::PhotoWorkflow(Owner& owner_, const QString& category, const QString& kind, const QString& route_,
                             const QString& nav_title_, bool allow_camera_)
    : QObject(owner_.window_widget()),
      owner(owner_),
      category_name(category),
      kind_name(kind),
      route(route_),
      nav_title(nav_title_),
      is_competition(category == COMPETITION),
      is_attendance(category == ATTENDANCE),
      is_activity(category == ACTIVITY),
      allow_camera(allow_camera_),
      camera_port_factory_([] { return make_qt_camera_port(); })
{
    // build_import must run first, because metadata() reads the widgets it creates.
    build_import();
    update_naming();
}

PhotoWorkflow::~PhotoWorkflow()
{
    // A running thread must not be destroyed; the window refuses to close while one runs, so this rarely waits.
    if (worker) {
        worker->wait();
        delete worker;
    }
}

QWidget* PhotoWorkflow::import_page() const
{
    return page_;
}

bool PhotoWorkflow::importing() const
{
    // A worker that has finished still exists but no longer counts as importing.
    return worker && worker->isRunning();
}

Archive& PhotoWorkflow::archive() const
{
    return owner.archive();
}

Settings& PhotoWorkflow::settings() const
{
    return owner.settings();
}

void PhotoWorkflow::notify(const QString& title, const QString& message, bool error)
{
    owner.notify(title, message, error);
}

void PhotoWorkflow::guarded(const std::function<void()>& body)
{
    // The program's own errors show their message, and other standard exceptions show their what()
    // text decoded as UTF-8. Any other thrown type is not caught here.
    try {
        body();
    } catch (const Error& e) {
        notify(u"操作未完成"_s, e.message(), true);
    } catch (const std::exception& e) {
        notify(u"操作未完成"_s, QString::fromUtf8(e.what()), true);
    }
}

void PhotoWorkflow::build_import()
{
    // The subtitle mentions capture only on pages that can open the camera.
    const QString action = allow_camera ? u"导入或拍摄"_s : u"导入"_s;
    const NavPage nav = owner.page(route, nav_title, category_name + u" · "_s + action + u"后，核对归档信息。"_s,
                                   fluent::FluentIcon::PHOTO);
    page_ = nav.page;
    QVBoxLayout* layout = nav.layout;
    QWidget* parent = page_;

    auto* card = new fluent::CardWidget(parent);
    auto* form = new QFormLayout(card);
    form->setContentsMargins(20, 16, 20, 16);
    form->setSpacing(12);
    auto row = [&](const QString& caption, QWidget* field) {
        form->addRow(new fluent::BodyLabel(caption, card), field);
    };

    day = date_picker();
    row(u"材料日期"_s, day);
    if (is_competition) {
        source = new fluent::ComboBox(card);
        // Index 0 is a prompt and never a value: chosen_text returns empty while it is current.
        source->addItem(u"请选择数据来源"_s);
        for (const auto& [name, areas] : COMPETITION_SOURCE_LOCATIONS) source->addItem(name);
        source->setCurrentIndex(0);
        row(u"数据来源"_s, source);
        // Choosing a source refills the location list through update_locations, which also
        // refreshes the caption.
        connect(source, &QComboBox::currentIndexChanged, this, [this] { guarded([this] { update_locations(); }); });

        // Stays disabled until update_locations finds areas for a chosen source.
        location = new fluent::ComboBox(card);
        location->addItem(u"请先选择数据来源"_s);
        location->setCurrentIndex(0);
        location->setEnabled(false);
        row(u"负责区域"_s, location);
    } else if (is_attendance) {
        location = new fluent::ComboBox(card);
        location->addItems({u"请选择负责区域"_s, u"3号楼"_s, u"4号楼"_s});
        location->setCurrentIndex(0);
        row(u"负责区域"_s, location);
    } else if (is_activity) {
        activity_name = new fluent::LineEdit(card);
        activity_name->setPlaceholderText(u"必填：例如 2026级新生入学教育"_s);
        row(u"活动名称"_s, activity_name);
        connect(activity_name, &QLineEdit::textChanged, this, [this] { update_naming(); });
    }
    // Location changes are watched for every category that has the list. In the competition case,
    // update_locations blocks these signals while it refills the list.
    if (location) connect(location, &QComboBox::currentTextChanged, this, [this] { update_naming(); });
    if (is_competition) {
        week = new fluent::LineEdit(card);
        week->setPlaceholderText(u"可选：按原表填写，不根据日期推算"_s);
        row(u"周次"_s, week);
    }
    note = new fluent::LineEdit(card);
    note->setPlaceholderText(is_activity ? u"可选：活动地点、参与对象或其他检索关键词"_s
                                         : u"可选：补交说明或其他检索关键词"_s);
    row(u"备注"_s, note);
    connect(day, &fluent::FastCalendarPicker::dateChanged, this, [this] { update_naming(); });
    layout->addWidget(card);

    naming = new fluent::CaptionLabel(QString(), parent);
    naming->setWordWrap(true);
    naming->setTextFormat(Qt::PlainText);  // shows the typed activity name
    layout->addWidget(naming);

    choose = new fluent::PushButton(fluent::FluentIcon::ADD, u"添加照片"_s, parent);
    remove = new fluent::PushButton(u"移出选中"_s, parent);
    clear = new fluent::PushButton(u"清空待归档"_s, parent);
    // Qualified because the local lambda named row would otherwise hide the namespace function.
    layout->addLayout(tamsel::row({choose, remove, clear}));

    splitter = new QSplitter(parent);
    queue = new fluent::ListWidget(splitter);
    queue->setSelectionMode(QAbstractItemView::ExtendedSelection);
    queue->setMinimumHeight(160);
    preview = new fluent::BodyLabel(u"选择照片以预览"_s, splitter);
    preview->setAlignment(Qt::AlignCenter);
    // As tall as the largest preview, so that nothing below moves when a picture shows or goes.
    preview->setMinimumWidth(200);
    preview->setFixedHeight(PREVIEW_HEIGHT);
    splitter->addWidget(queue);
    splitter->addWidget(preview);
    splitter->setSizes({430, 300});
    layout->addWidget(splitter);

    count = new fluent::CaptionLabel(u"还没有待归档照片"_s, parent);
    layout->addWidget(count);
    progress = new fluent::ProgressBar(parent);
    progress->setRange(0, 100);
    progress->hide();
    layout->addWidget(progress);
    commit = new fluent::PrimaryPushButton(fluent::FluentIcon::SAVE, u"一键重命名并归档"_s, parent);
    // update_queue enables it only while the queue holds files.
    commit->setEnabled(false);
    layout->addWidget(commit);
    if (allow_camera) {
        camera_button = new fluent::PushButton(fluent::FluentIcon::CAMERA, u"打开相机采集窗口"_s, parent);
        layout->addWidget(camera_button);
        layout->addWidget(new fluent::CaptionLabel(u"独立大画面预览，可最大化；拍摄后自动加入本页待归档。"_s, parent));
    }
    layout->addStretch(1);

    connect(choose, &QAbstractButton::clicked, this, [this] { guarded([this] { choose_files(); }); });
    connect(remove, &QAbstractButton::clicked, this, [this] { guarded([this] { remove_files(); }); });
    connect(clear, &QAbstractButton::clicked, this, [this] { guarded([this] { clear_files(); }); });
    // Every row change is previewed, including -1 when the list empties.
    connect(queue, &QListWidget::currentRowChanged, this, [this](int r) { guarded([this, r] { preview_file(r); }); });
    connect(commit, &QAbstractButton::clicked, this, [this] { guarded([this] { import_files(); }); });
    if (camera_button)
        connect(camera_button, &QAbstractButton::clicked, this, [this] { guarded([this] { open_camera(); }); });
}

ImportMetadata PhotoWorkflow::metadata() const
{
    ImportMetadata meta;
    // naming_preview strips the dashes of this yyyy-MM-dd text.
    meta.day = day->getDate().toString(u"yyyy-MM-dd"_s);
    meta.category = category_name;
    meta.kind = kind_name;
    // Only the activity page has a subject: the typed name after strip_ws.
    meta.subject = is_activity ? strip_ws(activity_name->text()) : QString();
    meta.note = note->text();
    if (is_competition) {
        // All three competition keys are always added, even when empty. The location counts only
        // while a source is chosen, so a location is never recorded without its source.
        const QString src = chosen_text(source);
        meta.details.emplace_back(KEY_SOURCE, src);
        meta.details.emplace_back(KEY_LOCATION, src.isEmpty() ? QString() : chosen_text(location));
        meta.details.emplace_back(KEY_WEEK, strip_ws(week->text()));
    } else if (is_attendance) {
        meta.details.emplace_back(KEY_LOCATION, chosen_text(location));
    } else if (is_activity) {
        // The activity name is recorded both as the subject and as a detail.
        meta.details.emplace_back(KEY_ACTIVITY, meta.subject);
    }
    return meta;
}

void PhotoWorkflow::update_locations()
{
    if (!is_competition) return;
    const QStringList areas = source_areas(chosen_text(source));
    {
        // Signals are blocked while the list is rebuilt, so clear, addItems and setCurrentIndex do
        // not each recompute the caption. It is refreshed once below.
        const QSignalBlocker block(location);
        location->clear();
        location->addItem(areas.isEmpty() ? u"请先选择数据来源"_s : u"请选择负责区域"_s);
        location->addItems(areas);
        location->setCurrentIndex(0);
        // With no areas, the list keeps only its prompt and cannot be opened.
        location->setEnabled(!areas.isEmpty());
    }
    update_naming();
}

void PhotoWorkflow::update_naming()
{
    // Until build_import has created the caption there is nothing to update.
    if (!naming) return;
    naming->setText(naming_preview(metadata(), kind_name));
}

}  // namespace tamsel
