/*
 * Paints the fluent containers and the progress bar. ScrollArea drops its frame and viewport fill
 * so the page behind shows through. CardWidget draws a rounded bordered card unless a style sheet
 * of its own is set, and reports a left-button release inside itself as clicked. ProgressBar draws
 * a hairline track with an accent bar sized by its value.
 */
#include "fluent/containers.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOption>

#include "fluent/theme.h"

namespace fluent {

ScrollArea::ScrollArea(QWidget* parent) : QScrollArea(parent)
{
    ensureStyle();
    setFrameShape(QFrame::NoFrame);
    viewport()->setAutoFillBackground(false);
}

CardWidget::CardWidget(QWidget* parent) : QFrame(parent)
{
    ensureStyle();
    // Lets a style sheet set on the card paint its background through PE_Widget.
    setAttribute(Qt::WA_StyledBackground);
}

void CardWidget::setBorderRadius(int radius)
{
    radius_ = radius;
    update();
}

void CardWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (!styleSheet().isEmpty()) {
        // A custom sheet on the card (a themed colour) replaces the standard look.
        QStyleOption opt;
        opt.initFrom(this);
        style()->drawPrimitive(QStyle::PE_Widget, &opt, &p, this);
        return;
    }
    const ThemeColors& pal = fluent::colors();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(pal.cardBorder, 1));
    p.setBrush(isDarkTheme() ? QColor(0x2b, 0x2b, 0x2b) : QColor(0xff, 0xff, 0xff));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius_, radius_);
}

void CardWidget::mouseReleaseEvent(QMouseEvent* event)
{
    QFrame::mouseReleaseEvent(event);
    // A release outside the card, after a press dragged off it, does not count as a click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
}

ProgressBar::ProgressBar(QWidget* parent) : QProgressBar(parent)
{
    ensureStyle();
    setTextVisible(false);
    setFixedHeight(4);
    setRange(0, 100);
    setValue(0);
}

void ProgressBar::paintEvent(QPaintEvent*)
{
    const ThemeColors& pal = fluent::colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    // A hairline track with the accent bar over it.
    QColor track = isDarkTheme() ? QColor(255, 255, 255, 140) : QColor(0, 0, 0, 110);
    p.setPen(Qt::NoPen);
    p.setBrush(track);
    const qreal mid = r.center().y();
    p.drawRoundedRect(QRectF(r.left(), mid - 0.5, r.width(), 1), 0.5, 0.5);
    const int span = maximum() - minimum();
    // An empty or inverted range shows only the track and avoids dividing by zero.
    if (span <= 0) return;
    // Example: range 0–100 and value 37 give share 0.37, a bar 37% of the width; values outside
    // the range are clamped to 0 or 1.
    const qreal share = qBound(0.0, qreal(value() - minimum()) / span, 1.0);
    if (share <= 0) return;
    // A disabled bar uses the disabled text colour instead of the accent.
    p.setBrush(isEnabled() ? pal.accent : pal.disabledText);
    p.drawRoundedRect(QRectF(r.left(), mid - 1.5, r.width() * share, 3), 1.5, 1.5);
}

}  // namespace fluent
