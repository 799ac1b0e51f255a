// Message bars (kind, texts, parent, position, stacking, closing after their duration) and the message box.

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include "fluent/fluent.h"

using namespace fluent;

// Tests the fluent InfoBar factories, their placement, stacking and timed closing, and the
// MessageBox's texts, answers and size relative to its window.
class BarsTest final : public QObject {
    Q_OBJECT

private slots:
    // Runs once before all tests: icons are loaded from the assets folder and the light theme is
    // set.
    void initTestCase()
    {
        setIconsDir(QStringLiteral(TAMSEL_ASSETS_DIR "/icons"));
        setTheme(Theme::LIGHT);
    }

    void factories_data()
    {
        QTest::addColumn<int>("kind");
        // The kind goes through an int column and is compared as int(bar->kind()) below.
        QTest::addRow("error") << int(InfoBarIcon::ERROR);
        QTest::addRow("success") << int(InfoBarIcon::SUCCESS);
        QTest::addRow("warning") << int(InfoBarIcon::WARNING);
        QTest::addRow("info") << int(InfoBarIcon::INFORMATION);
    }

    void factories()
    {
        QFETCH(int, kind);
        QWidget parent;
        parent.resize(900, 600);
        parent.show();
        const QString title = QStringLiteral("无法添加");
        const QString content = QStringLiteral("待办事项不能为空");
        InfoBar* bar = nullptr;
        switch (InfoBarIcon(kind)) {
            case InfoBarIcon::ERROR:
                // The short form gives the defaults checked below: top right, horizontal,
                // closable.
                bar = InfoBar::error(title, content, 5000, &parent);
                break;
            case InfoBarIcon::SUCCESS:
                bar = InfoBar::success(title, content, 5000, &parent);
                break;
            case InfoBarIcon::WARNING:
                bar = InfoBar::warning(title, content, 5000, &parent);
                break;
            case InfoBarIcon::INFORMATION:
                bar = InfoBar::info(title, content, 5000, &parent);
                break;
        }
        QVERIFY(bar);
        QCOMPARE(int(bar->kind()), kind);
        QCOMPARE(bar->title(), title);
        QCOMPARE(bar->content(), content);
        QCOMPARE(bar->duration(), 5000);
        QCOMPARE(bar->parentWidget(), &parent);
        QCOMPARE(bar->position(), InfoBarPosition::TOP_RIGHT);
        QCOMPARE(bar->orient(), Qt::Horizontal);
        QVERIFY(bar->isClosable());
        QVERIFY(bar->isVisible());
        QCOMPARE(InfoBar::bars(&parent), QList<InfoBar*>{bar});
        // Slides in to the top right corner of its parent.
        QTRY_COMPARE(bar->geometry().right(), parent.width() - 24 - 1);
        QVERIFY(bar->geometry().top() >= 0 && bar->geometry().top() < 100);
    }

    void fullFormKeepsPositionAndOrientation()
    {
        QWidget parent;
        parent.resize(900, 600);
        parent.show();
        InfoBar* bar = InfoBar::warning(QStringLiteral("正在核对"), QStringLiteral("核对结束后再切换档案库。"),
                                        Qt::Vertical, false, InfoBarPosition::BOTTOM_LEFT, 7000, &parent);
        QCOMPARE(bar->position(), InfoBarPosition::BOTTOM_LEFT);
        QCOMPARE(bar->orient(), Qt::Vertical);
        QVERIFY(!bar->isClosable());
        QTRY_COMPARE(bar->geometry().left(), 24);
        QCOMPARE(bar->geometry().bottom(), parent.height() - 24 - 1);
    }

    void barsOfAHiddenParentAreListedAndPlacedWhenShown()
    {
        QWidget parent;
        parent.resize(900, 600);
        // Made while the parent is hidden: the bar is already listed but is shown and placed only
        // once the parent shows.
        InfoBar* bar =
            InfoBar::error(QStringLiteral("无法添加待办"), QStringLiteral("待办事项不能为空"), 5000, &parent);
        QCOMPARE(InfoBar::bars(&parent), QList<InfoBar*>{bar});
        QVERIFY(!bar->isVisible());
        parent.show();
        QVERIFY(bar->isVisible());
        QTRY_COMPARE(bar->geometry().right(), parent.width() - 24 - 1);
    }

