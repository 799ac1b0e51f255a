// Choice-list semantics the pages rely on, theme switching of registered sheets, and the icon set.

#include <QAbstractItemView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>
#include <QStyleOptionComboBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>

#include "fluent/fluent.h"

#include <algorithm>
#include <cmath>

using namespace fluent;

namespace {
// Types `text` key by key; QTest::keyClicks takes ASCII only.
void type_text(QWidget* widget, const QString& text)
{
    // Each character goes out as its own press and release pair, with Qt::Key_unknown as the key
    // and the character as the event text, so non-ASCII text arrives as typed input. One pass of
    // the loop is one keystroke, and the text-change tests count emissions per keystroke.
    for (const QChar c : text) {
        QTest::sendKeyEvent(QTest::Press, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// The colour of the most opaque pixel: the ink of a glyph.
QColor inkOf(const QIcon& icon)
{
    // Renders at 40x40 with a device pixel ratio of 1.0, then scans every pixel. It keeps the
    // first colour it meets and replaces it only with one strictly more opaque, so on a tie the
    // earlier pixel wins.
    const QImage img = icon.pixmap(QSize(40, 40), 1.0).toImage();
    QColor ink;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (!ink.isValid() || img.pixelColor(x, y).alpha() > ink.alpha()) ink = img.pixelColor(x, y);
    return ink;
}
}  // namespace

// Stands in for the tray notice Qt draws itself, which the sheet can only reach by its class name: a pale yellow
// bubble whose labels carry dark text.
class QBalloonTip final : public QWidget {
    Q_OBJECT
public:
    // With no parent and the Qt::ToolTip flag this is a top-level tooltip window. Its own palette
    // sets a pale window and black text, which the theme must leave dark enough to read.
    QBalloonTip() : QWidget(nullptr, Qt::ToolTip)
    {
        auto* layout = new QVBoxLayout(this);
        label = new QLabel(QStringLiteral("Qelvar Tamsel仍在运行"));
        layout->addWidget(label);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, QColor(0xff, 0xff, 0xe1));
        pal.setColor(QPalette::WindowText, Qt::black);
        setPalette(pal);
    }
    // Public so the tray test can read the palette its text is drawn with; once added, the
    // layout's widget owns it.
    QLabel* label = nullptr;
};

// QtTest runs each private slot as a test, with initTestCase running first. The theme and the
// icons directory are process-wide state, so tests that change them set them back for the slots
// that follow.
class WidgetsTest final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Icon lookups read from the asset folder named by a build-time macro.
        // missingGlyphGivesEmptyIcon points this elsewhere and restores it before it ends.
        setIconsDir(QStringLiteral(TAMSEL_ASSETS_DIR "/icons"));
        setTheme(Theme::LIGHT);
    }

    void firstEntryBecomesCurrent_data()
    {
        QTest::addColumn<bool>("editable");
        QTest::addColumn<int>("how");  // 0 addItem, 1 addItems
        // Four rows, named like "plain/0" or "editable/1": each list kind crossed with the two
        // ways of adding entries.
        for (bool editable : {false, true})
            for (int how : {0, 1}) QTest::addRow("%s/%d", editable ? "editable" : "plain", how) << editable << how;
    }

    void firstEntryBecomesCurrent()
    {
        QFETCH(bool, editable);
        QFETCH(int, how);
        // Either kind is held through the ComboBox base so both rows run the same checks;
        // QObject's virtual destructor deletes the right type.
        std::unique_ptr<ComboBox> box(editable ? new EditableComboBox() : new ComboBox());
        QCOMPARE(box->currentIndex(), -1);
        QCOMPARE(box->currentText(), QString());
        // The spies are attached before any entry exists, so they catch the switch from -1 to the
        // first entry.
        QSignalSpy index(box.get(), &QComboBox::currentIndexChanged);
        QSignalSpy text(box.get(), &QComboBox::currentTextChanged);
        const QStringList entries = {QStringLiteral("扣分"), QStringLiteral("加分")};
        if (how == 0) {
            for (const QString& e : entries) box->addItem(e);
        } else {
            box->addItems(entries);
        }
        // Whether the two entries come one by one or in one call, the first becomes current and
        // each signal fires exactly once, not once per entry.
        QCOMPARE(box->currentIndex(), 0);
        QCOMPARE(box->currentText(), entries[0]);
        QCOMPARE(index.count(), 1);
        QCOMPARE(text.count(), 1);
        QCOMPARE(text.first().first().toString(), entries[0]);
        if (editable) QCOMPARE(box->lineEdit()->text(), box->currentText());
        // Clearing returns the box to the empty state checked at the start.
        box->clear();
        QCOMPARE(box->currentIndex(), -1);
    }

