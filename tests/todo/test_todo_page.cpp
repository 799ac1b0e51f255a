// The to-do page: its start state, what a row shows, the filter and the summary, adding, toggling, deleting and
// moving through its handlers, and what a failing store does to it.

#include "todo_fixture.h"

#include "../support/fake_ui.h"
#ifdef Q_OS_LINUX
#include "../support/unsynced.h"
#endif
#include "fluent/fluent.h"
#include "todo/todo_page.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QSignalSpy>
#include <QTableWidget>

using namespace Qt::StringLiterals;
using tamsel::TodoPage;
using todo_test::Fixture;

namespace {

// Adds to the store fixture a fake dialogue layer, the page and a spy on its changed signal; the
// page is made only by build(), so a test can fill the store first and then see what the page
// loads when it is constructed.
struct PageFixture : Fixture {
    // Records each dialogue the page asks for in calls and takes the answers to confirmations from
    // confirm_answers.
    tamsel::FakeUi ui;
    std::unique_ptr<TodoPage> page;
    std::unique_ptr<QSignalSpy> changed;

    // The spy is made after the page, so whatever construction and its first load do is not
    // counted; only changes made through the page's handlers reach changed.
    void build()
    {
        // The page reads the fixture's clock, so "today" and the due picker's start date follow
        // the test's time: 2024-05-10 here, moved to 2024-05-11 later to turn a due-today row
        // overdue.
        page = std::make_unique<TodoPage>(*store, ui, nullptr, time.clock());
        page->resize(1000, 800);
        // A shown page also keeps the bars in place for bar_texts and InfoBar::bars to find.
        page->show();  // message bars appear only on a shown parent
        changed = std::make_unique<QSignalSpy>(page.get(), &TodoPage::changed);
    }

    // Texts of column c from top to bottom in the table's current order; it reads an item in every
    // row, so each row must have one in that column.
    QStringList column(int c) const
    {
        QStringList out;
        for (int r = 0; r < page->table->rowCount(); ++r) out << page->table->item(r, c)->text();
        return out;
    }

    // The toggle button, the move combo, the move button and the delete button enable together;
    // one value stands for all four, and a mismatch aborts the whole test program rather than
    // failing one check.
    bool actions_enabled() const
    {
        const bool t = page->toggle_button->isEnabled();
        if (page->move_quadrant->isEnabled() != t || page->move_button->isEnabled() != t ||
            page->delete_button->isEnabled() != t)
            qFatal("row actions out of step");
        return t;
    }

    // Makes the row with this title current, which is the row the handlers act on; a missing title
    // fails the test but returns only from this helper, so the caller carries on.
    void select(const QString& title)
    {
        // indexOf gives -1 when no row has the title.
        const int r = int(column(TodoPage::TITLE).indexOf(title));
        QVERIFY2(r >= 0, qPrintable(title));
        page->table->setCurrentCell(r, TodoPage::STATUS);
    }
};

// Every item text of a combo box in order.
QStringList items(const QComboBox* box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
    return out;
}

// The order both quadrant combos show; by the tests below index 0 stores urgent_important, 2
// stores urgent, 3 stores later, and the default important shows at 1.
const QStringList QUADRANT_LABELS{u"紧急且重要"_s, u"重要不紧急"_s, u"紧急不重要"_s, u"不紧急不重要"_s};

}  // namespace

