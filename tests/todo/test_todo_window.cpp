// The four-quadrant board: its window and cards, what a card row shows, the quick entry, showing it again, the
// theme rules, and how the board and the page keep each other current without a loop.

#include "todo_fixture.h"

#include "../support/fake_ui.h"
#ifdef Q_OS_LINUX
#include "../support/unsynced.h"
#endif
#include "fluent/fluent.h"
#include "forms/window_fit.h"
#include "todo/todo_page.h"
#include "todo/todo_window.h"

#include <QFileInfo>
#include <QLayout>
#include <QListWidget>
#include <QScreen>
#include <QSignalSpy>

using namespace Qt::StringLiterals;
using tamsel::TodoPage;
using tamsel::TodoWindow;
using todo_test::Fixture;

namespace {

// Order of the quick-entry quadrant keys; the quick combo lists its labels in this same order, so
// combo index 1 is "urgent_important" and index 2 is "later".
const QStringList KEYS{u"important"_s, u"urgent_important"_s, u"later"_s, u"urgent"_s};

// Adds a board over the fixture's store and clock, plus a spy that counts the board's changed
// signal; tests seed the store before build because the constructor already reads it.
struct BoardFixture : Fixture {
    std::unique_ptr<TodoWindow> board;
    std::unique_ptr<QSignalSpy> changed;

    void build()
    {
        board = std::make_unique<TodoWindow>(*store, time.clock());
        // The spy sees only emissions after construction; the tests expect refreshes and failed
        // adds to leave it unchanged.
        changed = std::make_unique<QSignalSpy>(board.get(), &TodoWindow::changed);
    }

    // Each row of a card as "title" or "title|caption".
    QStringList rows(const QString& key) const
    {
        // Each row widget's direct child labels are joined with "|", so a row titled "题" with
        // caption "截止 2024-05-10" reads "题|截止 2024-05-10".
        QStringList out;
        const fluent::ListWidget* list = board->lists.value(key);
        for (int i = 0; i < list->count(); ++i) {
            const QWidget* w = list->itemWidget(list->item(i));
            QStringList texts;
            for (const QLabel* label : w->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) texts << label->text();
            // An empty card's item widget is itself a single label, reported as
            // "<placeholder:暂无待办>" so it cannot be mistaken for a to-do titled that way.
            if (const auto* label = qobject_cast<const QLabel*>(w)) texts << u"<placeholder:"_s + label->text() + u'>';
            out << texts.join(u'|');
        }
        return out;
    }

    QString count(const QString& key) const { return board->count_labels.value(key)->text(); }
};

// Builds the light-theme card rule in the same shape as the literal checked in
// window_and_empty_cards, so only the key and the two colours differ per card.
QString light_rule(const QString& key, const QString& bg, const QString& border)
{
    return u"QWidget#quadrant_"_s + key + u" {background: "_s + bg + u"; border: 1px solid "_s + border +
           u"; border-radius: 8px;}"_s;
}

}  // namespace

class TestTodoWindow final : public QObject {
    Q_OBJECT
private slots:
    // The theme is global to fluent and the expected colours are light ones, so every test starts
    // from the light theme.
    void init() { fluent::setTheme(fluent::Theme::LIGHT); }

