#include "todo/todo_page.h"

#include "core/error.h"
#include "core/text.h"
#include "fluent/fluent.h"
#include "forms/ui_helpers.h"
#include "forms/ui_port.h"
#include "todo/todo_store.h"

#include <QFormLayout>
#include <QHeaderView>
#include <QTableWidgetItem>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace tamsel {

namespace {

// How long each warning or error bar stays up, in milliseconds.
constexpr int kBarMs = 5000;
const QString kRefreshTitle = u"无法刷新待办"_s;

// Adds the labels in QUADRANTS order, so combo index i stands for QUADRANTS[i]; quadrant_at relies
// on that.
void fill_quadrants(fluent::ComboBox* box)
{
    for (const Quadrant& q : QUADRANTS) box->addItem(q.label.toString());
}

// The key at a combo position; "" (which the store refuses) for no position.
QString quadrant_at(int index)
{
    // Index -1 is what a combo with no current entry reports.
    if (index < 0 || index >= int(QUADRANTS.size())) return {};
    return QUADRANTS[size_t(index)].key.toString();
}

// Done wins over overdue. A to-do is overdue only when it has a due date strictly before today.
// Both are fixed-width yyyy-MM-dd strings, so comparing them as text follows day order, and a
// to-do due today still reads 待办.
QString status_text(const TodoRecord& r, const QString& today)
{
    if (r.is_completed()) return u"已完成"_s;
    if (!r.due_date.isEmpty() && r.due_date < today) return u"已逾期"_s;
    return u"待办"_s;
}

}  // namespace

TodoPage::TodoPage(TodoStore& todo_store, UiPort& ui, QWidget* parent, Clock now)
    : fluent::ScrollArea(parent), store(todo_store), ui_(ui), now_(std::move(now))
{
    const auto [content, layout] = page_body(this, u"todoManager"_s, 16);

    QWidget* form = build_form();

    filter = new fluent::ComboBox();
    filter->addItems({u"全部"_s, u"待办"_s, u"已完成"_s});
    // Starts on 待办, which is index 1 and status_key "pending". The index is set before the signal
    // is connected, so no refresh runs while the table is still unbuilt.
    filter->setCurrentIndex(1);
    connect(filter, &QComboBox::currentIndexChanged, this, &TodoPage::refresh);

    summary = new fluent::StrongBodyLabel();
    open_board = new fluent::PrimaryPushButton(fluent::FluentIcon::VIEW, u"打开四象限看板"_s);
    // Only forwards the click; opening the board is left to whoever connects the signal.
    connect(open_board, &QPushButton::clicked, this, &TodoPage::openBoardRequested);

    build_table();

    toggle_button = new fluent::PushButton(fluent::FluentIcon::COMPLETED, u"完成/恢复选中"_s);
    move_quadrant = new fluent::ComboBox();
    fill_quadrants(move_quadrant);
    move_button = new fluent::PushButton(fluent::FluentIcon::MOVE, u"移动到所选象限"_s);
    delete_button = new fluent::PushButton(fluent::FluentIcon::DELETE, u"删除选中"_s);
    connect(toggle_button, &QPushButton::clicked, this, &TodoPage::toggle_selected);
    connect(move_button, &QPushButton::clicked, this, &TodoPage::move_selected);
    connect(delete_button, &QPushButton::clicked, this, &TodoPage::delete_selected);

    layout->addWidget(new fluent::CaptionLabel(u"我的待办"_s));
    layout->addLayout(row(summary, filter, open_board));
    layout->addWidget(table, 1);
    layout->addLayout(row(toggle_button, move_quadrant, move_button, delete_button));
    layout->addWidget(new fluent::CaptionLabel(u"双击事项可切换完成状态。"_s));
    layout->addWidget(new fluent::StrongBodyLabel(u"新增待办"_s));
    layout->addWidget(form);

    setWidget(content);
    // This call is not guarded, so a store failure during the first fill leaves the constructor by
    // exception.
    reload();
}

