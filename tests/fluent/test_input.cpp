// Input goes where the user meant it: the wheel over a closed drop-down scrolls the page, over other value widgets
// it does so unless the widget has the keyboard focus, and files dropped on text fields and tables reach the window.
// Wheel turns and drops are delivered as the window system delivers them (../support/real_input.h). And tables show
// what they hold: the rows they ask room for, and cut texts whole in their tooltips.

#include "../support/real_input.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>

#include "fluent/fluent.h"

using namespace Qt::StringLiterals;
using tamsel::test::drop_on;
using tamsel::test::turn_wheel;

namespace {

// Stands in for the main window: takes every drag that carries URLs and keeps what was dropped.
class DropHost final : public QWidget {
public:
    DropHost() { setAcceptDrops(true); }

    QList<QList<QUrl>> dropped;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override
    {
        if (event->mimeData()->hasUrls()) event->acceptProposedAction();
    }
    void dropEvent(QDropEvent* event) override
    {
        dropped.append(event->mimeData()->urls());
        event->acceptProposedAction();
    }
};

// A page: a scroll area whose content is much taller than its view, the widget under test at the top.
struct Page {
    DropHost window;
    fluent::ScrollArea* area = nullptr;

    explicit Page(QWidget* widget)
    {
        auto* layout = new QVBoxLayout(&window);
        area = new fluent::ScrollArea();
        area->setWidgetResizable(true);
        auto* content = new QWidget();
        auto* column = new QVBoxLayout(content);
        column->addWidget(widget);
        auto* filler = new QWidget();
        filler->setMinimumHeight(2000);
        column->addWidget(filler);
        area->setWidget(content);
        layout->addWidget(area);
        window.resize(420, 320);
    }

    bool show()
    {
        window.show();
        window.activateWindow();
        return QTest::qWaitForWindowActive(&window);
    }

    int scrolled() const { return area->verticalScrollBar()->value(); }
};

QWidget* value_widget(const QString& kind);

// The widget under test, inside `made` (what the page holds).
QWidget* value_widget(const QString& kind, QWidget*& made)
{
    if (kind == u"number in a table cell") {
        // The editor a table's delegate makes for a number is a spin box.
        auto* table = new fluent::TableWidget(2, 2);
        table->setMinimumVisibleRows(2);  // the table itself has nothing to scroll
        auto* item = new QTableWidgetItem();
        item->setData(Qt::EditRole, 3);
        table->setItem(0, 0, item);
        table->openPersistentEditor(item);
        made = table;
        return table->indexWidget(table->model()->index(0, 0));
    }
    made = value_widget(kind);
    return made;
}

QWidget* value_widget(const QString& kind)
{
    if (kind == u"date picker") {
        auto* picker = new fluent::FastCalendarPicker();
        picker->setDate(QDate(2025, 6, 10));
        return picker;
    }
    fluent::ComboBox* box = kind == u"drop-down" ? new fluent::ComboBox() : new fluent::EditableComboBox();
    box->addItems({u"请选择数据来源"_s, u"值日领导"_s, u"学生会"_s, u"宿管"_s});
    return box;
}

QString value_of(const QWidget* widget)
{
    if (const auto* spin = qobject_cast<const QSpinBox*>(widget)) return spin->text();
    if (const auto* picker = qobject_cast<const fluent::FastCalendarPicker*>(widget))
        return picker->getDate().toString(Qt::ISODate);
    return qobject_cast<const QComboBox*>(widget)->currentText();
}

QMimeData* files_from_the_desktop(const QString& folder)
{
    // File managers offer the files as URLs and as their text too: the text is what a field would take.
    auto* mime = new QMimeData();
    const QList<QUrl> urls{QUrl::fromLocalFile(folder + u"/IMG_20250.jpg"_s),
                           QUrl::fromLocalFile(folder + u"/IMG_20251.jpg"_s)};
    mime->setUrls(urls);
    mime->setText(urls[0].toString() + u' ' + urls[1].toString());
    return mime;
}

QString text_of(const QWidget* widget)
{
    if (const auto* edit = qobject_cast<const QLineEdit*>(widget)) return edit->text();
    if (const auto* box = qobject_cast<const QComboBox*>(widget)) return box->currentText();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget)) return plain->toPlainText();
    return {};
}

}  // namespace

