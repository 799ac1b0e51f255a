/*
 * Shows the open to-dos as a separate top-level board of quadrant cards, laid out by
 * QUADRANT_POSITIONS, each with a count and a list, plus a one-line entry that adds to a chosen
 * quadrant. reload reads the pending items once, groups them by quadrant key and refills every
 * card through the lists and count_labels maps that _build_ui fills, so it must run after
 * _build_ui, as the constructor does. fit_rows re-measures wrapped rows after each fill and
 * whenever the event filter sees a list's viewport resized. Store calls go through guarded, and
 * changed is emitted only after an add and the following reload both succeed.
 */
#include "todo/todo_window.h"

#include "core/error.h"
#include "core/text.h"
#include "fluent/fluent.h"
#include "forms/ui_helpers.h"
#include "forms/window_fit.h"
#include "todo/todo_store.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QListWidgetItem>
#include <QVBoxLayout>

#include <map>
#include <vector>

using namespace Qt::StringLiterals;

namespace tamsel {

namespace {

constexpr int kBarMs = 5000;

// Returns empty text when QUADRANT_EMOJI has no entry for the key, and the card title then starts
// with the two spaces.
QString emoji_of(QStringView key)
{
    for (const QuadrantEmoji& e : QUADRANT_EMOJI) {
        if (e.key == key) return e.emoji.toString();
    }
    return {};
}

const QuadrantColors* colors_of(QStringView key)
{
    for (const QuadrantColors& c : QUADRANT_COLORS) {
        if (c.key == key) return &c;
    }
    return nullptr;
}

// The ID selector matches only the widget with that object name, so the background and border do
// not spread to the labels and list inside the card.
QString card_rule(const QString& name, QStringView background, QStringView border)
{
    return u"QWidget#"_s + name + u" {background: "_s + background + u"; border: 1px solid "_s + border +
           u"; border-radius: 8px;}"_s;
}

fluent::CaptionLabel* wrapped_caption(const QString& text)
{
    auto* label = new fluent::CaptionLabel(text);
    // Plain text, so a title or note that looks like markup is shown as typed rather than
    // rendered.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// One to-do as a list row: the title in bold and, when there are any, its due date and note.
QWidget* item_widget(const TodoRecord& r, const QString& today)
{
    auto* widget = new QWidget();
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(8, 7, 8, 7);
    layout->setSpacing(3);
    auto* title = new fluent::StrongBodyLabel(r.title);
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    layout->addWidget(title);
    QStringList details;
    // Overdue means a due date strictly before today, compared as fixed-width yyyy-MM-dd text; a
    // to-do due today reads 截止.
    if (!r.due_date.isEmpty()) details << (r.due_date < today ? u"已逾期 "_s : u"截止 "_s) + r.due_date;
    if (!r.note.isEmpty()) details << r.note;
    if (!details.isEmpty()) layout->addWidget(wrapped_caption(details.join(u" · "_s)));
    return widget;
}

}  // namespace

TodoWindow::TodoWindow(TodoStore& todo_store, Clock now)
    : QWidget(nullptr, Qt::Window), store(todo_store), now_(std::move(now))
{
    setObjectName(u"todoWindow"_s);
    setWindowTitle(u"我的待办 · Qelvar Tamsel"_s);
    fit_to_screen(this, QSize(1000, 720), QSize(760, 560));
    themed(this, u"QWidget#todoWindow {background: #f5f5f5;}"_s, u"QWidget#todoWindow {background: #202020;}"_s);
    _build_ui();
    reload();
}

void TodoWindow::_build_ui()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 24, 28, 24);
    layout->setSpacing(14);

    summary = new fluent::BodyLabel();
    layout->addWidget(summary);