QWidget* TodoPage::build_form()
{
    auto* card = new fluent::CardWidget();
    auto* form = new QFormLayout(card);
    form->setContentsMargins(20, 16, 20, 16);
    form->setSpacing(12);

    title_edit = new fluent::LineEdit();
    title_edit->setPlaceholderText(u"输入待办事项，按回车即可添加"_s);
    quadrant = new fluent::ComboBox();
    fill_quadrants(quadrant);
    due_enabled = new fluent::CheckBox(u"设置截止日期"_s);
    // The picker starts on today's date from the page's clock and stays disabled until the check
    // box enables it through the toggled connection below.
    due_picker = date_picker(now_().date());
    due_picker->setEnabled(false);
    note_edit = new fluent::LineEdit();
    note_edit->setPlaceholderText(u"可选：补充说明"_s);
    add_button = new fluent::PrimaryPushButton(fluent::FluentIcon::ADD, u"添加待办"_s);

    form->addRow(new fluent::BodyLabel(u"待办事项"_s), title_edit);
    form->addRow(new fluent::BodyLabel(u"四象限"_s), quadrant);
    form->addRow(due_enabled, due_picker);
    form->addRow(new fluent::BodyLabel(u"备注"_s), note_edit);
    // An empty widget fills the label column so the button lines up with the fields above it.
    form->addRow(new QWidget(), add_button);

    connect(title_edit, &QLineEdit::returnPressed, this, &TodoPage::add_todo);
    connect(add_button, &QPushButton::clicked, this, &TodoPage::add_todo);
    connect(due_enabled, &QCheckBox::toggled, due_picker, &QWidget::setEnabled);
    return card;
}

void TodoPage::build_table()
{
    table = new fluent::TableWidget();
    table->setColumnCount(COLUMN_COUNT);
    table->setHorizontalHeaderLabels({u"待办事项"_s, u"状态"_s, u"截止日期"_s, u"四象限"_s, u"备注"_s});
    // Only one whole row can be selected at a time, so currentRow names exactly one to-do for
    // selected.
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    // With editing off, a double-click toggles completion instead of opening a cell editor.
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    table->setMinimumVisibleRows(MAIN_TABLE_ROWS);
    QHeaderView* header = table->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    // Only the title column stretches with the page; the others start at the widths below and can
    // be dragged.
    header->setSectionResizeMode(TITLE, QHeaderView::Stretch);
    table->setColumnWidth(STATUS, 88);
    table->setColumnWidth(DUE, 112);
    table->setColumnWidth(QUADRANT, 120);
    table->setColumnWidth(NOTE, 220);
    connect(table, &QAbstractItemView::doubleClicked, this, &TodoPage::toggle_selected);
}

QString TodoPage::status_key() const
{
    switch (filter->currentIndex()) {
        case 1:
            return u"pending"_s;
        case 2:
            return u"completed"_s;
        default:
            return u"all"_s;
    }
}

void TodoPage::reload()
{
    // Both reads come first, so a failure leaves the page as it was.
    const std::vector<TodoRecord> records = store.items(status_key());
    const TodoCounts counts = store.counts();
    const QString today = now_().date().toString(u"yyyy-MM-dd"_s);

    // Polishing first makes table->font() reflect the applied style before the two fonts are
    // derived from it.
    table->ensurePolished();
    QFont open_font = table->font();
    open_font.setBold(true);
    QFont done_font = table->font();
    done_font.setBold(false);

    // Setting the count first drops the surplus rows from the last fill; setItem then replaces
    // each cell of the rows that remain.
    table->setRowCount(int(records.size()));
    for (int i = 0; i < int(records.size()); ++i) {
        const TodoRecord& r = records[size_t(i)];
        auto* title = new QTableWidgetItem(r.title);
        title->setFont(r.is_completed() ? done_font : open_font);
        // selected reads these roles back, so the completed flag it reports is the one from this
        // fill, not the store's current value.
        title->setData(ID_ROLE, r.id);
        title->setData(COMPLETED_ROLE, r.is_completed());
        table->setItem(i, TITLE, title);
        table->setItem(i, STATUS, new QTableWidgetItem(status_text(r, today)));
        table->setItem(i, DUE, new QTableWidgetItem(r.due_date.isEmpty() ? u"未设置"_s : r.due_date));
        const QString label = quadrant_label(r.quadrant);
        // A stored key that is not one of the four shows the default quadrant's label; the stored
        // key itself is left unchanged.
        table->setItem(i, QUADRANT, new QTableWidgetItem(label.isEmpty() ? quadrant_label(DEFAULT_QUADRANT) : label));
        table->setItem(i, NOTE, new QTableWidgetItem(r.note));
    }

    // The totals come from counts over the whole table, so they stay the same whatever the filter
    // shows.
    summary->setText(u"待办 "_s + format_int(counts.pending) + u" 项 · 已完成 "_s + format_int(counts.completed) +
                     u" 项"_s);
    // With no rows shown, the row actions are disabled. When there are rows but no current row,
    // the actions stay enabled and selected returns nothing.
    const bool any = !records.empty();
    for (QWidget* w : {static_cast<QWidget*>(toggle_button), static_cast<QWidget*>(move_quadrant),
                       static_cast<QWidget*>(move_button), static_cast<QWidget*>(delete_button)})
        w->setEnabled(any);
}