    void window_and_empty_cards()
    {
        BoardFixture f;
        f.build();
        TodoWindow& b = *f.board;
        QVERIFY(!b.parent());
        QVERIFY(b.isWindow());
        QVERIFY(!b.isVisible());
        QVERIFY(!(b.windowFlags() & (Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)));
        QCOMPARE(b.objectName(), u"todoWindow"_s);
        QCOMPARE(b.windowTitle(), u"我的待办 · Qelvar Tamsel"_s);
        // boundedTo keeps the smaller of each dimension, so with a room of 900x700 the expected
        // size becomes 900x700 and the minimum stays 760x560.
        const QSize room = tamsel::window_room(b.screen()->availableGeometry(), true);
        QCOMPARE(b.size(), QSize(1000, 720).boundedTo(room));
        QCOMPARE(b.minimumSize(), QSize(760, 560).boundedTo(room));
        QCOMPARE(b.styleSheet(), u"QWidget#todoWindow {background: #f5f5f5;}"_s);
        QCOMPARE(b.quick_title->placeholderText(), u"输入待办事项，按回车添加"_s);
        QCOMPARE(b.quick_keys, KEYS);
        QStringList labels;
        for (int i = 0; i < b.quick_quadrant->count(); ++i) labels << b.quick_quadrant->itemText(i);
        QCOMPARE(labels, (QStringList{u"重要不紧急"_s, u"紧急且重要"_s, u"不紧急不重要"_s, u"紧急不重要"_s}));
        // The quick entry starts on the second key, urgent_important.
        QCOMPARE(b.quick_quadrant->currentText(), u"紧急且重要"_s);
        QCOMPARE(b.quick_add->text(), u"添加待办"_s);

        QCOMPARE(b.cards.value(u"important"_s)->objectName(), u"quadrant_important"_s);
        QCOMPARE(b.cards.value(u"important"_s)->styleSheet(),
                 u"QWidget#quadrant_important {background: #f1f6ff; border: 1px solid #7ba5e2; border-radius: 8px;}"_s);
        QCOMPARE(b.summary->text(), u"当前共有 0 项未完成事项"_s);
        for (const QString& key : KEYS) {
            QCOMPARE(f.count(key), u"0 项"_s);
            QCOMPARE(f.rows(key), QStringList{u"<placeholder:暂无待办>"_s});
            const QListWidgetItem* placeholder = b.lists.value(key)->item(0);
            // The placeholder row cannot be selected or clicked, and the lists allow no selection
            // at all.
            QCOMPARE(placeholder->flags(), Qt::NoItemFlags);
            QCOMPARE(b.lists.value(key)->selectionMode(), QAbstractItemView::NoSelection);
            QVERIFY(b.lists.value(key)->wordWrap());
        }
        // Cards sit in the grid: important quadrants on top, urgent ones on the right.
        b.resize(1000, 720);
        // Activating the layout computes card geometry without showing the window.
        b.layout()->activate();
        QVERIFY(b.cards.value(u"urgent_important"_s)->x() > b.cards.value(u"important"_s)->x());
        QVERIFY(b.cards.value(u"later"_s)->y() > b.cards.value(u"important"_s)->y());
        QCOMPARE(b.cards.value(u"urgent"_s)->x(), b.cards.value(u"urgent_important"_s)->x());
    }

    void card_rows_data()
    {
        QTest::addColumn<QString>("due");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("row");
        // The clock reads 2024-05-10, so a due date equal to it is still "截止", an earlier one is
        // "已逾期", and a note follows the date after " · ".
        QTest::newRow("due today") << u"2024-05-10"_s << QString() << u"题|截止 2024-05-10"_s;
        QTest::newRow("overdue") << u"2024-05-09"_s << QString() << u"题|已逾期 2024-05-09"_s;
        QTest::newRow("nothing but the title") << QString() << QString() << u"题"_s;
        QTest::newRow("only a note") << QString() << u"<b>带上</b>"_s << u"题|<b>带上</b>"_s;
        QTest::newRow("both") << u"2024-06-01"_s << u"带上"_s << u"题|截止 2024-06-01 · 带上"_s;
    }

    void card_rows()
    {
        QFETCH(QString, due);
        QFETCH(QString, note);
        QFETCH(QString, row);
        BoardFixture f;
        f.store->add(u"题"_s, due, note, u"later"_s);
        f.build();
        QCOMPARE(f.rows(u"later"_s), QStringList{row});
        QCOMPARE(f.count(u"later"_s), u"1 项"_s);
        const QWidget* w = f.board->lists.value(u"later"_s)->itemWidget(f.board->lists.value(u"later"_s)->item(0));
        // Every label in the row, nested ones included, uses plain text, so a note such as
        // "<b>带上</b>" shows its tags instead of bold text.
        for (const QLabel* label : w->findChildren<QLabel*>()) QCOMPARE(label->textFormat(), Qt::PlainText);
    }