    void editableTextChangesAreReportedOnce()
    {
        EditableComboBox box;
        box.addItems({QStringLiteral("J2401"), QStringLiteral("Z260101")});
        QSignalSpy spy(&box, &QComboBox::currentTextChanged);

        // The line edit already holds the first entry, "J2401", so one appended ASCII key gives
        // "J2401x" and exactly one emission.
        QTest::keyClicks(box.lineEdit(), QStringLiteral("x"));  // typed
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.takeFirst().first().toString(), QStringLiteral("J2401x"));

        // Picking entry 1 replaces the typed text with that entry's text, again as a single
        // emission.
        box.setCurrentIndex(1);  // picked
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.takeFirst().first().toString(), QStringLiteral("Z260101"));

        // Each setter changes the text, so all three emit. The last one goes from "J2305" to
        // empty, which counts as a change.
        box.setText(QStringLiteral("Z2101"));  // set by code, three ways
        box.setCurrentText(QStringLiteral("J2305"));
        box.setEditText(QString());
        QCOMPARE(spy.count(), 3);
        QCOMPARE(spy.at(0).first().toString(), QStringLiteral("Z2101"));
        QCOMPARE(spy.at(1).first().toString(), QStringLiteral("J2305"));
        QCOMPARE(spy.at(2).first().toString(), QString());
        spy.clear();

        // The text is already empty after setEditText, so setting it empty again emits nothing.
        box.setText(QString());  // no change, no signal
        QCOMPARE(spy.count(), 0);
        QCOMPARE(box.count(), 2);  // typing never adds entries
    }

    void typedTextStaysAsTyped_data()
    {
        QTest::addColumn<QString>("typed");
        // These rows are the cases where completion could fill in or re-case text: a prefix of an
        // entry, a prefix of a non-ASCII entry, text that matches nothing, an entry in another
        // case, and an exact entry.
        QTest::newRow("prefix of an entry") << QStringLiteral("Z2601");
        QTest::newRow("prefix of a Chinese entry") << QStringLiteral("纪律");
        QTest::newRow("new text") << QStringLiteral("Z2999");
        QTest::newRow("entry in other case") << QStringLiteral("z260101");
        QTest::newRow("entry itself") << QStringLiteral("Z260101");
    }

    void typedTextStaysAsTyped()
    {
        // Typing never fills in or re-cases an entry, and each keystroke is one text change: pages book what the
        // user typed and follow the text step by step.
        QFETCH(QString, typed);
        QWidget host;
        // The box must sit in an exposed window before it can take focus, and completion only acts
        // in a focused field. A hidden box would pass this test without testing anything.
        auto* box = new EditableComboBox(&host);
        box->addItems({QStringLiteral("J2401"), QStringLiteral("Z260101"), QStringLiteral("纪律扣分")});
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        box->setFocus();
        QTRY_VERIFY(box->lineEdit()->hasFocus());  // Qt completes only in a focused field
        // The field is emptied before the spy starts, so the spy sees only the keystrokes and not
        // the first entry being cleared.
        box->setText(QString());
        QSignalSpy spy(box, &QComboBox::currentTextChanged);

        // type_text is used because one row is not ASCII, which QTest::keyClicks cannot send.
        type_text(box->lineEdit(), typed);
        // Return and the loss of focus are where an inserted entry or an accepted completion would
        // show up. The final count and text checks cover both.
        QTest::keyClick(box->lineEdit(), Qt::Key_Return);  // ends the editing
        box->clearFocus();

        QStringList expected;
        // The expected emissions are the prefixes of the typed text. For "Z2999" that is "Z",
        // "Z2", "Z29", "Z299", "Z2999"; Return and clearFocus must add nothing after them.
        for (qsizetype n = 1; n <= typed.size(); ++n) expected << typed.left(n);
        QStringList emitted;
        // std::as_const keeps the range loop from detaching the spy's list.
        for (const QList<QVariant>& args : std::as_const(spy)) emitted << args.first().toString();
        QCOMPARE(emitted, expected);
        QCOMPARE(box->text(), typed);
        QCOMPARE(box->lineEdit()->text(), typed);
        // An empty selection shows that no completed tail was inserted and selected after the
        // cursor.
        QCOMPARE(box->lineEdit()->selectedText(), QString());  // nothing completed behind the cursor
        QCOMPARE(box->count(), 3);
    }

    void placeholderOfEditableList()
    {
        EditableComboBox box;
        box.setPlaceholderText(QStringLiteral("可选择或输入临时项目，如征文加分"));
        QCOMPARE(box.lineEdit()->placeholderText(), QStringLiteral("可选择或输入临时项目，如征文加分"));
        QCOMPARE(box.placeholderText(), QStringLiteral("可选择或输入临时项目，如征文加分"));
        // A placeholder must not stop the first entry from becoming current.
        box.addItems({QStringLiteral("卫生"), QStringLiteral("纪律")});
        // Entries added after the placeholder still make index 0 current.
        QCOMPARE(box.currentIndex(), 0);
        QCOMPARE(box.text(), QStringLiteral("卫生"));
    }

    // A stored label of 151 characters neither widens the list nor the row it sits in: the list shows it cut with
    // "…", whole (escaped) in the tooltip, and its open list is as wide as the screen allows.
    void longEntriesDoNotWidenTheList_data()
    {
        QTest::addColumn<bool>("editable");
        QTest::newRow("plain") << false;
        QTest::newRow("editable") << true;
    }

    void longEntriesDoNotWidenTheList()
    {
        QFETCH(bool, editable);
        // The text holds tag-like markup and is padded with 137 copies of one character, for 151
        // in total. The tooltip check reads the markup back escaped.
        const QString longest = QStringLiteral("第3周 <b>宿舍</b> ") + QString(137, QChar(0x68C0));
        QCOMPARE(longest.size(), 151);
        // Builds a label, a box and a button in one row on the host; the host owns all three.
        const auto make = [editable](QWidget* host, const QStringList& entries) {
            auto* row = new QHBoxLayout(host);
            row->addWidget(new QLabel(QStringLiteral("查看"), host));
            ComboBox* box = editable ? new EditableComboBox(host) : new ComboBox(host);
            box->addItems(entries);
            row->addWidget(box);
            row->addWidget(new PushButton(QStringLiteral("刷新"), host));
            return box;
        };
        // shortHost is never shown. Its box only supplies baseline size hints without the long
        // entry.
        QWidget shortHost;
        ComboBox* shortBox = make(&shortHost, {QStringLiteral("全部周次"), QStringLiteral("第1周")});
        QWidget host;
        ComboBox* box = make(&host, {QStringLiteral("全部周次"), QStringLiteral("第1周"), longest});
        host.resize(640, 80);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));

        // At most room for 16 characters asked, 6 needed; a short list is as wide as before.
        const int glyph = box->fontMetrics().horizontalAdvance(QChar(0x4E2D));
        QVERIFY2(box->sizeHint().width() <= shortBox->sizeHint().width() + 16 * glyph,
                 qPrintable(QString::number(box->sizeHint().width())));
        QVERIFY(box->minimumSizeHint().width() <= shortBox->minimumSizeHint().width() + 6 * glyph);
        // The row's minimum must fit the 640 pixels the host was resized to, so the long entry
        // cannot force the window wider.
        QVERIFY2(host.layout()->minimumSize().width() <= 640,
                 qPrintable(QString::number(host.layout()->minimumSize().width())));

        // isTextCut follows the current entry: false for a short one, true for the long one.
        // currentText still returns the full string, so cutting only affects display.
        box->setCurrentIndex(1);
        QVERIFY(!box->isTextCut());
        box->setCurrentIndex(2);
        QVERIFY(box->isTextCut());
        QCOMPARE(box->currentText(), longest);

        // The tooltip over the field: the whole text, its markup shown as text.
        QToolTip::hideText();
        // In the editable box the line edit covers the field and receives hover events, so the
        // help event goes to it.
        QWidget* under = editable ? static_cast<QWidget*>(box->lineEdit()) : box;
        const QPoint at = under->rect().center();
        // sendEvent delivers the synthetic help event synchronously, so the tooltip is already up,
        // or not, when it is read on the next lines.
        QHelpEvent help(QEvent::ToolTip, at, under->mapToGlobal(at));
        QCoreApplication::sendEvent(under, &help);
        const QString tip = QToolTip::isVisible() ? QToolTip::text() : QString();
        QToolTip::hideText();
        // The angle brackets appear as &lt; and &gt;, so the tooltip shows the markup as literal
        // text and not as bold.
        QVERIFY2(tip.contains(QStringLiteral("第3周 &lt;b&gt;宿舍&lt;/b&gt; 检")), qPrintable(tip));
        QVERIFY(tip.contains(QString(137, QChar(0x68C0))));

        if (!editable) {
            // The field shows the text cut with "…": it looks as the cut text itself would.
            ComboBox cut(&host);
            cut.setGeometry(box->geometry());
            // Focus is cleared before grabbing so a focus frame cannot make the two images differ.
            box->clearFocus();
            const QImage whole = box->grab().toImage();
            QStyleOptionComboBox option;
            option.initFrom(box);
            const QRect room =
                box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
            cut.addItem(box->fontMetrics().elidedText(longest, Qt::ElideRight, room.width() - 2));
            cut.show();
            // U+2026 is the ellipsis, confirming that elidedText really cut the copy.
            QVERIFY(cut.currentText().endsWith(QChar(0x2026)));
            QCOMPARE(cut.grab().toImage(), whole);
        }

        // The open list is wider than the field, within the screen.
        box->showPopup();
        // The popup container is the view's top-level window, which is what gets sized and placed.
        QWidget* popup = box->view()->window();
        QTRY_VERIFY(popup->isVisible());
        const QRect screen = box->screen()->availableGeometry();
        // The open list must be more than 8 character advances wider than the field, yet lie
        // wholly inside the screen's available area.
        QVERIFY2(popup->width() > box->width() + 8 * glyph, qPrintable(QString::number(popup->width())));
        QVERIFY(screen.contains(popup->geometry()));
        // An entry wider than the screen shows whole in its tooltip there.
        QAbstractItemView* list = box->view();
        const QModelIndex entry = list->model()->index(2, 0);
        // A point in the middle of the viewport, at the vertical centre of the long entry's row.
        const QPoint row(list->viewport()->width() / 2, list->visualRect(entry).center().y());
        QHelpEvent overRow(QEvent::ToolTip, row, list->viewport()->mapToGlobal(row));
        QCoreApplication::sendEvent(list->viewport(), &overRow);
        const QString rowTip = QToolTip::isVisible() ? QToolTip::text() : QString();
        QToolTip::hideText();
        QVERIFY2(rowTip.contains(QString(137, QChar(0x68C0))), qPrintable(rowTip));
        // The popup is closed before the box goes out of scope.
        box->hidePopup();
    }

    void labelsAreSizedBeforeTheyAreShown_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("pixelSize");
        QTest::addColumn<bool>("strong");
        QTest::addRow("title") << 0 << 28 << true;
        QTest::addRow("subtitle") << 1 << 20 << true;
        QTest::addRow("body") << 2 << 14 << false;
        QTest::addRow("strong body") << 3 << 14 << true;
        // Kinds 0 to 4 map to the switch below; strong means the weight is DemiBold or heavier.
        QTest::addRow("caption") << 4 << 12 << false;
    }

    void labelsAreSizedBeforeTheyAreShown()
    {
        // Lists size their rows by a row widget's size hint taken before it is shown.
        QFETCH(int, kind);
        QFETCH(int, pixelSize);
        QFETCH(bool, strong);
        const QString text = QStringLiteral("整理班主任驻班签到表");
        QLabel* label = nullptr;
        switch (kind) {
            case 0:
                label = new TitleLabel(text);
                break;
            case 1:
                label = new SubtitleLabel(text);
                break;
            case 2:
                label = new BodyLabel(text);
                break;
            case 3:
                label = new StrongBodyLabel(text);
                break;
            default:
                label = new CaptionLabel(text);
                break;
        }
        QWidget host;
        // Created without a parent and reparented so the host deletes it. Font checks run before
        // the first show.
        label->setParent(&host);
        QCOMPARE(label->font().pixelSize(), pixelSize);
        QCOMPARE(label->font().weight() >= QFont::DemiBold, strong);
        // A list reads the size hint before show. If font or size were settled only on polish or
        // show, the hint would change here and rows would be sized wrong.
        const QSize before = label->sizeHint();
        host.show();
        QCOMPARE(label->sizeHint(), before);
    }

    void listRowWidgetsGetTheWholeRow()
    {
        ListWidget list;
        list.resize(300, 200);
        auto* item = new QListWidgetItem(&list);
        auto* row = new QWidget();
        auto* box = new QVBoxLayout(row);
        box->setContentsMargins(8, 7, 8, 7);
        box->addWidget(new StrongBodyLabel(QStringLiteral("提交周汇总 Excel")));
        box->addWidget(new CaptionLabel(QStringLiteral("截止 2026-09-12")));
        // The item's size comes from the row widget's hint before anything is shown, the way list
        // pages do it.
        item->setSizeHint(row->sizeHint());
        list.setItemWidget(item, row);
        list.show();
        // Item widgets are positioned by a deferred layout, hence QTRY. The row must fill the
        // item's rect exactly and keep its hinted height.
        QTRY_COMPARE(row->geometry(), list.visualItemRect(item));
        QCOMPARE(row->height(), row->sizeHint().height());
    }

    void tableItemBackgroundsShow_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("swatch");
        QTest::newRow("light, pale") << false << QStringLiteral("#D9EAF7");
        QTest::newRow("dark, pale") << true << QStringLiteral("#D9EAF7");
        // The pale swatch is tried in both themes, the deep one in dark, where default text
        // colours differ most from the fill.
        QTest::newRow("dark, deep") << true << QStringLiteral("#1F3A93");
    }

    void tableItemBackgroundsShow()
    {
        // A colour column shows its colours in both themes, and its text stays readable on them.
        QFETCH(bool, dark);
        QFETCH(QString, swatch);
        // The theme is set before the table exists, so it is styled for that theme from the start.
        setTheme(dark ? Theme::DARK : Theme::LIGHT);
        TableWidget table(1, 2);
        table.resize(420, 160);
        table.setItem(0, 0, new QTableWidgetItem(QStringLiteral("Z2101")));
        auto* coloured = new QTableWidgetItem(QStringLiteral("D9EAF7"));
        coloured->setBackground(QColor(swatch));
        table.setItem(0, 1, coloured);
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        const QImage shot = table.viewport()->grab().toImage();
        // Light is restored right after the grab and before any check, so a failing check cannot
        // leave later tests in the dark theme.
        setTheme(Theme::LIGHT);

        const QRect cell = table.visualItemRect(coloured);
        const QRect plain = table.visualItemRect(table.item(0, 0));
        // Both sample points sit 3 pixels in from the cell edge, clear of the grid line and of
        // left-aligned text.
        QCOMPARE(shot.pixelColor(cell.right() - 3, cell.center().y()), QColor(swatch));
        QCOMPARE(shot.pixelColor(cell.left() + 3, cell.top() + 3), QColor(swatch));
        QVERIFY(shot.pixelColor(plain.right() - 3, plain.center().y()) != QColor(swatch));

        // The strongest ink within the cell's text differs clearly from the colour beneath it.
        const auto lightness = [](const QColor& c) {
            // Rec. 709 luma weights, applied to the encoded channels without linearising. #D9EAF7
            // gives about 0.907, so the ink must fall below about 0.407; #1F3A93 gives about
            // 0.230, so it must rise above about 0.730.
            return 0.2126 * c.redF() + 0.7152 * c.greenF() + 0.0722 * c.blueF();
        };
        const double under = lightness(QColor(swatch));
        double contrast = 0;
        // Scans rows inset 2 pixels from the top and bottom, over the first 80 pixels from the
        // cell's left where its text sits, and keeps the largest difference from the fill.
        for (int y = cell.top() + 2; y < cell.bottom() - 2; ++y)
            for (int x = cell.left(); x < cell.left() + 80; ++x)
                contrast = std::max(contrast, std::abs(lightness(shot.pixelColor(x, y)) - under));
        QVERIFY2(contrast > 0.5, qPrintable(QString::number(contrast)));
    }

    void trayNoticeTextReadsInBothThemes_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    void trayNoticeTextReadsInBothThemes()
    {
        QFETCH(bool, dark);
        setTheme(dark ? Theme::DARK : Theme::LIGHT);
        QBalloonTip tip;
        tip.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tip));
        const QColor text = tip.label->palette().color(QPalette::WindowText);
        // The theme is reset before the check for the same reason as in the table test. The colour
        // was already read while the chosen theme applied.
        setTheme(Theme::LIGHT);
        // The label must keep dark text (lightness under 0.3) on its pale window in both themes.
        QVERIFY2(text.lightnessF() < 0.3, qPrintable(text.name()));
    }

    void themeSwitchReappliesRegisteredSheets()
    {
        const QString light = QStringLiteral("QScrollArea {border: none; background: #f5f5f5;}");
        const QString dark = QStringLiteral("QScrollArea {border: none; background: #202020;}");
        ScrollArea page;
        auto* content = new QWidget();
        content->setObjectName(QStringLiteral("pageContent"));
        page.setWidget(content);
        const QString contentLight = QStringLiteral("QWidget#pageContent {background: #f5f5f5;}");
        const QString contentDark = QStringLiteral("QWidget#pageContent {background: #202020;}");
        // Registers a light and a dark sheet per widget. addStyleSheet applies the current theme's
        // one at once, which the next two comparisons show.
        setCustomStyleSheet(&page, light, dark);
        setCustomStyleSheet(content, contentLight, contentDark);
        addStyleSheet(&page, CustomStyleSheet(&page));
        addStyleSheet(content, CustomStyleSheet(content));
        QCOMPARE(page.styleSheet(), light);
        QCOMPARE(content->styleSheet(), contentLight);
        {
            // A registered widget that is gone by the next switch is simply dropped.
            QWidget gone;
            // This widget is destroyed at the end of the block while still registered, and the
            // next setTheme must skip it without touching it.
            setCustomStyleSheet(&gone, light, dark);
            addStyleSheet(&gone, CustomStyleSheet(&gone));
        }

        QSignalSpy changed(themeNotifier(), &ThemeNotifier::themeChanged);
        // The QPointer becomes null if the content widget is deleted, so comparing it afterwards
        // shows the same widget survived the switch.
        QPointer<QWidget> same = content;
        setTheme(Theme::DARK);
        QVERIFY(isDarkTheme());
        QCOMPARE(changed.count(), 1);
        QCOMPARE(page.styleSheet(), dark);
        QCOMPARE(content->styleSheet(), contentDark);
        QCOMPARE(page.widget(), same.data());  // nothing rebuilt

        // Setting the current theme again emits no signal.
        setTheme(Theme::DARK);  // no change, no signal
        QCOMPARE(changed.count(), 1);
        setTheme(Theme::LIGHT);
        QCOMPARE(changed.count(), 2);
        QCOMPARE(page.styleSheet(), light);
        QCOMPARE(content->styleSheet(), contentLight);
        // Applying the light sheet leaves the registered dark text in place for the next switch.
        QCOMPARE(CustomStyleSheet(&page).content(Theme::DARK), dark);
    }

    void themeColor()
    {
        QSignalSpy spy(themeNotifier(), &ThemeNotifier::themeColorChanged);
        // Given as a hex string, the colour becomes both the theme colour and the palette's
        // accent.
        setThemeColor(QStringLiteral("#2563eb"));
        QCOMPARE(fluent::themeColor(), QColor(0x25, 0x63, 0xeb));
        QCOMPARE(colors().accent, QColor(0x25, 0x63, 0xeb));
        setThemeColor(QStringLiteral("#2563eb"));
        // The first call may not emit if the colour was already set, so only "at most one" is
        // certain across both calls.
        QVERIFY(spy.count() <= 1);
        setThemeColor(QStringLiteral("not a colour"));  // ignored
        // An unparsable name leaves the previous colour unchanged.
        QCOMPARE(fluent::themeColor(), QColor(0x25, 0x63, 0xeb));
    }

    void everyIconHasItsGlyph()
    {
        // Every value from 0 to FLUENT_ICON_COUNT - 1 is cast to an icon. A failure prints the
        // file name it looked for.
        for (int i = 0; i < FLUENT_ICON_COUNT; ++i) {
            const auto name = FluentIcon(i);
            QVERIFY2(iconAvailable(name), qPrintable(iconFileName(name)));
            const QPixmap pm = icon(name).pixmap(QSize(16, 16), 2.0);
            // A 16x16 request at ratio 2 must yield 32x32 device pixels, not a scaled-up 16x16
            // image.
            QCOMPARE(pm.size(), QSize(32, 32));        // crisp at a device pixel ratio of 2
            QVERIFY(inkOf(icon(name)).alpha() > 200);  // something is drawn
        }
    }

    void iconsFollowTheTheme()
    {
        // The icon is fetched once before any theme change. Its colour is therefore decided each
        // time it is drawn, not when it is created.
        const QIcon add = icon(FluentIcon::ADD);
        setTheme(Theme::LIGHT);
        QVERIFY(inkOf(add).alpha() > 200);
        // On the 0 to 255 lightness scale the ink is dark in light theme and, after the switch,
        // light in dark theme.
        QVERIFY(inkOf(add).lightness() < 60);
        setTheme(Theme::DARK);  // the same icon object, drawn again
        QVERIFY(inkOf(add).lightness() > 200);
        setTheme(Theme::LIGHT);
        // A disabled-mode pixmap must still render.
        const QPixmap disabled = icon(FluentIcon::ADD).pixmap(QSize(20, 20), QIcon::Disabled);
        QVERIFY(!disabled.isNull());
    }

    void missingGlyphGivesEmptyIcon()
    {
        QTemporaryDir empty;
        // In an empty directory every glyph lookup fails. The icon and its pixmap come back null,
        // and a button built with that icon must still paint.
        setIconsDir(empty.path());
        QVERIFY(icon(FluentIcon::SAVE).isNull());
        QVERIFY(icon(FluentIcon::SAVE).pixmap(QSize(16, 16)).isNull());
        PrimaryPushButton button(FluentIcon::SAVE, QStringLiteral("保存这笔计分"));
        QVERIFY(button.icon().isNull());
        button.grab();  // draws without an icon
        // Restored while the temporary directory still exists, and before the next test needs real
        // glyphs.
        setIconsDir(QStringLiteral(TAMSEL_ASSETS_DIR "/icons"));
        QVERIFY(!icon(FluentIcon::SAVE).isNull());
    }

    void buttonsKeepTheirIcons()
    {
        PushButton plain(FluentIcon::FOLDER, QStringLiteral("选择档案库目录"));
        PrimaryPushButton primary(FluentIcon::EDIT, QStringLiteral("录入计分"));
        QCOMPARE(plain.text(), QStringLiteral("选择档案库目录"));
        QVERIFY(!plain.icon().isNull());
        QVERIFY(!primary.icon().isNull());
        // Text on the accent fill is white in light mode, and so is the primary button's icon.
        QVERIFY(inkOf(primary.icon()).lightness() > 240);
        // In light theme the plain button's icon keeps dark ink, unlike the primary one.
        QVERIFY(inkOf(plain.icon()).lightness() < 60);
    }
};

// QTEST_MAIN builds the application and runs the slots. The moc include is needed because Q_OBJECT
// classes are declared in this .cpp.
QTEST_MAIN(WidgetsTest)
#include "test_widgets.moc"