void TodoPage::refresh()
{
    // The result is ignored: a failure has already shown its bar and left the page unchanged.
    guarded(kRefreshTitle, [this] { reload(); });
}

std::optional<std::pair<QString, bool>> TodoPage::selected() const
{
    const int r = table->currentRow();
    // -1 means there is no current row, for example right after an empty fill.
    if (r < 0) return std::nullopt;
    const QTableWidgetItem* item = table->item(r, TITLE);
    if (!item) return std::nullopt;
    return std::make_pair(item->data(ID_ROLE).toString(), item->data(COMPLETED_ROLE).toBool());
}

void TodoPage::add_todo()
{
    // When the box is unchecked the due date is empty, which the store accepts as no due date.
    const QString due = due_enabled->isChecked() ? due_picker->date().toString(u"yyyy-MM-dd"_s) : QString();
    const QString key = quadrant_at(quadrant->currentIndex());
    // On a refusal or failure the inputs are kept so the entry can be corrected; the fields are
    // cleared only after the store has accepted it.
    if (!guarded(u"无法添加"_s, [&] { store.add(title_edit->text(), due, note_edit->text(), key); })) return;
    title_edit->clear();
    note_edit->clear();
    title_edit->setFocus();
    finish_change();
}

void TodoPage::toggle_selected()
{
    const auto current = selected();
    if (!current) return;
    // Stores the opposite of the flag cached in the row. The store returns false for an id removed
    // since the last fill; that result is ignored, and the reload then drops the row.
    if (guarded(u"无法更新待办"_s, [&] { store.set_completed(current->first, !current->second); })) finish_change();
}

void TodoPage::delete_selected()
{
    const auto current = selected();
    if (!current) return;
    // Declining the confirmation returns before the store is touched, and no bar is shown.
    if (!ui_.confirm(window(), u"删除待办"_s, u"确定永久删除选中的待办事项吗？"_s)) return;
    if (guarded(u"无法删除待办"_s, [&] { store.remove(current->first); })) finish_change();
}

void TodoPage::move_selected()
{
    const auto current = selected();
    if (!current) return;
    // The target key comes from the separate move_quadrant combo, not from the entry form's
    // quadrant combo.
    const QString key = quadrant_at(move_quadrant->currentIndex());
    if (guarded(u"无法移动待办"_s, [&] { store.set_quadrant(current->first, key); })) finish_change();
}

void TodoPage::finish_change()
{
    // changed is emitted only when this reload succeeds. If the store change went through but the
    // reload fails, the error bar shows and the board is not told.
    if (guarded(kRefreshTitle, [this] { reload(); })) emit changed();
}

bool TodoPage::guarded(const QString& title, const std::function<void()>& work)
{
    try {
        work();
        return true;
    } catch (const NotDurableError& e) {
        // Stored, but its folder could not be synced: the page goes on as saved (a retry would store it twice).
        fluent::InfoBar::warning(u"已保存"_s, e.message(), kBarMs, this);
        return true;
    } catch (const Error& e) {
        show_error(title, e.message());
    } catch (const std::exception& e) {
        show_error(title, QString::fromUtf8(e.what()));
    } catch (...) {
        show_error(title, u"未知错误"_s);
    }
    // Reached only from the three error handlers, after each has shown its bar.
    return false;
}

void TodoPage::show_error(const QString& title, const QString& message)
{
    fluent::InfoBar::error(title, message, kBarMs, this);
}

}  // namespace tamsel
