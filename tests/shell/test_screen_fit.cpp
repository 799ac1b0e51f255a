// Windows on a given screen: the main window, the to-do board and the camera window open within the screen's
// available area (keeping their designed sizes where those fit), and every control of every page can be scrolled
// into view. The screen comes from TAMSEL_TEST_SCREEN ("1280x720" unless set), given to the offscreen platform
// before the application exists.

#include "../photo/fake_camera_port.h"

#include "forms/window_fit.h"
#include "fluent/fluent.h"
#include "photo/camera_dialog.h"
#include "shell/main_window.h"
#include "todo/todo_window.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLayout>
#include <QScreen>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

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