class InputTest final : public QObject {
    Q_OBJECT

private:
    // The widget a drop lands on, inside `made` (what the page holds).
    static QWidget* drop_target(const QString& kind, QWidget*& made)
    {
        if (kind == u"line edit") return made = new fluent::LineEdit(u"原有备注"_s);
        if (kind == u"search field") return made = new fluent::SearchLineEdit();
        if (kind == u"editable drop-down") {
            auto* box = new fluent::EditableComboBox();
            box->addItems({u"Z260101"_s, u"Z260102"_s});
            made = box;
            return box->lineEdit();
        }
        if (kind == u"text edit") {
            auto* plain = new QPlainTextEdit(u"原有说明"_s);
            fluent::passFileDrops(plain);
            return made = plain;
        }
        if (kind == u"list") {
            auto* list = new fluent::ListWidget();
            list->addItems({u"一"_s, u"二"_s});
            return made = list;
        }
        auto* table = new fluent::TableWidget(3, 2);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 2; ++c) table->setItem(r, c, new QTableWidgetItem(u"格%1%2"_s.arg(r).arg(c)));
        made = table;
        if (kind == u"table") return table->viewport();
        // A cell being edited: the editor the table's delegate made.
        table->openPersistentEditor(table->item(0, 0));
        return table->indexWidget(table->model()->index(0, 0));
    }