    quick_title = new fluent::LineEdit();
    quick_title->setPlaceholderText(u"输入待办事项，按回车添加"_s);
    quick_quadrant = new fluent::ComboBox();
    // quick_keys holds the keys in the same order as the combo entries, so add_todo can map an
    // index back to a key. That order follows QUADRANT_POSITIONS, not QUADRANTS, so quadrant_at
    // would not fit here.
    for (const QuadrantPosition& p : QUADRANT_POSITIONS) {
        quick_keys << p.key.toString();
        quick_quadrant->addItem(quadrant_label(p.key));
    }
    // Looks up the index of urgent_important rather than assuming its position.
    quick_quadrant->setCurrentIndex(int(quick_keys.indexOf(u"urgent_important"_s)));
    quick_add = new fluent::PrimaryPushButton(fluent::FluentIcon::ADD, u"添加待办"_s);
    auto* entry = new QHBoxLayout();
    entry->setSpacing(10);
    entry->addWidget(quick_title, 1);
    entry->addWidget(quick_quadrant);
    entry->addWidget(quick_add);
    layout->addLayout(entry);
    connect(quick_title, &QLineEdit::returnPressed, this, &TodoWindow::add_todo);
    connect(quick_add, &QPushButton::clicked, this, &TodoWindow::add_todo);

    auto* grid = new QGridLayout();
    grid->setSpacing(14);
    // Rows and columns 0 and 1 share the space equally, so cards placed in that 2 by 2 range get
    // equal size.
    for (int i = 0; i < 2; ++i) {
        grid->setRowStretch(i, 1);
        grid->setColumnStretch(i, 1);
    }
    for (const QuadrantPosition& p : QUADRANT_POSITIONS) {
        const QString key = p.key.toString();
        auto* card = new fluent::CardWidget();
        card->setObjectName(u"quadrant_"_s + key);
        const QuadrantColors* c = colors_of(p.key);
        themed(card, card_rule(card->objectName(), c->light_background, c->light_border),
               card_rule(card->objectName(), c->dark_background, c->dark_border));

        auto* box = new QVBoxLayout(card);
        box->setContentsMargins(16, 14, 16, 14);
        box->addWidget(new fluent::CaptionLabel(emoji_of(p.key) + u"  "_s + quadrant_label(p.key)));
        auto* count = new fluent::CaptionLabel();
        box->addWidget(count);
        auto* list = new fluent::ListWidget();
        list->setWordWrap(true);
        // Rows cannot be selected; the board only displays to-dos and adds new ones.
        list->setSelectionMode(QAbstractItemView::NoSelection);
        // Rows are widgets with margins of their own; the view's item padding would clip them.
        list->setStyleSheet(u"QListView::item {padding: 0px;}"_s);
        // The window watches each viewport's resize events so it can re-fit that list's row
        // heights.
        list->viewport()->installEventFilter(this);
        box->addWidget(list, 1);

        grid->addWidget(card, p.row, p.column);
        // These maps are keyed by the quadrant key, the same keys reload looks up.
        lists.insert(key, list);
        count_labels.insert(key, count);
        cards.insert(key, card);
    }
    layout->addLayout(grid, 1);

    layout->addWidget(new fluent::CaptionLabel(u"截止日期、备注和完成状态可在主窗口“我的待办”中设置。"_s));
}

void TodoWindow::reload()
{
    // Read first: a failure leaves every card as it was.
    const std::vector<TodoRecord> records = store.items(u"pending"_s);
    std::map<QString, std::vector<const TodoRecord*>> groups;
    // Seeds an empty group for each of the four keys; each record then joins the group of its
    // stored key. The pointers stay valid because records outlives every use of groups.
    for (const Quadrant& q : QUADRANTS) groups[q.key.toString()];
    for (const TodoRecord& r : records) groups[r.quadrant].push_back(&r);
    const QString today = now_().date().toString(u"yyyy-MM-dd"_s);

    qint64 total = 0;
    // Only the keys in QUADRANT_POSITIONS are shown and summed into total.
    for (const QuadrantPosition& p : QUADRANT_POSITIONS) {
        const QString key = p.key.toString();
        fluent::ListWidget* list = lists.value(key);
        // clear() deletes the previous items together with their row widgets.
        list->clear();
        const std::vector<const TodoRecord*>& group = groups[key];
        total += qint64(group.size());
        count_labels.value(key)->setText(format_int(qint64(group.size())) + u" 项"_s);
        // An empty card gets one placeholder row with no flags, so it cannot be selected or
        // focused. fit_rows is skipped, and the label keeps its own size hint.
        if (group.empty()) {
            auto* item = new QListWidgetItem(list);
            item->setFlags(Qt::NoItemFlags);
            auto* label = new fluent::CaptionLabel(u"暂无待办"_s);
            label->setContentsMargins(8, 7, 8, 7);  // in line with the rows' text
            item->setSizeHint(label->sizeHint());
            list->setItemWidget(item, label);
            continue;
        }
        for (const TodoRecord* r : group) {
            auto* item = new QListWidgetItem(list);
            QWidget* widget = item_widget(*r, today);
            // This first size hint is provisional; fit_rows below replaces it with the height for
            // the viewport's actual width.
            item->setSizeHint(widget->sizeHint());
            list->setItemWidget(item, widget);
        }
        fit_rows(list);
    }
    summary->setText(u"当前共有 "_s + format_int(total) + u" 项未完成事项"_s);
}