    void wrapped_rows_are_never_clipped()
    {
        BoardFixture f;
        // A title repeated three times plus a long note must wrap over several lines; with no
        // quadrant given the to-do lands in the important card.
        f.store->add(u"整理三项竞赛照片并上传到档案库，核对每张照片的日期、区域和负责人是否正确"_s.repeated(3),
                     u"2024-05-20"_s, u"第 12 周的照片还缺两张，需要找值日班长补拍，补拍以后再统一上传"_s);
        f.build();
        TodoWindow& b = *f.board;
        fluent::ListWidget* list = b.lists.value(u"important"_s);
        QListWidgetItem* item = list->item(0);
        QWidget* row = list->itemWidget(item);
        // Pending layout work runs first; the row fits when it is at least as tall as its wrapped
        // text needs at its current width and the list gave its item exactly that height.
        auto fits = [&] {
            QCoreApplication::processEvents();
            const int needed = row->heightForWidth(row->width());
            return row->height() >= needed && row->height() == list->visualItemRect(item).height();
        };
        b.resize(1000, 720);
        b.show();
        QVERIFY(QTest::qWaitForWindowExposed(&b));
        // QTRY_VERIFY retries because the list settles row heights over later event passes.
        QTRY_VERIFY(fits());
        const int wide = row->height();
        b.resize(760, 560);
        QTRY_VERIFY(fits());
        // Narrowing the window to its minimum wraps the text into more lines, so the same row must
        // grow.
        QVERIFY(row->height() > wide);
    }

    void only_open_to_dos_of_the_four_quadrants_count()
    {
        BoardFixture f;
        f.store->add(u"乙"_s, u"2024-05-20"_s, {}, u"urgent_important"_s);
        f.store->add(u"甲"_s, u"2024-05-11"_s, {}, u"urgent_important"_s);
        f.store->add(u"丙"_s, {}, {}, u"urgent_important"_s);
        const QString done = f.store->add(u"做完了"_s, {}, {}, u"urgent"_s);
        f.store->set_completed(done, true);
        f.store->add(u"别处"_s);
        // The store only writes the four known quadrants, so raw SQL moves this row elsewhere; it
        // must then appear in no card and not count in the summary.
        f.sql(u"UPDATE todos SET quadrant = 'elsewhere' WHERE title = '别处'"_s);
        f.build();
        // Rows with a due date come first, earliest first (05-11 before 05-20), and a row without
        // one comes last; the completed to-do is left out.
        QCOMPARE(f.rows(u"urgent_important"_s),
                 (QStringList{u"甲|截止 2024-05-11"_s, u"乙|截止 2024-05-20"_s, u"丙"_s}));
        QCOMPARE(f.count(u"urgent_important"_s), u"3 项"_s);
        QCOMPARE(f.rows(u"urgent"_s), QStringList{u"<placeholder:暂无待办>"_s});
        QCOMPARE(f.rows(u"important"_s), QStringList{u"<placeholder:暂无待办>"_s});
        QCOMPARE(f.board->summary->text(), u"当前共有 3 项未完成事项"_s);
    }

    void quick_add()
    {
        BoardFixture f;
        f.store->add(u"旧的"_s, u"2024-05-30"_s, {}, u"later"_s);
        f.build();
        TodoWindow& b = *f.board;
        b.show();
        QVERIFY(QTest::qWaitForWindowActive(&b));

        // A space and an ideographic space count as empty: the add fails with a five-second error
        // bar, keeps the text and emits nothing.
        b.quick_title->setText(u" \u3000"_s);
        QTest::keyClick(b.quick_title, Qt::Key_Return);
        QCOMPARE(todo_test::bar_texts(&b), QStringList{u"无法添加待办|待办事项不能为空"_s});
        QCOMPARE(fluent::InfoBar::bars(&b).front()->duration(), 5000);
        QCOMPARE(b.quick_title->text(), u" \u3000"_s);
        QCOMPARE(f.changed->size(), 0);

        // Index 2 maps through quick_keys to "later".
        b.quick_quadrant->setCurrentIndex(2);  // "不紧急不重要"
        // Surrounding spaces are trimmed before storing, so the row reads "新的".
        b.quick_title->setText(u"  新的  "_s);
        b.quick_add->click();
        QCOMPARE(f.changed->size(), 1);
        QCOMPARE(b.quick_title->text(), QString());
        // Focus returns to the title field for the next entry, delivered through events, hence the
        // retry; the chosen quadrant stays.
        QTRY_VERIFY(b.quick_title->hasFocus());
        QCOMPARE(b.quick_quadrant->currentIndex(), 2);
        // The new row has no due date, so it sorts after the older dated one.
        QCOMPARE(f.rows(u"later"_s), (QStringList{u"旧的|截止 2024-05-30"_s, u"新的"_s}));
        const tamsel::TodoRecord added = f.store->items().back();
        QCOMPARE(added.quadrant, u"later"_s);
        QCOMPARE(added.due_date, QString());
        QCOMPARE(added.note, QString());
        QCOMPARE(b.summary->text(), u"当前共有 2 项未完成事项"_s);
    }

