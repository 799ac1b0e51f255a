// date_picker and row: exactly the field and the row every form is built from.

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QSignalSpy>
#include <QTest>

#include "forms/ui_helpers.h"
#include "forms/window_fit.h"
#include "fluent/fluent.h"

// Each private slot runs as one test, and a slot ending in _data feeds the slot of the same name
// one row at a time.
class UiHelpersTest final : public QObject {
    Q_OBJECT

private slots:
    // Each row gives the screen's available rectangle and whether the window keeps a system frame.
    // It also gives the size and minimum expected when a window asks for 1180 x 840 with a minimum
    // of 920 x 720.
    void windowsFitTheScreen_data()
    {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<bool>("framed");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QSize>("minimum");

        // The main window (frameless) asks for 1180 x 840, at least 920 x 720.
        QTest::newRow("large screen") << QRect(0, 0, 1920, 1040) << false << QSize(1180, 840) << QSize(920, 720);
        // Only the height is short here. 840 becomes 672, and the minimum height of 720 drops to
        // 672 as well, so the minimum stays within the room.
        QTest::newRow("150 % laptop") << QRect(0, 0, 1280, 672) << false << QSize(1180, 672) << QSize(920, 672);
        QTest::newRow("1366 x 768") << QRect(0, 0, 1366, 728) << false << QSize(1180, 728) << QSize(920, 720);
        // The screen's offset plays no part; only its width and height bound the window, here even
        // below the asked minimum.
        QTest::newRow("narrow and low") << QRect(100, 50, 800, 560) << false << QSize(800, 560) << QSize(800, 560);
        // With a frame, the same 1280 x 672 screen leaves only 632 of height, 40 less than without
        // one, and that caps both heights.
        QTest::newRow("framed: room for the title bar")
            << QRect(0, 0, 1280, 672) << true << QSize(1180, 632) << QSize(920, 632);
        QTest::newRow("framed, fits") << QRect(0, 0, 1920, 1040) << true << QSize(1180, 840) << QSize(920, 720);
        // An empty rectangle, as when no screen is known, leaves both sizes as asked.
        QTest::newRow("no screen") << QRect() << false << QSize(1180, 840) << QSize(920, 720);
    }

    void windowsFitTheScreen()
    {
        QFETCH(QRect, available);
        QFETCH(bool, framed);
        QFETCH(QSize, size);
        QFETCH(QSize, minimum);
        // The request is the same in every row; only the room derived from each row's screen
        // changes.
        const tamsel::WindowFit fit =
            tamsel::fit_window(QSize(1180, 840), QSize(920, 720), tamsel::window_room(available, framed));
        QCOMPARE(fit.size, size);
        QCOMPARE(fit.minimum, minimum);
    }

    void pickerShowsTodayInIsoForm()
    {
        // The picker comes back without a parent, so the unique_ptr owns and deletes it.
        std::unique_ptr<fluent::FastCalendarPicker> picker(tamsel::date_picker(QDate(2026, 1, 5)));
        QVERIFY(!picker->parent());
        QCOMPARE(picker->getDate(), QDate(2026, 1, 5));
        QCOMPARE(picker->text(), QStringLiteral("2026-01-05"));
        QCOMPARE(picker->dateFormat(), QStringLiteral("yyyy-MM-dd"));
        QCOMPARE(picker->minimumWidth(), 150);
        QCOMPARE(picker->toolTip(), QStringLiteral("点击选择日期"));
    }

    void pickerDefaultsToTheLocalDay()
    {
        const QDate before = QDate::currentDate();
        std::unique_ptr<fluent::FastCalendarPicker> picker(tamsel::date_picker());
        const QDate after = QDate::currentDate();
        QVERIFY(picker->getDate() == before || picker->getDate() == after);  // midnight may fall in between
    }

    void pickerRoundTripAndOneSignalPerChange()
    {
        std::unique_ptr<fluent::FastCalendarPicker> picker(tamsel::date_picker(QDate(2024, 5, 1)));
        QSignalSpy spy(picker.get(), &fluent::FastCalendarPicker::dateChanged);
        picker->setDate(QDate(2000, 1, 1));
        QCOMPARE(picker->getDate(), QDate(2000, 1, 1));
        QCOMPARE(picker->text(), QStringLiteral("2000-01-01"));
        picker->setDate(QDate(2000, 1, 1));  // the same day again: no signal
        picker->setDate(QDate(2099, 12, 31));
        // Setting the same day again is not counted, so two signals carry the two new dates in
        // order.
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy.at(0).first().toDate(), QDate(2000, 1, 1));
        QCOMPARE(spy.at(1).first().toDate(), QDate(2099, 12, 31));
        QCOMPARE(picker->text(), QStringLiteral("2099-12-31"));
    }

    void pickerPopupSetsTheChosenDay()
    {
        std::unique_ptr<fluent::FastCalendarPicker> picker(tamsel::date_picker(QDate(2024, 5, 1)));
        // The picker is shown first so that the click can open its popup.
        picker->show();
        QSignalSpy spy(picker.get(), &fluent::FastCalendarPicker::dateChanged);
        picker->click();
        QVERIFY(picker->popup());
        auto* calendar = picker->popup()->findChild<QCalendarWidget*>();
        QVERIFY(calendar);
        QCOMPARE(calendar->selectedDate(), QDate(2024, 5, 1));
        // Emitting the calendar's clicked signal stands for the user picking a day. The picker
        // must take that day, signal once, and then hide or drop its popup.
        emit calendar->clicked(QDate(2024, 5, 20));
        QCOMPARE(picker->getDate(), QDate(2024, 5, 20));
        QCOMPARE(spy.count(), 1);
        QVERIFY(!picker->popup() || !picker->popup()->isVisible());
    }

    void rowHoldsTheWidgetsInOrder()
    {
        // The widgets are declared before the layout, so the layout is destroyed first while they
        // still exist.
        QWidget a, b, c;
        std::unique_ptr<QHBoxLayout> layout(tamsel::row(&a, &b, &c));
        QVERIFY(!layout->parent());
        // The row puts twelve pixels between widgets and adds no stretch, alignment or spacer
        // around them.
        QCOMPARE(layout->spacing(), 12);
        QCOMPARE(layout->count(), 3);
        QWidget* expected[] = {&a, &b, &c};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(layout->itemAt(i)->widget(), expected[i]);
            QCOMPARE(layout->stretch(i), 0);
            QCOMPARE(layout->itemAt(i)->alignment(), Qt::Alignment());
            QVERIFY(!layout->itemAt(i)->spacerItem());
        }
        // Both the argument-list form and the braced-list form are checked, including a row with
        // no widgets.
        std::unique_ptr<QHBoxLayout> empty(tamsel::row());
        QCOMPARE(empty->count(), 0);
        std::unique_ptr<QHBoxLayout> listed(tamsel::row({&c, &a}));
        QCOMPARE(listed->itemAt(0)->widget(), &c);
        QCOMPARE(listed->itemAt(1)->widget(), &a);
    }
};

QTEST_MAIN(UiHelpersTest)
#include "test_ui_helpers.moc"
