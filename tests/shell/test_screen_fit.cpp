// Windows on a given screen: the main window, the to-do board and the camera window open within the screen's
// available area (keeping their designed sizes where those fit), every control of every page can be scrolled
// into view, every table shows at least eight rows, texts cut by their columns show whole in tooltips, a long
// stored week label leaves the score page within the window, and the wheel over a form's drop-down scrolls the page.
// The screen comes from TAMSEL_TEST_SCREEN ("1280x720" unless set), given to the offscreen platform before the
// application exists.

#include "../photo/fake_camera_port.h"
#include "../support/real_input.h"

#include "core/archive.h"
#include "core/settings.h"
#include "core/sqlite.h"
#include "fluent/fluent.h"
#include "forms/window_fit.h"
#include "photo/camera_dialog.h"
#include "scoring/score_store.h"
#include "shell/main_window.h"
#include "todo/todo_window.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

#include <memory>

using namespace Qt::StringLiterals;
using tamsel::Window;

namespace {

struct Designed {
    QSize size;
    QSize minimum;
};

const Designed kMain{{1180, 840}, {920, 720}};
const Designed kBoard{{1000, 720}, {760, 560}};
const Designed kCamera{{1200, 850}, {820, 620}};

QRect available()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// The controls a user reaches on `page`: visible widgets that take the focus, outside the item views and combo
// boxes that hold them.
QList<QWidget*> controls(QWidget* page)
{
    QList<QWidget*> out;
    for (QWidget* w : page->findChildren<QWidget*>()) {
        if (w->focusPolicy() == Qt::NoFocus || !w->isVisibleTo(page)) continue;
        bool nested = false;
        for (QWidget* up = w->parentWidget(); up && up != page; up = up->parentWidget())
            nested = nested || qobject_cast<QAbstractItemView*>(up) || qobject_cast<QComboBox*>(up) ||
                     qobject_cast<QScrollArea*>(up);
        if (!nested) out.append(w);
    }
    return out;
}

// At least the part of `inner` that can fit in `outer` lies inside it.
bool shown_in(const QRect& inner, const QRect& outer)
{
    const QRect seen = inner.intersected(outer);
    return seen.width() >= std::min(inner.width(), outer.width()) &&
           seen.height() >= std::min(inner.height(), outer.height());
}

QString describe(const QWidget* w)
{
    return QString::fromLatin1(w->metaObject()->className()) + u' ' + w->objectName();
}

void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
}

// The tooltip the user sees over the cell at (`row`, `column`) of `table`; empty when none shows.
QString tooltip_over(QTableView* table, int row, int column)
{
    QToolTip::hideText();
    const QPoint at = table->visualRect(table->model()->index(row, column)).center();
    QHelpEvent help(QEvent::ToolTip, at, table->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(table->viewport(), &help);
    const QString tip = QToolTip::isVisible() ? QToolTip::text() : QString();
    QToolTip::hideText();
    return tip;
}

// The column of `table` whose heading is `heading`; -1 when there is none.
int column_of(const QTableView* table, const QString& heading)
{
    for (int c = 0; c < table->model()->columnCount(); ++c)
        if (table->model()->headerData(c, Qt::Horizontal).toString() == heading) return c;
    return -1;
}

}  // namespace

class TestScreenFit final : public QObject {
    Q_OBJECT

private:
    // The window keeps its designed size where it fits and never exceeds the available area, frame included.
    static void check_window(QWidget* window, const Designed& designed)
    {
        const bool framed = !window->windowFlags().testFlag(Qt::FramelessWindowHint);
        const QSize room = tamsel::window_room(available(), framed);
        QCOMPARE(window->size(), designed.size.boundedTo(room));
        QCOMPARE(window->minimumSize(), designed.minimum.boundedTo(room));
        if (designed.size.width() <= room.width() && designed.size.height() <= room.height())
            QCOMPARE(window->size(), designed.size);
        QVERIFY2(available().contains(window->frameGeometry()),
                 qPrintable(u"frame %1,%2 %3x%4"_s.arg(window->frameGeometry().x())
                                .arg(window->frameGeometry().y())
                                .arg(window->frameGeometry().width())
                                .arg(window->frameGeometry().height())));
        // Nothing inside is squeezed below what its layout needs.
        if (QLayout* layout = window->layout()) QVERIFY(layout->minimumSize().height() <= window->height());
    }