    void show_and_activate_restores_with_fresh_content()
    {
        BoardFixture f;
        f.build();
        TodoWindow& b = *f.board;
        b.showMinimized();
        f.store->add(u"后来加的"_s);
        // show_and_activate rereads the store, so the row added after build appears, and it leaves
        // a minimised window in its normal state without emitting changed.
        b.show_and_activate();
        QVERIFY(b.isVisible());
        QVERIFY(!b.isMinimized());
        QVERIFY(!b.isMaximized());
        QCOMPARE(f.rows(u"important"_s), QStringList{u"后来加的"_s});
        QCOMPARE(f.changed->size(), 0);

        b.showMaximized();
        // A maximised board is also brought back to its normal size.
        b.show_and_activate();
        QVERIFY(!b.isMaximized());

        // Closing only hides it; it keeps the quick entry.
        b.quick_title->setText(u"草稿"_s);
        b.quick_quadrant->setCurrentIndex(3);
        // Close only hides the window; the object and its quick-entry text and quadrant survive
        // for the next show.
        b.close();
        QVERIFY(!b.isVisible());
        b.show_and_activate();
        QCOMPARE(b.quick_title->text(), u"草稿"_s);
        QCOMPARE(b.quick_quadrant->currentIndex(), 3);
    }

    void theme_switch_recolours_window_and_cards()
    {
        BoardFixture f;
        f.build();
        // Switching the theme recolours an existing board and its cards without rebuilding them.
        fluent::setTheme(fluent::Theme::DARK);
        QCOMPARE(f.board->styleSheet(), u"QWidget#todoWindow {background: #202020;}"_s);
        QCOMPARE(f.board->cards.value(u"urgent"_s)->styleSheet(),
                 u"QWidget#quadrant_urgent {background: #3c3223; border: 1px solid #ad8846; border-radius: 8px;}"_s);
        fluent::setTheme(fluent::Theme::LIGHT);
        QCOMPARE(f.board->cards.value(u"later"_s)->styleSheet(), light_rule(u"later"_s, u"#f2faef"_s, u"#8cbe8b"_s));
        QCOMPARE(f.board->cards.value(u"urgent_important"_s)->styleSheet(),
                 light_rule(u"urgent_important"_s, u"#fff2ef"_s, u"#e38472"_s));
    }

#ifdef Q_OS_LINUX
    void quick_add_stored_but_not_confirmed()
    {
        BoardFixture f;
        f.build();
        TodoWindow& b = *f.board;
        b.show();
        // The folder sync is made to fail so the write lands on disk but cannot be confirmed;
        // without the preloaded recorder the injection is unavailable and the test skips.
        if (!tamsel::test::fail_folder_sync(QFileInfo(f.path).path()))
            QSKIP("needs the file-system recorder preloaded, as CTest runs this test");
        b.quick_title->setText(u"新的"_s);
        b.quick_add->click();
        tamsel::test::set_fs_failures("");
        // Stored once and shown; the warning says it may not last, the field is free for the next one.
        QCOMPARE(todo_test::bar_texts(&b), QStringList{u"已保存|"_s + tamsel::test::not_lasting(f.path)});
        QCOMPARE(fluent::InfoBar::bars(&b).front()->kind(), fluent::InfoBarIcon::WARNING);
        QCOMPARE(f.changed->size(), 1);
        QCOMPARE(b.quick_title->text(), QString());
        QCOMPARE(f.store->items().size(), size_t(1));
        // The row goes to the card of the quick entry's current key, which is still the default
        // after the add.
        QCOMPARE(f.rows(b.quick_keys.at(b.quick_quadrant->currentIndex())), QStringList{u"新的"_s});
    }
#endif

