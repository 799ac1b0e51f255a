// The search page's controls, its filters and the result table.

#include "shell/search_page.h"

#include "scoring/score_page.h"

#include "core/text.h"
#include "forms/ui_helpers.h"
#include "fluent/fluent.h"
#include "photo/photo_workflow.h"
#include "shell/search_helpers.h"
#include "shell/search_table.h"

#include <QHeaderView>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include <cstddef>

using namespace Qt::StringLiterals;

namespace tamsel {

namespace {

// Every filter change restarts this single-shot delay, so typing a word runs one search 250 ms
// after the last keystroke.
constexpr int kSearchDelayMs = 250;
// The dates the filter starts with.
QDate first_day()
{
    // initial_arguments reports these same dates, so the first search read ahead asks for the same
    // range the pickers start with.
    return {2000, 1, 1};
}
QDate last_day()
{
    return {2099, 12, 31};
}

QString day_text(const QDate& date)
{
    // An invalid date gives an empty string, which is what the search receives for it.
    return date.isValid() ? date.toString(Qt::ISODate) : QString();
}

}  // namespace

// owner_ is a reference, so the Owner must outlive the page.
SearchPage::SearchPage(Owner& owner, QObject* parent) : QObject(parent), owner_(owner)
{
    const NavPage nav = owner_.page(u"archiveSearch"_s, u"档案查找"_s,
                                    u"按功能、日期、数据来源、负责区域、周次或备注查找。双击记录打开照片。"_s,
                                    fluent::FluentIcon::SEARCH);
    page_ = nav.page;
    // The timer must exist before build_filters, which connects the filter widgets to it.
    search_timer = new QTimer(this);
    search_timer->setSingleShot(true);
    search_timer->setInterval(kSearchDelayMs);
    connect(search_timer, &QTimer::timeout, this, &SearchPage::refresh_search_reported);

    // The build order is the top-to-bottom order of the page's rows.
    build_filters(nav.layout);
    build_audit_row(nav.layout);
    build_table(nav.layout);
    build_actions(nav.layout);
}

SearchPage::~SearchPage()
{
    // When the worker has already finished, wait() returns at once.
    if (audit_worker_) {
        // The audit always ends by itself; a running thread must not be destroyed.
        audit_worker_->wait();
        delete audit_worker_;
    }
}

void SearchPage::build_filters(QVBoxLayout* layout)
{
    query = new fluent::SearchLineEdit();
    query->setPlaceholderText(u"搜索数据来源、负责区域、周次、文件名或备注"_s);
    // Each keystroke restarts the running single-shot timer, which postpones the search instead of
    // queuing another one.
    connect(query, &QLineEdit::textChanged, search_timer, qOverload<>(&QTimer::start));
    layout->addWidget(query);

    search_category = new fluent::ComboBox();
    connect(search_category, &QComboBox::currentTextChanged, search_timer, qOverload<>(&QTimer::start));
    layout->addWidget(search_category);

    search_start = date_picker();
    search_end = date_picker();
    // The dates are set before the pickers are connected, so building starts no search.
    search_start->setDate(first_day());
    search_end->setDate(last_day());
    layout->addLayout(
        row(new fluent::BodyLabel(u"日期从"_s), search_start, new fluent::BodyLabel(u"至"_s), search_end));
    connect(search_start, &fluent::FastCalendarPicker::dateChanged, search_timer, qOverload<>(&QTimer::start));
    connect(search_end, &fluent::FastCalendarPicker::dateChanged, search_timer, qOverload<>(&QTimer::start));
}

void SearchPage::build_audit_row(QVBoxLayout* layout)
{
    audit_button = new fluent::PushButton(u"核对档案"_s);
    status_filter = new fluent::ComboBox();
    status_filter->addItems({u"全部状态"_s, STATUS_MISSING.toString(), STATUS_UNVERIFIABLE.toString(),
                             STATUS_OK.toString(), STATUS_UNCHECKED.toString()});
    cleanup_button = new fluent::PushButton(u"清理选中失效记录"_s);
    layout->addLayout(row(audit_button, status_filter, cleanup_button));
    connect(audit_button, &QPushButton::clicked, this, &SearchPage::audit_archive);
    // The status filter refreshes at once; its entries exist before it is connected.
    connect(status_filter, &QComboBox::currentTextChanged, this, &SearchPage::refresh_search_reported);
    connect(cleanup_button, &QPushButton::clicked, this, &SearchPage::cleanup_missing);

    audit_summary = new fluent::CaptionLabel(u"核对整个档案库，不受筛选条件限制；不会自动删除记录。"_s);
    audit_summary->setWordWrap(true);
    audit_summary->setTextFormat(Qt::PlainText);  // carries error texts from outside
    layout->addWidget(audit_summary);
}

void SearchPage::build_table(QVBoxLayout* layout)
{
    table = new fluent::TableView();
    // The model holds references to records_ and audit_status_, so the table shows the page's own
    // data, and set_records replaces records_ through the model.
    model_ = new SearchTableModel(records_, audit_status_, this);
    table->setModel(model_);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // With sorting off, a view row equals its index in records_, which selected_or_notify and
    // cleanup_missing depend on.
    table->setSortingEnabled(false);
    table->setMinimumVisibleRows(MAIN_TABLE_ROWS);
    QHeaderView* header = table->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setStretchLastSection(true);
    // Only the first four columns get fixed widths; the others keep the default, and the last one
    // stretches.
    const int widths[] = {115, 210, 90, 110};
    for (int column = 0; column < 4; ++column) {
        table->setColumnWidth(column, widths[column]);
    }
    // The clicked index is not used; open_selected reads the current row, which the click has
    // already set.
    connect(table, &QAbstractItemView::doubleClicked, this, [this] { open_selected(false); });
    layout->addWidget(table, 1);

    search_count = new fluent::CaptionLabel();
    layout->addWidget(search_count);
}

void SearchPage::build_actions(QVBoxLayout* layout)
{
    auto* open_photo = new fluent::PushButton(u"打开照片"_s);
    auto* open_folder = new fluent::PushButton(u"打开所在目录"_s);
    auto* score = new fluent::PrimaryPushButton(fluent::FluentIcon::EDIT, u"录入计分"_s);
    auto* export_button = new fluent::PushButton(u"导出当前结果 CSV"_s);
    layout->addLayout(row(open_photo, open_folder, score, export_button));
    connect(open_photo, &QPushButton::clicked, this, [this] { open_selected(false); });
    connect(open_folder, &QPushButton::clicked, this, [this] { open_selected(true); });
    connect(score, &QPushButton::clicked, this, &SearchPage::score_selected);
    connect(export_button, &QPushButton::clicked, this, &SearchPage::export_csv);
}

QStringList SearchPage::workflow_categories() const
{
    QStringList names;
    // Duplicate category names are kept here; category_list removes them.
    for (const PhotoWorkflow* flow : owner_.workflows()) {
        names.append(flow->category_name);
    }
    return names;
}

QString SearchPage::category_filter() const
{
    // Entry 0 is "全部分类"; an empty list restricts nothing either.
    return search_category->currentIndex() > 0 ? search_category->currentText() : QString();
}

SearchArguments SearchPage::initial_arguments()
{
    // These must equal what refresh_search builds from the untouched controls: an empty query,
    // index 0 as an empty category, and the pickers' starting dates. Otherwise answers() rejects
    // the read-ahead and its records go unused.
    return {QString(), QString(), day_text(first_day()), day_text(last_day())};
}

void SearchPage::take_first_search(std::unique_ptr<FirstSearch> first)
{
    // The page owns the read-ahead until the first refresh_search moves it out.
    first_search_ = std::move(first);
}

void SearchPage::refresh_categories()
{
    // Only the stored categories: reading whole records of a large archive here would cost as much as the first
    // search.
    const QStringList stored = first_search_ && first_search_->reads(owner_.archive().db)
                                   ? first_search_->categories()
                                   : owner_.archive().categories();
    const QStringList names = search::category_list(workflow_categories(), stored);
    // clear() and the new entries leave index 0 selected, so a previously chosen category is lost.
    // For example, with "A" selected, before is "A" and after is "", and one delayed search runs.
    const QString before = category_filter();
    {
        // One change of the filter, not one per entry.
        const QSignalBlocker blocker(search_category);
        search_category->clear();
        search_category->addItem(u"全部分类"_s);
        search_category->addItems(names);
    }
    if (category_filter() != before) {
        search_timer->start();
    }
}

void SearchPage::refresh_search()
{
    if (!table) {
        return;
    }
    const QDate start = search_start->getDate();
    const QDate end = search_end->getDate();
    const QString category = category_filter();
    const SearchArguments arguments{strip_ws(query->text()), category, day_text(start), day_text(end)};
    // The first refresh takes what was read ahead when it asks for the same; later ones always search.
    const std::unique_ptr<FirstSearch> first = std::move(first_search_);
    std::vector<PhotoRecord> found = first && first->answers(owner_.archive().db, arguments)
                                         ? first->take_records()
                                         : owner_.archive().search(arguments.query, arguments.category, arguments.start,
                                                                   arguments.end, Archive::Fields::Listed);
    // The status filter runs after the archive search, against the page's own audit map; index 0
    // is "全部状态". For example, "未核对" keeps every record without an entry.
    if (status_filter->currentIndex() > 0) {
        const QString wanted = status_filter->currentText();
        std::erase_if(found,
                      [&](const PhotoRecord& record) { return search::status_of(audit_status_, record.id) != wanted; });
    }
    // Reached only when the search did not throw, so a failed search leaves the table and records_
    // unchanged.
    model_->set_records(std::move(found));

    search_count->setText(search::count_caption(static_cast<qsizetype>(records_.size())));
    // A reversed range replaces the count caption, but the table still shows whatever the search
    // returned.
    if (start.isValid() && end.isValid() && start > end) {
        search_count->setText(u"开始日期不能晚于结束日期。"_s);
    }
    // Emitted only after a search that completed.
    emit refreshed();
}

void SearchPage::refresh_search_reported()
{
    try {
        refresh_search();
    } catch (const std::exception& e) {
        // Any std::exception ends here as an error bar, and the table keeps its earlier rows.
        owner_.notify(u"查找失败"_s, search::error_text(e), true);
    }
}

const PhotoRecord* SearchPage::selected_or_notify(const QString& title, const QString& message)
{
    const int current = table->currentRow();
    if (current < 0 || current >= static_cast<int>(records_.size())) {
        owner_.notify(title, message, true);
        return nullptr;
    }
    // The pointer refers into records_ and is valid only until the next set_records replaces the
    // vector.
    return &records_[static_cast<std::size_t>(current)];
}

void SearchPage::score_selected()
{
    const PhotoRecord* record = selected_or_notify(u"请选择照片"_s, u"先选择一张三项竞赛归档照片。"_s);
    if (!record) {
        return;
    }
    // The category must match exactly.
    if (record->category != u"三项竞赛"_s) {
        owner_.notify(u"不能录入"_s, u"只有三项竞赛归档材料可以关联计分。"_s, true);
        return;
    }
    // When no score page exists, nothing happens and no notice is shown.
    if (ScorePage* scores = owner_.score_page()) {
        scores->prefill_record(*record);
        owner_.switch_to(scores->page);
    }
}

void SearchPage::archive_switched()
{
    // With the map empty, every record reads as "未核对" once the caller refreshes.
    audit_status_.clear();
    {
        // The caller refreshes once; the reset itself does not.
        const QSignalBlocker blocker(status_filter);
        status_filter->setCurrentIndex(0);
    }
    audit_summary->setText(u"已切换档案库，请重新核对。"_s);
}

}  // namespace tamsel