private slots:
    void initTestCase() { fluent::setTheme(fluent::Theme::LIGHT); }

    // A closed drop-down never changes by the wheel, however it got the focus; a number field changes while focused.
    void wheel_over_value_widgets_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("focus");  // "none", "keyboard", or "pick": an entry chosen from the list by mouse
        QTest::addColumn<bool>("changes");   // the value moves on
        QTest::addColumn<bool>("scrolls");   // the page scrolls
        for (const char* kind : {"drop-down", "editable drop-down"}) {
            const QString name = QString::fromLatin1(kind);
            QTest::addRow("%s, not focused", kind) << name << u"none"_s << false << true;
            QTest::addRow("%s, focused from the keyboard", kind) << name << u"keyboard"_s << false << true;
            QTest::addRow("%s, focused by a pick from its list", kind) << name << u"pick"_s << false << true;
        }
        // The date field opens its calendar on a click; the wheel never changes it.
        QTest::newRow("date picker, not focused") << u"date picker"_s << u"none"_s << false << true;
        QTest::newRow("date picker, focused") << u"date picker"_s << u"keyboard"_s << false << true;
        QTest::newRow("number in a table cell, not focused")
            << u"number in a table cell"_s << u"none"_s << false << true;
        QTest::newRow("number in a table cell, focused")
            << u"number in a table cell"_s << u"keyboard"_s << true << false;
    }

    void wheel_over_value_widgets()
    {
        QFETCH(QString, kind);
        QFETCH(QString, focus);
        QFETCH(bool, changes);
        QFETCH(bool, scrolls);

        QWidget* made = nullptr;
        QWidget* widget = value_widget(kind, made);
        QVERIFY(widget);
        Page page(made);
        QVERIFY(page.show());
        const bool focused = focus != u"none";
        if (focus == u"keyboard") {
            widget->setFocus(Qt::TabFocusReason);
        } else if (focus == u"pick") {
            // A click opens the list (and focuses the box, as a click does), a click on an entry takes it. The list
            // ignores a release within a double-click's time of its opening: no such time here, so no wait.
            const int interval = QApplication::doubleClickInterval();
            QApplication::setDoubleClickInterval(0);
            const auto restore = qScopeGuard([interval] { QApplication::setDoubleClickInterval(interval); });
            auto* box = qobject_cast<QComboBox*>(widget);
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() - 12, box->height() / 2));
            QTRY_VERIFY(box->view()->isVisible());
            QCoreApplication::processEvents();  // the list's zero-length block on releases runs out
            const QRect entry = box->view()->visualRect(box->model()->index(2, 0));
            QTest::mouseClick(box->view()->viewport(), Qt::LeftButton, {}, entry.center());
            QTRY_VERIFY(!box->view()->isVisible());
            QCOMPARE(box->currentText(), u"学生会"_s);
        }
        QCOMPARE(widget->hasFocus(), focused);
        const QString before = value_of(widget);
        turn_wheel(widget, 1);
        QCOMPARE(value_of(widget) != before, changes);
        QCOMPARE(page.scrolled() > 0, scrolls);
        // The wheel does not take the focus either.
        QCOMPARE(widget->hasFocus(), focused);
    }

    // Keys still change a focused drop-down, and a plain one shows the focus stroke only when the keyboard brought
    // the focus.
    void keyboard_on_drop_downs()
    {
        auto* field = new fluent::LineEdit();
        auto* box = qobject_cast<fluent::ComboBox*>(value_widget(u"drop-down"_s));
        auto* host = new QWidget();
        auto* column = new QVBoxLayout(host);
        column->addWidget(field);
        column->addWidget(box);
        Page page(host);
        QVERIFY(page.show());
        field->setFocus(Qt::OtherFocusReason);
        QVERIFY(field->hasFocus());
        const QImage plain = box->grab().toImage();

        QTest::keyClick(field, Qt::Key_Tab);
        QVERIFY(box->hasFocus());
        QVERIFY(box->grab().toImage() != plain);
        QTest::keyClick(box, Qt::Key_Down);
        QCOMPARE(box->currentText(), u"值日领导"_s);

        // Focus that a click brings draws no stroke, and leaving takes the stroke away.
        field->setFocus(Qt::OtherFocusReason);
        box->setCurrentIndex(0);
        QCOMPARE(box->grab().toImage(), plain);
        box->setFocus(Qt::MouseFocusReason);
        QVERIFY(box->hasFocus());
        QCOMPARE(box->grab().toImage(), plain);
    }

    // Three notches over an untouched drop-down on a form leave its choice alone however far the page goes.
    void wheel_keeps_the_choice_while_the_page_scrolls()
    {
        auto* box = qobject_cast<fluent::ComboBox*>(value_widget(u"drop-down"_s));
        Page page(box);
        QVERIFY(page.show());
        for (int notch = 0; notch < 3; ++notch) turn_wheel(box, 1);
        QCOMPARE(box->currentText(), u"请选择数据来源"_s);
        QVERIFY(page.scrolled() > 0);
    }

    void file_drops_reach_the_window_data()
    {
        QTest::addColumn<QString>("kind");
        for (const char* kind :
             {"line edit", "search field", "editable drop-down", "text edit", "list", "table", "table cell editor"})
            QTest::newRow(kind) << QString::fromLatin1(kind);
    }

    void file_drops_reach_the_window()
    {
        QFETCH(QString, kind);
        QWidget* made = nullptr;
        QWidget* target = drop_target(kind, made);
        QVERIFY(target);
        Page page(made);
        QVERIFY(page.show());
        const QString before = text_of(target);

        QTemporaryDir folder;
        const std::unique_ptr<QMimeData> mime(files_from_the_desktop(folder.path()));
        QVERIFY(drop_on(target, *mime));
        QCOMPARE(page.window.dropped, QList<QList<QUrl>>({mime->urls()}));
        QCOMPARE(text_of(target), before);
    }

    // Text, and the text of a web link, still go into the field they are dropped on.
    void text_drops_stay_in_text_fields_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("link");
        for (const char* kind : {"line edit", "editable drop-down", "text edit"}) {
            QTest::addRow("text on %s", kind) << QString::fromLatin1(kind) << false;
            QTest::addRow("web link on %s", kind) << QString::fromLatin1(kind) << true;
        }
    }

    void text_drops_stay_in_text_fields()
    {
        QFETCH(QString, kind);
        QFETCH(bool, link);
        QWidget* made = nullptr;
        QWidget* target = drop_target(kind, made);
        Page page(made);
        QVERIFY(page.show());
        if (auto* edit = qobject_cast<QLineEdit*>(target)) edit->clear();
        if (auto* plain = qobject_cast<QPlainTextEdit*>(target)) plain->clear();

        const QString text = link ? u"https://example.invalid/通知.html"_s : u"第2周检查"_s;
        QMimeData mime;
        if (link) mime.setUrls({QUrl(text)});
        mime.setText(text);
        QVERIFY(drop_on(target, mime));
        QVERIFY(page.window.dropped.isEmpty());
        QCOMPARE(text_of(target), text);
    }

    // A table that asks for eight rows gets them on a crowded page (which then scrolls) and grows with the page.
    void tables_get_the_rows_they_ask_for_data()
    {
        QTest::addColumn<bool>("model");
        QTest::newRow("item table") << false;
        QTest::newRow("model table") << true;
    }

    void tables_get_the_rows_they_ask_for()
    {
        QFETCH(bool, model);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* area = new fluent::ScrollArea();
        area->setWidgetResizable(true);
        auto* content = new QWidget();
        auto* column = new QVBoxLayout(content);
        auto* form = new QWidget();
        form->setFixedHeight(400);
        column->addWidget(form);
        QAbstractItemView* table = nullptr;
        QStandardItemModel items(30, 3);
        if (model) {
            auto* view = new fluent::TableView();
            view->setModel(&items);
            view->setMinimumVisibleRows(8);
            table = view;
        } else {
            auto* widget = new fluent::TableWidget(30, 3);
            widget->setMinimumVisibleRows(8);
            table = widget;
        }
        column->addWidget(table, 1);
        area->setWidget(content);
        layout->addWidget(area);
        const int row = qobject_cast<QTableView*>(table)->verticalHeader()->defaultSectionSize();

        window.resize(600, 500);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();
        QVERIFY2(table->viewport()->height() >= 8 * row, qPrintable(QString::number(table->viewport()->height())));
        QVERIFY(area->verticalScrollBar()->maximum() > 0);  // the page scrolls to show them

        window.resize(600, 1400);
        QTRY_VERIFY(table->viewport()->height() > 20 * row);
        QCOMPARE(area->verticalScrollBar()->maximum(), 0);
    }

    // A text cut by its column shows whole in the tooltip, with the cell's own tooltip below it.
    void cut_cell_text_shows_whole_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("own");        // the cell's own tooltip
        QTest::addColumn<QStringList>("shown");  // parts of the tooltip shown; empty: none
        const QString name = u"20250619_学生会_校园文化艺术节开幕式合影留念_原始_v01_3f9a1c2b7d.jpg"_s;
        QTest::newRow("cut") << name << QString() << QStringList{name};
        QTest::newRow("cut, with its own tooltip")
            << name << u"归档：2025/活动照片"_s << QStringList{name, u"归档：2025/活动照片"_s};
        QTest::newRow("cut, markup kept as text") << u"<b>已提交</b>（2025-06-10 补交寝室名单，缺 3 人学号）"_s
                                                  << QString() << QStringList{u"&lt;b&gt;已提交&lt;/b&gt;"_s};
        QTest::newRow("whole") << u"已提交"_s << QString() << QStringList();
        QTest::newRow("whole, with its own tooltip") << u"已提交"_s << u"名单齐全"_s << QStringList{u"名单齐全"_s};
    }

    void cut_cell_text_shows_whole()
    {
        QFETCH(QString, text);
        QFETCH(QString, own);
        QFETCH(QStringList, shown);
        fluent::TableWidget table(1, 2);
        table.horizontalHeader()->setStretchLastSection(false);
        table.setColumnWidth(0, 90);
        auto* item = new QTableWidgetItem(text);
        item->setToolTip(own);
        table.setItem(0, 0, item);
        table.resize(400, 200);
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));

        QToolTip::hideText();
        const QPoint at = table.visualItemRect(item).center();
        QHelpEvent help(QEvent::ToolTip, at, table.viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(table.viewport(), &help);
        const QString tip = QToolTip::isVisible() ? QToolTip::text() : QString();
        if (shown.isEmpty()) QVERIFY2(tip.isEmpty(), qPrintable(tip));
        for (const QString& part : shown) QVERIFY2(tip.contains(part), qPrintable(tip));
        QToolTip::hideText();
    }

    void carries_files()
    {
        QMimeData none;
        none.setText(u"file:///tmp/a.jpg"_s);
        QVERIFY(!fluent::carriesFiles(&none));
        QMimeData web;
        web.setUrls({QUrl(u"https://example.invalid/a.jpg"_s)});
        QVERIFY(!fluent::carriesFiles(&web));
        QMimeData mixed;
        mixed.setUrls({QUrl(u"https://example.invalid/a.jpg"_s), QUrl::fromLocalFile(u"/tmp/a.jpg"_s)});
        QVERIFY(fluent::carriesFiles(&mixed));
        QVERIFY(!fluent::carriesFiles(nullptr));
    }
};

QTEST_MAIN(InputTest)
#include "test_input.moc"