class TestTodoPage final : public QObject {
    Q_OBJECT
private slots:
    // A fresh page over an empty store: the filter starts on 待办 (index 1), the due picker holds
    // the clock's date but stays unticked and disabled, and with no rows the row actions are off
    // while the filter, board and add controls stay usable.
    void start_state()
    {
        PageFixture f;
        f.build();
        TodoPage& p = *f.page;
        QCOMPARE(p.objectName(), u"todoManager"_s);
        QVERIFY(p.widgetResizable());
        QCOMPARE(p.widget()->objectName(), u"todoManagerContent"_s);
        QCOMPARE(p.styleSheet(), u"QScrollArea {border: none; background: #f5f5f5;}"_s);
        QCOMPARE(items(p.quadrant), QUADRANT_LABELS);
        QCOMPARE(items(p.move_quadrant), QUADRANT_LABELS);
        QCOMPARE(p.quadrant->currentIndex(), 0);
        QCOMPARE(p.move_quadrant->currentIndex(), 0);
        QCOMPARE(items(p.filter), (QStringList{u"全部"_s, u"待办"_s, u"已完成"_s}));
        QCOMPARE(p.filter->currentIndex(), 1);
        QVERIFY(!p.due_enabled->isChecked());
        QVERIFY(!p.due_picker->isEnabled());
        QCOMPARE(p.due_picker->date(), QDate(2024, 5, 10));
        QCOMPARE(p.title_edit->placeholderText(), u"输入待办事项，按回车即可添加"_s);
        QCOMPARE(p.note_edit->placeholderText(), u"可选：补充说明"_s);
        QCOMPARE(p.summary->text(), u"待办 0 项 · 已完成 0 项"_s);
        QCOMPARE(p.table->rowCount(), 0);
        QVERIFY(!f.actions_enabled());
        QVERIFY(p.filter->isEnabled() && p.open_board->isEnabled() && p.add_button->isEnabled());

        QCOMPARE(p.table->columnCount(), 5);
        QStringList headings;
        for (int c = 0; c < 5; ++c) headings << p.table->horizontalHeaderItem(c)->text();
        QCOMPARE(headings, (QStringList{u"待办事项"_s, u"状态"_s, u"截止日期"_s, u"四象限"_s, u"备注"_s}));
        QCOMPARE(p.table->horizontalHeader()->sectionResizeMode(0), QHeaderView::Stretch);
        QCOMPARE(p.table->horizontalHeader()->sectionResizeMode(4), QHeaderView::Interactive);
        QCOMPARE(p.table->columnWidth(2), 112);
        QCOMPARE(p.table->columnWidth(4), 220);
        QVERIFY(p.table->verticalHeader()->isHidden());
        QCOMPARE(p.table->editTriggers(), QAbstractItemView::NoEditTriggers);

        // Opening the board only asks for it through openBoardRequested; it is not a change, so
        // changed stays at zero.
        QSignalSpy board(f.page.get(), &TodoPage::openBoardRequested);
        p.open_board->click();
        QCOMPARE(board.size(), 1);
        QCOMPARE(f.changed->size(), 0);
    }

    // Rows list open to-dos first, dated by due date before undated, and completed ones last:
    // 05-09, 05-10, undated, then the done one.
    void rows_show_status_due_quadrant_and_identity()
    {
        PageFixture f;
        const QString today = f.store->add(u"今天到期"_s, u"2024-05-10"_s, u"备注甲"_s, u"urgent"_s);
        f.store->add(u"昨天到期"_s, u"2024-05-09"_s);
        const QString done = f.store->add(u"已经做完"_s, u"2024-01-01"_s, {}, u"later"_s);
        f.store->set_completed(done, true);
        f.store->add(u"没有期限"_s);
        // Raw SQL puts in a quadrant key the store's checks would refuse; the page shows it as
        // 重要不紧急, the same as the default key.
        f.sql(u"UPDATE todos SET quadrant = 'someday' WHERE title = '没有期限'"_s);
        f.build();
        // All (index 0), since the default 待办 would hide the completed row.
        f.page->filter->setCurrentIndex(0);

        QCOMPARE(f.column(TodoPage::TITLE), (QStringList{u"昨天到期"_s, u"今天到期"_s, u"没有期限"_s, u"已经做完"_s}));
        // A due date before today reads 已逾期; due today still reads 待办.
        QCOMPARE(f.column(TodoPage::STATUS), (QStringList{u"已逾期"_s, u"待办"_s, u"待办"_s, u"已完成"_s}));
        QCOMPARE(f.column(TodoPage::DUE),
                 (QStringList{u"2024-05-09"_s, u"2024-05-10"_s, u"未设置"_s, u"2024-01-01"_s}));
        QCOMPARE(f.column(TodoPage::QUADRANT),
                 (QStringList{u"重要不紧急"_s, u"紧急不重要"_s, u"重要不紧急"_s, u"不紧急不重要"_s}));
        QCOMPARE(f.column(TodoPage::NOTE), (QStringList{QString(), u"备注甲"_s, QString(), QString()}));
        QCOMPARE(f.page->summary->text(), u"待办 3 项 · 已完成 1 项"_s);

        // Row 1 is 今天到期 and row 3 is 已经做完: open titles are bold, and the first column carries the
        // id and completed flag in the page's own roles.
        const QTableWidgetItem* open = f.page->table->item(1, 0);
        const QTableWidgetItem* closed = f.page->table->item(3, 0);
        QVERIFY(open->font().bold());
        QVERIFY(!closed->font().bold());
        QCOMPARE(open->data(TodoPage::ID_ROLE).toString(), today);
        QCOMPARE(open->data(TodoPage::COMPLETED_ROLE).toBool(), false);
        QCOMPARE(closed->data(TodoPage::ID_ROLE).toString(), done);
        QCOMPARE(closed->data(TodoPage::COMPLETED_ROLE).toBool(), true);
        // Nothing besides the text is set in Qt::UserRole on the status cell, and no foreground
        // colour on the title.
        QVERIFY(!f.page->table->item(1, 1)->data(Qt::UserRole).isValid());
        QVERIFY(!f.page->table->item(1, 0)->data(Qt::ForegroundRole).isValid());

        // "Today" is read at every refresh.
        *f.time.at = QDateTime(QDate(2024, 5, 11), QTime(0, 0));
        // With the clock at 2024-05-11, 今天到期 (due 05-10) now reads 已逾期; a refresh is not a change.
        f.page->refresh();
        QCOMPARE(f.column(TodoPage::STATUS), (QStringList{u"已逾期"_s, u"已逾期"_s, u"待办"_s, u"已完成"_s}));
        QCOMPARE(f.changed->size(), 0);
    }