void TodoWindow::fit_rows(fluent::ListWidget* list)
{
    // Wrapped titles and notes need the height for the width the list really has, which changes with the window.
    const int width = list->viewport()->width();
    for (int i = 0; i < list->count(); ++i) {
        QListWidgetItem* item = list->item(i);
        QWidget* widget = list->itemWidget(item);
        if (!widget) continue;
        widget->ensurePolished();
        // A width of 0 in the hint lets the view set the width. heightForWidth gives the wrapped
        // height, so a note that wraps to two lines at a narrow width gets a taller row than at a
        // wide one.
        const int height = widget->hasHeightForWidth() ? widget->heightForWidth(width) : widget->sizeHint().height();
        item->setSizeHint(QSize(0, height));
    }
}

bool TodoWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize) {
        for (fluent::ListWidget* list : std::as_const(lists)) {
            // Only the list whose viewport was resized is re-fitted.
            if (list->viewport() == watched) fit_rows(list);
        }
    }
    // The event is always passed on and never consumed here.
    return QWidget::eventFilter(watched, event);
}

void TodoWindow::refresh()
{
    // The result is dropped: a failure has already shown its bar and left the cards as they were.
    guarded(u"无法刷新看板"_s, [this] { reload(); });
}

void TodoWindow::add_todo()
{
    const int index = quick_quadrant->currentIndex();
    // An index outside quick_keys gives "", which the store refuses with its quadrant refusal.
    const QString key = index >= 0 && index < quick_keys.size() ? quick_keys.at(index) : QString();
    // The due date and note stay empty; they are set on the main window's page.
    if (!guarded(u"无法添加待办"_s, [&] { store.add(quick_title->text(), {}, {}, key); })) return;
    quick_title->clear();
    quick_title->setFocus();
    // changed follows only a successful reload, just as in the page.
    if (guarded(u"无法刷新看板"_s, [this] { reload(); })) emit changed();
}

void TodoWindow::show_and_activate()
{
    // A failed refresh leaves the window as it was: a hidden board stays hidden rather than showing stale cards.
    if (!guarded(u"无法刷新看板"_s, [this] { reload(); })) return;
    // showNormal also restores a minimized or maximized window; raise and activateWindow then
    // bring it to the front.
    showNormal();
    raise();
    activateWindow();
}

bool TodoWindow::guarded(const QString& title, const std::function<void()>& work)
{
    try {
        work();
        return true;
    } catch (const NotDurableError& e) {
        // Stored, but its folder could not be synced: the board goes on as saved (a retry would store it twice).
        fluent::InfoBar::warning(u"已保存"_s, e.message(), kBarMs, this);
        return true;
    } catch (const Error& e) {
        // Errors are shown under the caller's title; only the warning above uses a fixed title.
        fluent::InfoBar::error(title, e.message(), kBarMs, this);
    } catch (const std::exception& e) {
        fluent::InfoBar::error(title, QString::fromUtf8(e.what()), kBarMs, this);
    } catch (...) {
        fluent::InfoBar::error(title, u"未知错误"_s, kBarMs, this);
    }
    return false;
}

}  // namespace tamsel