    void failing_store_keeps_the_board()
    {
        BoardFixture f;
        f.store->add(u"还在"_s);
        f.build();
        // Renaming the table makes every later read and write fail while the board keeps what it
        // last showed.
        f.sql(u"ALTER TABLE todos RENAME TO gone"_s);

        f.board->refresh();
        f.board->quick_title->setText(u"加不进"_s);
        f.board->add_todo();
        // Three failures give three bars in order: the refresh, the add, and the refresh inside
        // show_and_activate.
        f.board->show_and_activate();  // a hidden board stays hidden when its refresh fails
        const QStringList bars = todo_test::bar_texts(f.board.get());
        QCOMPARE(bars.size(), 3);
        QVERIFY(bars[0].startsWith(u"无法刷新看板|no such table"_s));
        QVERIFY(bars[1].startsWith(u"无法添加待办|"_s));
        QVERIFY(bars[2].startsWith(u"无法刷新看板|"_s));
        QVERIFY(!f.board->isVisible());
        // The failed calls leave the last good rows, the summary and the typed title in place, and
        // emit no changed.
        QCOMPARE(f.rows(u"important"_s), QStringList{u"还在"_s});
        QCOMPARE(f.board->summary->text(), u"当前共有 1 项未完成事项"_s);
        QCOMPARE(f.board->quick_title->text(), u"加不进"_s);
        QCOMPARE(f.changed->size(), 0);

        // Building a new board over the broken store throws instead of showing an empty board.
        QVERIFY_THROWS_EXCEPTION(tamsel::DatabaseError, TodoWindow{*f.store});
    }

    // A failing refresh leaves a shown window as it was too: a minimised board stays minimised.
    void failed_refresh_leaves_the_window_as_it_was()
    {
        BoardFixture f;
        f.store->add(u"还在"_s);
        f.build();
        f.board->showMinimized();
        f.sql(u"ALTER TABLE todos RENAME TO gone"_s);
        f.board->show_and_activate();
        QVERIFY(f.board->isVisible());
        QVERIFY(f.board->isMinimized());
        QCOMPARE(f.rows(u"important"_s), QStringList{u"还在"_s});

        // Once the store reads again the board shows, in its normal state.
        f.sql(u"ALTER TABLE gone RENAME TO todos"_s);
        f.board->show_and_activate();
        QVERIFY(f.board->isVisible());
        QVERIFY(!f.board->isMinimized());
    }

    // The main window wires the two views like this.
    void page_and_board_keep_each_other_current_without_a_loop()
    {
        BoardFixture f;
        f.build();
        tamsel::FakeUi ui;
        TodoPage page(*f.store, ui, nullptr, f.time.clock());
        // Each view's changed drives the other's refresh; refresh itself does not emit changed, so
        // the counts below stay finite: the page's add, toggle and delete give 3 and the board's
        // quick add gives 1.
        QObject::connect(&page, &TodoPage::changed, f.board.get(), &TodoWindow::refresh);
        QObject::connect(f.board.get(), &TodoWindow::changed, &page, &TodoPage::refresh);
        QSignalSpy page_changed(&page, &TodoPage::changed);

        // A change on the page shows on the hidden board at once.
        page.title_edit->setText(u"页面加的"_s);
        // Page quadrant index 0 puts the to-do in the urgent_important card.
        page.quadrant->setCurrentIndex(0);
        page.add_todo();
        QCOMPARE(f.rows(u"urgent_important"_s), QStringList{u"页面加的"_s});
        QVERIFY(!f.board->isVisible());

        // A quick add on the board refreshes the page.
        f.board->quick_title->setText(u"看板加的"_s);
        f.board->add_todo();
        QCOMPARE(page.table->rowCount(), 2);

        page.table->setCurrentCell(0, 0);
        // Completing the first row drops the open count from 2 to 1 on the board.
        page.toggle_selected();
        QCOMPARE(f.board->summary->text(), u"当前共有 1 项未完成事项"_s);
        page.table->setCurrentCell(0, 0);
        // The queued answer accepts the page's delete confirmation.
        ui.confirm_answers.enqueue(true);
        page.delete_selected();
        QCOMPARE(f.board->summary->text(), u"当前共有 0 项未完成事项"_s);

        QCOMPARE(page_changed.size(), 3);
        QCOMPARE(f.changed->size(), 1);
    }
};

QTEST_MAIN(TestTodoWindow)
#include "test_todo_window.moc"