    // The summary counts every stored to-do whatever the filter shows: here no rows are listed
    // under 待办, yet it reads 已完成 1 项.
    void filter_refreshes_at_once_and_summary_counts_all()
    {
        PageFixture f;
        const QString a = f.store->add(u"甲"_s);
        f.store->set_completed(a, true);
        f.build();
        QCOMPARE(f.page->table->rowCount(), 0);
        QVERIFY(!f.actions_enabled());
        QCOMPARE(f.page->summary->text(), u"待办 0 项 · 已完成 1 项"_s);

        // Index 2 (已完成) lists the one row, and the row actions turn on with it.
        f.page->filter->setCurrentIndex(2);
        QCOMPARE(f.column(TodoPage::TITLE), QStringList{u"甲"_s});
        QVERIFY(f.actions_enabled());
        f.store->add(u"乙"_s);  // written behind the page's back: seen at the next change of filter
        f.page->filter->setCurrentIndex(0);
        // The open 乙 lists before the completed 甲.
        QCOMPARE(f.column(TodoPage::TITLE), (QStringList{u"乙"_s, u"甲"_s}));
        QCOMPARE(f.changed->size(), 0);
    }

    // Adds through Return in the title field while the note field has focus, then checks what is
    // stored and what the form keeps for the next entry.
    void adding()
    {
        PageFixture f;
        f.build();
        TodoPage& p = *f.page;
        p.activateWindow();
        // Focus is reported only in an active window, so the later hasFocus check needs it.
        QVERIFY(QTest::qWaitForWindowActive(&p));
        p.quadrant->setCurrentIndex(3);
        p.due_picker->setDate(QDate(2024, 6, 1));  // shown but not ticked: no due date
        p.title_edit->setText(u"  准备班会  "_s);
        p.note_edit->setText(u"第二节"_s);
        p.note_edit->setFocus();
        // The title is stored trimmed, the unticked picker stores no due date, and combo index 3
        // stores later.
        QTest::keyClick(p.title_edit, Qt::Key_Return);

        QCOMPARE(f.changed->size(), 1);
        auto records = f.store->items();
        QCOMPARE(records.size(), size_t(1));
        QCOMPARE(records[0].title, u"准备班会"_s);
        QCOMPARE(records[0].note, u"第二节"_s);
        QCOMPARE(records[0].due_date, QString());
        QCOMPARE(records[0].quadrant, u"later"_s);
        QCOMPARE(p.title_edit->text(), QString());
        QCOMPARE(p.note_edit->text(), QString());
        // The focus goes back to the title field, possibly after the add returns, so this polls.
        QTRY_VERIFY(p.title_edit->hasFocus());
        // Quadrant, picked date and the tick are kept for the next add; title and note are
        // cleared.
        QCOMPARE(p.quadrant->currentIndex(), 3);
        QCOMPARE(p.due_picker->date(), QDate(2024, 6, 1));
        QCOMPARE(f.column(TodoPage::TITLE), QStringList{u"准备班会"_s});

        // Ticked: the picked date; with the filter on "已完成" the new one is counted but not listed.
        p.filter->setCurrentIndex(2);
        p.due_enabled->setChecked(true);
        QVERIFY(p.due_picker->isEnabled());
        p.title_edit->setText(u"交表"_s);
        p.add_button->click();
        QCOMPARE(f.changed->size(), 2);
        // Two open to-dos now; the dated 交表 lists before the undated 准备班会, so front() is the new
        // one.
        QCOMPARE(f.store->items(u"pending"_s).front().due_date, u"2024-06-01"_s);
        QCOMPARE(p.table->rowCount(), 0);
        QCOMPARE(p.summary->text(), u"待办 2 项 · 已完成 0 项"_s);
        QVERIFY(p.due_enabled->isChecked());
        QVERIFY(todo_test::bar_texts(&p).isEmpty());
    }