    // Every control of a window without scrolling lies inside it.
    static void check_controls_inside(QWidget* window)
    {
        for (QWidget* w : controls(window)) {
            const QRect r(w->mapTo(window, QPoint()), w->size());
            QVERIFY2(window->rect().contains(r), qPrintable(describe(w)));
        }
    }

private slots:
    void init() { fluent::setTheme(fluent::Theme::LIGHT); }

    void main_window_and_its_pages()
    {
        QTemporaryDir home;
        Window window(home.path());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        check_window(&window, kMain);

        // The last navigation entry is on screen.
        fluent::NavigationItem* settings = window.navigationInterface->item(u"toolSettings"_s);
        QVERIFY(settings && settings->isVisible());
        QVERIFY(window.rect().contains(QRect(settings->mapTo(&window, QPoint()), settings->size())));

        QStackedWidget* stack = window.stackedWidget;
        QVERIFY(stack->count() >= 8);
        for (int i = 0; i < stack->count(); ++i) {
            auto* area = qobject_cast<QScrollArea*>(stack->widget(i));
            QVERIFY2(area, qPrintable(stack->widget(i)->objectName()));
            window.switchTo(area);
            settle();
            QWidget* viewport = area->viewport();
            QVERIFY(window.rect().contains(QRect(viewport->mapTo(&window, QPoint()), viewport->size())));
            const QList<QWidget*> found = controls(area->widget());
            QVERIFY2(!found.isEmpty(), qPrintable(area->objectName()));
            for (QWidget* w : found) {
                // Scrolled as far as the whole control (or as much of it as the view holds) shows.
                const QPoint centre = w->mapTo(area->widget(), w->rect().center());
                area->ensureVisible(centre.x(), centre.y(), std::min(w->width(), viewport->width()) / 2 + 1,
                                    std::min(w->height(), viewport->height()) / 2 + 1);
                const QRect r(w->mapTo(viewport, QPoint()), w->size());
                QVERIFY2(shown_in(r, viewport->rect()), qPrintable(area->objectName() + u": "_s + describe(w)));
            }
        }
    }

    // Every table of every page shows at least eight rows, scrolling the page where the window is too small for all.
    void main_tables_show_eight_rows()
    {
        QTemporaryDir home;
        Window window(home.path());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        int tables = 0;
        for (int i = 0; i < window.stackedWidget->count(); ++i) {
            auto* area = qobject_cast<QScrollArea*>(window.stackedWidget->widget(i));
            window.switchTo(area);
            settle();
            for (QTableView* table : area->findChildren<QTableView*>()) {
                ++tables;
                const QString name = area->objectName() + u' ' + QString::number(tables);
                const int row = table->verticalHeader()->defaultSectionSize();
                QVERIFY2(table->viewport()->height() >= 8 * row,
                         qPrintable(name + u": "_s + QString::number(table->viewport()->height())));
                area->ensureWidgetVisible(table, 0, 0);
                const QRect r(table->mapTo(area->viewport(), QPoint()), table->size());
                QVERIFY2(area->viewport()->rect().contains(r), qPrintable(name));
            }
        }
        QCOMPARE(tables, 6);  // to-do, class and students, search, scores, export order
    }

