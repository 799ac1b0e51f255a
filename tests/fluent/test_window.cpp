// The main window's navigation: order and sections, the first page, switching, and collapsing when narrow.

#include <QSignalSpy>
#include <QTest>

#include "fluent/fluent.h"

using namespace fluent;

namespace {
// Makes a parentless page whose object name is the route key. The navigation tests read that key
// back as routeKey and as the argument to item and pageOf.
QWidget* page(const QString& route)
{
    auto* w = new ScrollArea();
    w->setObjectName(route);
    return w;
}
}  // namespace

// Each test builds its own window, so navigation state does not carry over between slots.
class WindowTest final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        setIconsDir(QStringLiteral(TAMSEL_ASSETS_DIR "/icons"));
        setTheme(Theme::LIGHT);
    }

    void navigationOrderAndFirstPage()
    {
        FluentWindow window;
        QWidget* todo = page(QStringLiteral("todoManager"));
        QWidget* settings = page(QStringLiteral("toolSettings"));
        QWidget* search = page(QStringLiteral("archiveSearch"));
        window.addSubInterface(todo, FluentIcon::CHECKBOX, QStringLiteral("我的待办"));
        window.addSubInterface(settings, FluentIcon::SETTING, QStringLiteral("设置与扩展"),
                               NavigationItemPosition::BOTTOM);
        window.addSubInterface(search, FluentIcon::SEARCH, QStringLiteral("档案查找"), NavigationItemPosition::TOP);

        const QList<NavigationItem*> items = window.navigationInterface->items();
        QCOMPARE(items.size(), 3);
        QCOMPARE(items[0]->routeKey(), QStringLiteral("todoManager"));
        QCOMPARE(items[0]->text(), QStringLiteral("我的待办"));
        QCOMPARE(items[0]->position(), NavigationItemPosition::TOP);
        QCOMPARE(items[1]->routeKey(), QStringLiteral("archiveSearch"));
        QCOMPARE(items[1]->position(), NavigationItemPosition::TOP);
        QCOMPARE(items[2]->routeKey(), QStringLiteral("toolSettings"));
        QCOMPARE(items[2]->text(), QStringLiteral("设置与扩展"));
        QCOMPARE(items[2]->position(), NavigationItemPosition::BOTTOM);
        // Drawn in that order, the bottom section below the top one.
        window.resize(1180, 840);
        window.show();
        QVERIFY(items[0]->y() < items[1]->y() && items[1]->y() < items[2]->y());

        // The first page added becomes current and selected without any switch call.
        QCOMPARE(window.stackedWidget->currentWidget(), todo);
        QVERIFY(items[0]->isSelected());
        QVERIFY(!items[1]->isSelected() && !items[2]->isSelected());
        QCOMPARE(window.navigationInterface->currentRoute(), QStringLiteral("todoManager"));
    }

    void switchingPages()
    {
        FluentWindow window;
        QWidget* a = page(QStringLiteral("a"));
        QWidget* b = page(QStringLiteral("b"));
        window.addSubInterface(a, FluentIcon::PHOTO, QStringLiteral("三项竞赛"));
        window.addSubInterface(b, FluentIcon::EDIT, QStringLiteral("三项竞赛计分"));
        window.resize(1180, 840);
        window.show();
        // The spy starts after show, so the initial selection is not counted.
        QSignalSpy changed(window.stackedWidget, &QStackedWidget::currentChanged);

        window.switchTo(b);
        QCOMPARE(window.stackedWidget->currentWidget(), b);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(window.navigationInterface->currentRoute(), QStringLiteral("b"));

        // A click on an item switches too, and a change of the stack selects the item.
        QTest::mouseClick(window.navigationInterface->item(QStringLiteral("a")), Qt::LeftButton);
        QCOMPARE(window.stackedWidget->currentWidget(), a);
        QCOMPARE(changed.count(), 2);
        window.stackedWidget->setCurrentWidget(b);
        QVERIFY(window.navigationInterface->item(QStringLiteral("b"))->isSelected());
        QVERIFY(!window.navigationInterface->item(QStringLiteral("a"))->isSelected());

        // A widget never added leaves the current page as it was.
        window.switchTo(page(QStringLiteral("stranger")));  // not a page of this window: nothing happens
        QCOMPARE(window.stackedWidget->currentWidget(), b);
    }

    void collapsesBelowMinimumExpandWidth()
    {
        FluentWindow window;
        window.addSubInterface(page(QStringLiteral("a")), FluentIcon::PHOTO, QStringLiteral("三项竞赛"));
        NavigationInterface* nav = window.navigationInterface;
        // Collapse happens below a window width of 1050; expanded, the panel is 200 wide and
        // pushes the page to x = 200.
        nav->setMinimumExpandWidth(1050);
        nav->setExpandWidth(200);
        window.resize(1180, 840);
        nav->expand(false);
        window.show();
        QCOMPARE(nav->displayMode(), NavigationDisplayMode::EXPANDED);
        QCOMPARE(nav->width(), 200);
        QCOMPARE(window.stackedWidget->mapTo(&window, QPoint(0, 0)).x(), 200);

        // At 960, below 1050, the panel drops to COMPACT and the page starts at COMPACT_WIDTH.
        // QTRY waits for the resize to be handled.
        window.resize(960, 720);
        QTRY_COMPARE(nav->displayMode(), NavigationDisplayMode::COMPACT);
        QCOMPARE(nav->width(), NavigationInterface::COMPACT_WIDTH);
        QCOMPARE(window.stackedWidget->mapTo(&window, QPoint(0, 0)).x(), NavigationInterface::COMPACT_WIDTH);

        // Expanding a narrow window lays the panel over the page instead of pushing it.
        nav->expand(false);
        QCOMPARE(nav->displayMode(), NavigationDisplayMode::MENU);
        QCOMPARE(nav->width(), 200);
        QCOMPARE(window.stackedWidget->mapTo(&window, QPoint(0, 0)).x(), NavigationInterface::COMPACT_WIDTH);
        // A click on the page beside the overlay closes it.
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(600, 400));
        QTRY_COMPARE(nav->displayMode(), NavigationDisplayMode::COMPACT);

        // Wide again: the panel the user had open comes back.
        window.resize(1180, 840);
        QTRY_COMPARE(nav->displayMode(), NavigationDisplayMode::EXPANDED);
        QCOMPARE(nav->width(), 200);
    }

    // The ≡ button toggles the panel; the empty panel beside it and the gap above the first entry do nothing.
    void menuButtonTakesOnlyItsOwnClicks_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<bool>("collapses");
        QTest::newRow("on the button") << QStringLiteral("button") << true;
        QTest::newRow("right of the button") << QStringLiteral("right") << false;
        QTest::newRow("just above the first entry") << QStringLiteral("above") << false;
    }

    void menuButtonTakesOnlyItsOwnClicks()
    {
        QFETCH(QString, where);
        QFETCH(bool, collapses);
        FluentWindow window;
        window.addSubInterface(page(QStringLiteral("a")), FluentIcon::PHOTO, QStringLiteral("三项竞赛"));
        NavigationInterface* nav = window.navigationInterface;
        nav->setMinimumExpandWidth(1050);
        window.resize(1180, 840);
        nav->expand(false);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(nav->displayMode(), NavigationDisplayMode::EXPANDED);

        const QWidget* menu = nav->menuButton();
        const NavigationItem* first = nav->item(QStringLiteral("a"));
        // The point starts at the menu button's centre in panel coordinates. "right" moves it 24
        // pixels inside the panel's right edge at the same height; "above" puts it 24 pixels in,
        // one pixel above the first item's top.
        QPoint at = menu->mapTo(nav, menu->rect().center());
        if (where == QStringLiteral("right")) at.setX(nav->width() - 24);
        if (where == QStringLiteral("above")) at = QPoint(24, first->mapTo(nav, QPoint()).y() - 1);
        // The click goes through the window handle at window coordinates, so the widget actually
        // under the point receives it.
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, nav->mapTo(&window, at));
        QTRY_COMPARE(nav->displayMode(), collapses ? NavigationDisplayMode::COMPACT : NavigationDisplayMode::EXPANDED);
        // No click variant may change the current page.
        QCOMPARE(window.stackedWidget->currentWidget(), window.pageOf(QStringLiteral("a")));
    }

    void titleAndMica()
    {
        FluentWindow window;
        window.setWindowTitle(QStringLiteral("Qelvar Tamsel"));
        // The window is frameless and has mica enabled by default, and the setter turns it off.
        // The title bar's label, found by its object name, shows the title.
        QVERIFY(window.windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(window.isMicaEffectEnabled());
        window.setMicaEffectEnabled(false);
        QVERIFY(!window.isMicaEffectEnabled());
        auto* label = window.titleBar->findChild<QLabel*>(QStringLiteral("windowTitleLabel"));
        QVERIFY(label);
        QCOMPARE(label->text(), QStringLiteral("Qelvar Tamsel"));
    }
};

// QTEST_MAIN runs the slots; the moc include serves the Q_OBJECT class declared in this file.
QTEST_MAIN(WindowTest)
#include "test_window.moc"