    // A title of a full-width space and a space is blank after trimming; the store's refusal shows
    // in an error bar for 5000 ms, and the form keeps its text so it can be corrected.
    void refused_add_keeps_the_form()
    {
        PageFixture f;
        f.build();
        TodoPage& p = *f.page;
        p.title_edit->setText(u"\u3000 "_s);
        p.note_edit->setText(u"说明"_s);
        p.add_todo();
        QCOMPARE(todo_test::bar_texts(&p), QStringList{u"无法添加|待办事项不能为空"_s});
        const fluent::InfoBar* bar = fluent::InfoBar::bars(&p).front();
        QCOMPARE(bar->kind(), fluent::InfoBarIcon::ERROR);
        QCOMPARE(bar->duration(), 5000);
        QCOMPARE(p.title_edit->text(), u"\u3000 "_s);
        QCOMPARE(p.note_edit->text(), u"说明"_s);
        QCOMPARE(f.changed->size(), 0);
        QVERIFY(f.store->items().empty());
    }

    // Toggling completes the current row and lists it after the open ones.
    void toggling()
    {
        PageFixture f;
        f.store->add(u"甲"_s);
        f.store->add(u"乙"_s);
        f.build();
        f.page->filter->setCurrentIndex(0);

        // Rows listed, no current row: the enabled buttons do nothing.
        QVERIFY(f.actions_enabled());
        QVERIFY(!f.page->selected());
        f.page->toggle_button->click();
        f.page->move_button->click();
        f.page->delete_button->click();
        QCOMPARE(f.changed->size(), 0);
        QVERIFY(f.ui.calls.isEmpty());

        f.select(u"甲"_s);
        // The second member of selected() is the row's completed flag.
        QCOMPARE(f.page->selected()->second, false);
        f.page->toggle_button->click();
        QCOMPARE(f.changed->size(), 1);
        QCOMPARE(f.store->items(u"completed"_s).front().title, u"甲"_s);
        // 甲 is now completed, so 乙 lists first and 甲 second.
        QCOMPARE(f.column(TodoPage::STATUS), (QStringList{u"待办"_s, u"已完成"_s}));

        // A double-click on any cell toggles the current row back.
        f.select(u"甲"_s);
        const QModelIndex cell = f.page->table->model()->index(f.page->table->currentRow(), TodoPage::NOTE);
        emit f.page->table->doubleClicked(cell);
        QCOMPARE(f.changed->size(), 2);
        // Both to-dos are open again.
        QCOMPARE(f.store->counts(), (tamsel::TodoCounts{2, 0}));
    }

    // The first delete meets an empty answer queue and is cancelled; the second is confirmed and
    // removes the row.
    void deleting_asks_first()
    {
        PageFixture f;
        f.store->add(u"留下"_s);
        f.store->add(u"删掉"_s);
        f.build();
        f.select(u"删掉"_s);

        f.page->delete_selected();  // FakeUi answers "cancel"
        QCOMPARE(f.ui.calls.size(), 1);
        const tamsel::FakeUi::Call& ask = f.ui.calls.front();
        QCOMPARE(ask.kind, u"confirm"_s);
        // The confirmation is asked over the page's window with the dialogue's default button
        // texts.
        QCOMPARE(ask.parent, f.page->window());
        QCOMPARE(ask.title, u"删除待办"_s);
        QCOMPARE(ask.content, u"确定永久删除选中的待办事项吗？"_s);
        QCOMPARE(ask.yes_text, QString());
        QCOMPARE(ask.cancel_text, QString());
        QCOMPARE(f.store->items().size(), size_t(2));
        QCOMPARE(f.changed->size(), 0);

        f.ui.confirm_answers.enqueue(true);
        f.page->delete_selected();
        QCOMPARE(f.changed->size(), 1);
        QCOMPARE(f.column(TodoPage::TITLE), QStringList{u"留下"_s});
        QCOMPARE(f.store->items().size(), size_t(1));
    }