    // The search table's file name and the class table's list status, cut by their columns, show whole on hover.
    void cut_texts_show_whole()
    {
        QTemporaryDir home;
        const QString name = u"IMG_20250619_校园文化艺术节开幕式暨2026级新生入学教育合影留念.jpg"_s;
        const QString status = u"已提交（2025-06-10 补交寝室名单，仍缺 3 名学生的学号与联系电话）"_s;
        {
            tamsel::Settings settings(home.path());
            tamsel::Archive archive(settings.data.value(u"archive_root").to_string());
            QImage image(4, 4, QImage::Format_RGB32);
            image.fill(Qt::darkGreen);
            const QString source = home.filePath(name);
            QVERIFY(image.save(source, "JPG"));
            QVERIFY(archive.add(source, u"2025-06-19"_s, u"活动照片"_s, u"活动照片"_s, u"校园文化艺术节开幕式"_s));
            tamsel::ClassIndex index(home.filePath(tamsel::CLASS_INDEX_FILE_NAME.toString()));
            tamsel::sqlite::with_connection(index.path, [&status](tamsel::sqlite::Connection& c) {
                tamsel::sqlite::Statement row = c.prepare(u"INSERT INTO class_info VALUES (?,?,?,?,?,?,?,?)"_s);
                const QStringList values{u"Z260101"_s, u"26级机电1班"_s, u"张老师"_s, u"A101"_s,
                                         u"45"_s,      u"30"_s,          u"6"_s,      status};
                for (int i = 0; i < values.size(); ++i) row.bind(i + 1, values[i]);
                while (row.step()) {
                }
            });
        }
        Window window(home.path());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        struct Cut {
            QString route;
            QString heading;
            QString whole;
        };
        for (const Cut& cut : {Cut{u"archiveSearch"_s, u"文件名"_s, u"校园文化艺术节开幕式"_s},
                               Cut{u"classQuery"_s, u"提交状态"_s, status}}) {
            auto* area = qobject_cast<QScrollArea*>(window.pageOf(cut.route));
            window.switchTo(area);
            settle();
            auto* table = area->findChild<QTableView*>();
            const int column = column_of(table, cut.heading);
            QVERIFY(column >= 0 && table->model()->rowCount() == 1);
            const QString shown = table->model()->index(0, column).data().toString();
            QVERIFY2(shown.contains(cut.whole), qPrintable(shown));
            area->ensureWidgetVisible(table);
            const QString tip = tooltip_over(table, 0, column);
            QVERIFY2(tip.contains(shown.toHtmlEscaped()), qPrintable(cut.route + u": "_s + tip));
        }
    }

    // A stored week label of 151 characters keeps the score page within the window: its buttons are on screen
    // without scrolling sideways, and the record table's last column takes the width left, with no sideways scroll.
    void score_page_with_a_long_week_label()
    {
        QTemporaryDir home;
        const QString label = u"第3周（"_s + QString(138, u'检') + u"宿舍卫生专项检查）"_s;
        QCOMPARE(label.size(), 151);
        {
            tamsel::ScoreStore store(home.filePath(tamsel::SCORE_FILE_NAME.toString()));
            store.add({.day = u"2026-09-15"_s,
                       .week = label,
                       .class_code = u"Z2101"_s,
                       .item = u"卫生优胜"_s,
                       .direction = u"加分"_s,
                       .points = 1,
                       .archive_id = {},
                       .source = u"学生会"_s,
                       .location = u"3号楼"_s,
                       .note = u"复核无误"_s});
        }
        Window window(home.path());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* area = qobject_cast<QScrollArea*>(window.pageOf(u"competitionScores"_s));
        window.switchTo(area);
        settle();
        check_window(&window, kMain);
        QCOMPARE(area->horizontalScrollBar()->maximum(), 0);
        QVERIFY2(area->widget()->width() <= area->viewport()->width(),
                 qPrintable(QString::number(area->widget()->width())));
        for (const QString& text : {u"取消关联照片"_s, u"刷新"_s, u"导出当前周汇总 Excel"_s}) {
            QPushButton* button = nullptr;
            for (QPushButton* b : area->findChildren<QPushButton*>())
                if (b->text() == text) button = b;
            QVERIFY2(button, qPrintable(text));
            const QRect r(button->mapTo(area->viewport(), QPoint()), button->size());
            QVERIFY2(r.left() >= 0 && r.right() < area->viewport()->width(), qPrintable(text));
        }
        bool excluded_shown = false;
        for (QLabel* l : area->findChildren<QLabel*>()) {
            if (l->text() != u"不计入周次") continue;
            const QRect r(l->mapTo(area->viewport(), QPoint()), l->size());
            excluded_shown = r.left() >= 0 && r.right() < area->viewport()->width();
        }
        QVERIFY(excluded_shown);

        // The record table: no sideways scroll, the note column wider than any other.
        auto* table = area->findChild<QTableView*>();
        QVERIFY(table);
        QCOMPARE(table->horizontalScrollBar()->maximum(), 0);
        const int note = column_of(table, u"备注"_s);
        QCOMPARE(note, table->model()->columnCount() - 1);
        for (int c = 0; c < note; ++c)
            QVERIFY2(table->columnWidth(note) >= table->columnWidth(c),
                     qPrintable(QString::number(table->columnWidth(note)) + u" < "_s +
                                QString::number(table->columnWidth(c))));
    }