    void barsStackWithoutOverlap()
    {
        QWidget parent;
        parent.resize(900, 600);
        parent.show();
        QList<QPointer<InfoBar>> bars;
        for (int i = 0; i < 3; ++i)
            bars.append(InfoBar::error(QStringLiteral("导出失败"), QStringLiteral("第 %1 条").arg(i), -1, &parent));
        // parent.width() - 25 is the same 24 pixel margin as parent.width() - 24 - 1.
        QTRY_VERIFY(bars[0]->geometry().right() == parent.width() - 25 &&
                    bars[2]->geometry().right() == parent.width() - 25);
        QVERIFY(!bars[0]->geometry().intersects(bars[1]->geometry()));
        QVERIFY(!bars[1]->geometry().intersects(bars[2]->geometry()));
        QVERIFY(bars[0]->y() < bars[1]->y() && bars[1]->y() < bars[2]->y());

        // Closing the first moves the others up into its place.
        const int firstTop = bars[0]->y();
        bars[0]->close();
        // The QPointer turns null, so closing deletes the bar, not just hides it.
        QTRY_VERIFY(bars[0].isNull());
        QTRY_COMPARE(bars[1]->y(), firstTop);
        QVERIFY(!bars[1]->geometry().intersects(bars[2]->geometry()));
        QCOMPARE(InfoBar::bars(&parent).size(), 2);
    }

    void closesAfterItsDuration()
    {
        QWidget parent;
        parent.resize(600, 400);
        parent.show();
        QPointer<InfoBar> bar =
            InfoBar::success(QStringLiteral("计分已保存"), QStringLiteral("本笔记录已加入明细和周汇总。"), 30, &parent);
        QPointer<InfoBar> kept = InfoBar::error(QStringLiteral("保留"), QString(), -1, &parent);
        QSignalSpy closed(bar.data(), &InfoBar::closedSignal);
        QTRY_VERIFY(bar.isNull());
        QCOMPARE(closed.count(), 1);
        QVERIFY(kept);
        QCOMPARE(InfoBar::bars(&parent), QList<InfoBar*>{kept.data()});
    }

    void messageBoxTexts()
    {
        QWidget window;
        window.resize(800, 600);
        window.show();
        MessageBox box(QStringLiteral("删除待办"), QStringLiteral("确定永久删除选中的待办事项吗？"), &window);
        QCOMPARE(box.title(), QStringLiteral("删除待办"));
        QCOMPARE(box.content(), QStringLiteral("确定永久删除选中的待办事项吗？"));
        // Defaults before the caller renames the buttons.
        QCOMPARE(box.yesButton->text(), QStringLiteral("OK"));
        QCOMPARE(box.cancelButton->text(), QStringLiteral("Cancel"));
        box.yesButton->setText(QStringLiteral("确认清理"));
        box.cancelButton->setText(QStringLiteral("取消"));
        QCOMPARE(box.yesButton->text(), QStringLiteral("确认清理"));
        QCOMPARE(box.cancelButton->text(), QStringLiteral("取消"));
        QVERIFY(box.isModal());
    }

    void messageBoxAnswers_data()
    {
        QTest::addColumn<int>("action");  // 0 yes, 1 cancel, 2 Escape
        QTest::addColumn<bool>("result");
        QTest::addRow("yes") << 0 << true;
        QTest::addRow("cancel") << 1 << false;
        QTest::addRow("escape") << 2 << false;
    }

    void messageBoxAnswers()
    {
        QFETCH(int, action);
        QFETCH(bool, result);
        QWidget window;
        window.resize(800, 600);
        window.show();
        MessageBox box(QStringLiteral("确认删除"), QStringLiteral("删除后该笔分数会从汇总中移除。"), &window);
        QSignalSpy yes(&box, &MessageBox::yesSignal);
        // Queued, so the click or key runs only once exec() below has started its event loop.
        QMetaObject::invokeMethod(
            &box,
            [&box, action] {
                if (action == 0)
                    box.yesButton->click();
                else if (action == 1)
                    box.cancelButton->click();
                else
                    QTest::keyClick(&box, Qt::Key_Escape);
            },
            Qt::QueuedConnection);
        // exec() returns true only for the yes button; cancel and Escape both give false.
        QCOMPARE(bool(box.exec()), result);
        QCOMPARE(yes.count(), result ? 1 : 0);
    }

    void messageBoxCoversItsWindow()
    {
        QWidget window;
        window.resize(800, 600);
        window.show();
        auto* child = new QWidget(&window);
        // Given a child widget, the box attaches itself to the child's top-level window.
        MessageBox box(QStringLiteral("检查更新失败"), QStringLiteral("已有更新任务正在进行"), child);
        QCOMPARE(box.parentWidget(), &window);  // the mask covers the whole window
        box.show();
        QCOMPARE(box.size(), window.size());
        QVERIFY(box.rect().contains(box.card()->geometry()));
        QCOMPARE(box.card()->geometry().center().x(), box.rect().center().x());
        box.hide();

        // With its window hidden (in the tray) the box is just the card.
        window.hide();
        box.show();
        // With the window hidden the mask is dropped and the box shrinks to the card.
        QCOMPARE(box.size(), box.card()->size());
        box.hide();
    }
};

QTEST_MAIN(BarsTest)
#include "test_bars.moc"