    // The move combo's index decides the quadrant; moving to where a to-do already is still counts
    // as a change, since the store reports it found.
    void moving_uses_the_combo_position()
    {
        PageFixture f;
        f.store->add(u"搬家"_s, {}, {}, u"urgent"_s);
        f.build();
        f.select(u"搬家"_s);
        f.page->move_quadrant->setCurrentIndex(2);  // "紧急不重要": where it already is
        f.page->move_selected();
        QCOMPARE(f.changed->size(), 1);
        QCOMPARE(f.store->items().front().quadrant, u"urgent"_s);

        f.page->move_quadrant->setCurrentIndex(0);
        f.page->move_button->click();
        QCOMPARE(f.changed->size(), 2);
        // Index 0 stores urgent_important.
        QCOMPARE(f.store->items().front().quadrant, u"urgent_important"_s);
        QCOMPARE(f.column(TodoPage::QUADRANT), QStringList{u"紧急且重要"_s});
        // The combo keeps its index and the table its current row after the refresh.
        QCOMPARE(f.page->move_quadrant->currentIndex(), 0);
        QCOMPARE(f.page->table->currentRow(), 0);  // the current row stays
    }

#ifdef Q_OS_LINUX
    // Stored, but the folder sync failed: the page goes on as after a save (no retry that stores it twice) and
    // warns that the change may not survive a power cut.
    void stored_but_not_confirmed()
    {
        PageFixture f;
        f.build();
        // The sync that fails is the one on the folder holding the store file.
        if (!tamsel::test::fail_folder_sync(QFileInfo(f.path).path()))
            QSKIP("needs the file-system recorder preloaded, as CTest runs this test");
        f.page->title_edit->setText(u"新的"_s);
        f.page->add_todo();
        f.select(u"新的"_s);
        f.page->toggle_selected();
        // Ends the failures before any check can leave the test early, so nothing after this runs
        // under them.
        tamsel::test::set_fs_failures("");

        // Two warning bars, one for the add and one for the toggle, each with the not-lasting text
        // for the store file.
        QCOMPARE(todo_test::bar_texts(f.page.get()), QStringList(2, u"已保存|"_s + tamsel::test::not_lasting(f.path)));
        for (const fluent::InfoBar* bar : fluent::InfoBar::bars(f.page.get()))
            QCOMPARE(bar->kind(), fluent::InfoBarIcon::WARNING);
        // A change stored but not confirmed still counts, and the title is cleared as after a
        // normal add.
        QCOMPARE(f.changed->size(), 2);
        QCOMPARE(f.page->title_edit->text(), QString());
        const auto records = f.store->items();
        QCOMPARE(records.size(), size_t(1));
        // One record, and it is completed: the add was not stored twice.
        QCOMPARE(records[0].completed, 1);
    }
#endif

    // The table is renamed after the page has loaded, so every handler fails against the store
    // while the table still holds the old row.
    void failing_store_shows_the_error_and_keeps_the_page()
    {
        PageFixture f;
        f.store->add(u"甲"_s);
        f.build();
        f.select(u"甲"_s);
        f.sql(u"ALTER TABLE todos RENAME TO gone"_s);

        f.page->toggle_selected();
        f.page->move_selected();
        f.ui.confirm_answers.enqueue(true);
        // Confirmed, so the delete reaches the store and fails there.
        f.page->delete_selected();
        f.page->title_edit->setText(u"新的"_s);
        f.page->add_todo();
        f.page->refresh();
        const QStringList bars = todo_test::bar_texts(f.page.get());
        // One error bar per call, in call order; the refresh bar carries SQLite's own message.
        QCOMPARE(bars.size(), 5);
        QVERIFY(bars[0].startsWith(u"无法更新待办|"_s));
        QVERIFY(bars[1].startsWith(u"无法移动待办|"_s));
        QVERIFY(bars[2].startsWith(u"无法删除待办|"_s));
        QVERIFY(bars[3].startsWith(u"无法添加|"_s));
        QVERIFY2(bars[4].startsWith(u"无法刷新待办|no such table"_s), qPrintable(bars[4]));
        // A failure emits nothing, keeps the typed title, and leaves the table and summary as last
        // loaded.
        QCOMPARE(f.changed->size(), 0);
        QCOMPARE(f.page->title_edit->text(), u"新的"_s);
        QCOMPARE(f.column(TodoPage::TITLE), QStringList{u"甲"_s});
        QCOMPARE(f.page->summary->text(), u"待办 1 项 · 已完成 0 项"_s);

        // A file that cannot be read at construction fails the construction.
        QVERIFY_THROWS_EXCEPTION(tamsel::DatabaseError, TodoPage(*f.store, f.ui));
    }
};

// QTEST_MAIN makes a QApplication, which the widgets need.
QTEST_MAIN(TestTodoPage)
#include "test_todo_page.moc"