    // Three notches of the wheel over a form's drop-downs scroll the page and choose nothing: untouched ones, and
    // one the user has just chosen from with the mouse, which has the focus.
    void wheel_over_form_drop_downs_scrolls_the_page_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("choice");
        QTest::addColumn<bool>("picked");  // `choice` was just picked, and the pick left the focus there
        QTest::newRow("competition import, data source") << u"competitionArchive"_s << u"请选择数据来源"_s << false;
        QTest::newRow("to-do, quadrant") << u"todoManager"_s << u"紧急且重要"_s << false;
        QTest::newRow("attendance import, area just picked") << u"attendanceArchive"_s << u"3号楼"_s << true;
    }

    void wheel_over_form_drop_downs_scrolls_the_page()
    {
        QFETCH(QString, route);
        QFETCH(QString, choice);
        QFETCH(bool, picked);
        QTemporaryDir home;
        Window window(home.path());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* area = qobject_cast<QScrollArea*>(window.pageOf(route));
        window.switchTo(area);
        settle();
        QComboBox* box = nullptr;
        for (QComboBox* candidate : area->findChildren<QComboBox*>())
            if ((picked ? candidate->findText(choice) >= 0 : candidate->currentText() == choice) &&
                candidate->isEnabled())
                box = candidate;
        QVERIFY(box);
        if (picked) {
            box->setCurrentText(choice);
            box->setFocus(Qt::MouseFocusReason);
            QVERIFY(box->hasFocus());
        }
        if (area->verticalScrollBar()->maximum() == 0) QSKIP("the whole page fits this screen");
        area->verticalScrollBar()->setValue(0);
        area->ensureWidgetVisible(box);
        const int start = area->verticalScrollBar()->value();
        for (int notch = 0; notch < 3; ++notch) {
            // The page moves under the pointer: the wheel goes on over whatever is there now, as a hand would.
            if (!area->viewport()->rect().contains(box->mapTo(area->viewport(), box->rect().center()))) break;
            tamsel::test::turn_wheel(box, 1);
        }
        QCOMPARE(box->currentText(), choice);
        QVERIFY(area->verticalScrollBar()->value() > start);
    }

    void board()
    {
        QTemporaryDir home;
        Window window(home.path());
        tamsel::TodoWindow& board = *window.todo_window;
        board.show_and_activate();
        QVERIFY(QTest::qWaitForWindowExposed(&board));
        settle();
        check_window(&board, kBoard);
        check_controls_inside(&board);
    }

    void camera_window()
    {
        QTemporaryDir home;
        Window window(home.path());
        window.show();
        auto* port = new FakeCameraPort;
        port->devices = {{"usb", u"USB Camera"_s, {}}};
        tamsel::CameraDialog dialog(&window, home.filePath(u"inbox"_s), u"三项竞赛"_s,
                                    std::unique_ptr<tamsel::CameraPort>(port));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        settle();
        check_window(&dialog, kCamera);
        check_controls_inside(&dialog);
    }
};

int main(int argc, char** argv)
{
    // The screen is the offscreen platform's, described in a file it reads when the application starts.
    QByteArray screen = qgetenv("TAMSEL_TEST_SCREEN");
    if (screen.isEmpty()) screen = "1280x720";
    const QList<QByteArray> parts = screen.split('x');
    if (parts.size() != 2) return 2;
    QTemporaryDir dir;
    const QString config = dir.filePath(u"screen.json"_s);
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) return 2;
    file.write("{\"windowFrameMargins\": true, \"screens\": [{\"name\": \"test\", \"x\": 0, \"y\": 0, \"width\": " +
               parts[0] + ", \"height\": " + parts[1] + ", \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}");
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toUtf8());
    QApplication app(argc, argv);
    TestScreenFit test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_screen_fit.moc"
