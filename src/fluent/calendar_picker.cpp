/*
 * Implements the date button and its calendar pop-up. The button keeps date_ and format_ and
 * rebuilds its text after either changes. A click opens a new CalendarPopup below the button, or
 * above it near the screen bottom. Clicking or activating a day stores it through setDate and
 * closes the pop-up, which deletes itself, so the QPointer popup_ then reads null.
 */
#include "fluent/calendar_picker.h"

#include <QCalendarWidget>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QTextCharFormat>
#include <QToolButton>
#include <QVBoxLayout>

#include "fluent/theme.h"

namespace fluent {

// The pop-up frame; named so that the shared sheet can style the calendar inside it.
class CalendarPopup final : public QFrame {
    Q_OBJECT
public:
    explicit CalendarPopup(QWidget* parent)
        : QFrame(parent, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint)
    {
        // Deleted on close, so each opening builds a new pop-up.
        setAttribute(Qt::WA_DeleteOnClose);
        setAttribute(Qt::WA_TranslucentBackground);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(8, 8, 8, 8);
        calendar = new QCalendarWidget(this);
        calendar->setLocale(QLocale(QLocale::Chinese, QLocale::China));
        calendar->setFirstDayOfWeek(Qt::Monday);
        calendar->setGridVisible(false);
        calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
        calendar->setHorizontalHeaderFormat(QCalendarWidget::SingleLetterDayNames);
        const ThemeColors& pal = fluent::colors();
        // Weekends look like other days; the header row sits on the pop-up's own colour.
        const QColor surface = isDarkTheme() ? QColor(0x2c, 0x2c, 0x2c) : QColor(0xf9, 0xf9, 0xf9);
        QTextCharFormat day;
        day.setForeground(pal.text);
        for (int d = Qt::Monday; d <= Qt::Sunday; ++d) calendar->setWeekdayTextFormat(Qt::DayOfWeek(d), day);
        QTextCharFormat header;
        header.setForeground(pal.secondaryText);
        header.setBackground(surface);
        calendar->setHeaderTextFormat(header);
        // The month arrows are found by Qt's internal object names; when one is not found, its
        // default arrow stays.
        if (auto* prev = calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_prevmonth")))
            prev->setIcon(fluent::icon(FluentIcon::CHEVRON_LEFT));
        if (auto* next = calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_nextmonth")))
            next->setIcon(fluent::icon(FluentIcon::CHEVRON_RIGHT));
        layout->addWidget(calendar);
        resize(316, 300);
    }

    QCalendarWidget* calendar = nullptr;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool dark = isDarkTheme();
        p.setPen(dark ? QColor(0x3c, 0x3c, 0x3c) : QColor(0xdc, 0xdc, 0xdc));
        p.setBrush(dark ? QColor(0x2c, 0x2c, 0x2c) : QColor(0xf9, 0xf9, 0xf9));
        // The half-pixel inset puts the 1-pixel border on whole pixels instead of blurring it
        // across two.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
};

FastCalendarPicker::FastCalendarPicker(QWidget* parent) : PushButton(parent)
{
    QPushButton::setIcon(fluent::icon(FluentIcon::CALENDAR));
    connect(this, &QPushButton::clicked, this, &FastCalendarPicker::showPopup);
    updateText();
}

void FastCalendarPicker::setDate(const QDate& date)
{
    // An unchanged value returns before the text update and the signal, so dateChanged fires only
    // on real changes.
    const QDate next = date.isValid() ? date : QDate();
    if (next == date_) return;
    date_ = next;
    updateText();
    emit dateChanged(date_);
}

void FastCalendarPicker::setDateFormat(const QString& format)
{
    format_ = format;
    updateText();
}

void FastCalendarPicker::setDateFormat(Qt::DateFormat format)
{
    // Only Qt::ISODate maps to a fixed pattern; every other value uses the default locale's short
    // format.
    format_ = format == Qt::ISODate ? QStringLiteral("yyyy-MM-dd") : QLocale().dateFormat(QLocale::ShortFormat);
    updateText();
}

void FastCalendarPicker::updateText()
{
    setText(date_.isValid() ? date_.toString(format_) : QStringLiteral("选择日期"));
}

void FastCalendarPicker::showPopup()
{
    // Returns while a pop-up is still showing, so this path never opens a second one.
    if (popup_ && popup_->isVisible()) return;
    auto* popup = new CalendarPopup(this);
    popup->calendar->setSelectedDate(date_.isValid() ? date_ : QDate::currentDate());
    // The pop-up is the context object, so these connections end when it is deleted.
    connect(popup->calendar, &QCalendarWidget::clicked, popup, [this, popup](const QDate& d) {
        setDate(d);
        popup->close();
    });
    connect(popup->calendar, &QCalendarWidget::activated, popup, [this, popup](const QDate& d) {
        setDate(d);
        popup->close();
    });
    QPoint pos = mapToGlobal(QPoint(0, height() + 4));
    if (const QScreen* screen = this->screen()) {
        const QRect avail = screen->availableGeometry();
        // Example: the usable area ends at y=1079 and the button sits at global y=900 with height
        // 32, so the pop-up would start at 936; 936+300 overruns, so it moves above to
        // 900-300-4=596.
        if (pos.y() + popup->height() > avail.bottom()) pos.setY(mapToGlobal(QPoint(0, 0)).y() - popup->height() - 4);
        // The right edge stays on screen; qMax keeps the bounds ordered when the pop-up is wider
        // than the screen, which pins it to the left edge.
        pos.setX(qBound(avail.left(), pos.x(), qMax(avail.left(), avail.right() - popup->width())));
    }
    popup->move(pos);
    popup_ = popup;
    popup->show();
    // Focus goes to the calendar so arrow keys and Enter work at once; Enter emits activated.
    popup->calendar->setFocus();
}

}  // namespace fluent

#include "calendar_picker.moc"
