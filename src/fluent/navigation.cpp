/*
 * Draws the side panel's items and moves the panel between three forms: COMPACT (icons only, 48
 * px), EXPANDED (docked beside the pages) and MENU (an overlay over the pages). setMode is the
 * single place where the form changes. It re-compacts the items and either jumps currentWidth_ or
 * animates it. Each frame asks the window to relay itself out through geometryUpdateRequested.
 * wantExpanded_ records whether the user wants the panel open, so adjustToWindowWidth can dock,
 * undock or re-open the panel as the window crosses minimumExpandWidth_.
 */
#include "fluent/navigation.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "fluent/icon.h"
#include "fluent/theme.h"

namespace fluent {

namespace {
// Height of the drawn item. Each item widget is 4 px taller, leaving a 2 px gap above and below,
// since body() starts at y = 2.
constexpr int ITEM_HEIGHT = 36;
constexpr int ANIMATION_MS = 160;
}  // namespace

NavigationItem::NavigationItem(const QString& routeKey, const QIcon& icon, const QString& text,
                               NavigationItemPosition position, QWidget* parent)
    : QWidget(parent), route_(routeKey), icon_(icon), text_(text), position_(position)
{
    setFixedHeight(ITEM_HEIGHT + 4);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::ArrowCursor);
    setFocusPolicy(Qt::NoFocus);
}

void NavigationItem::setText(const QString& text)
{
    text_ = text;
    update();
}

void NavigationItem::setIcon(const QIcon& icon)
{
    icon_ = icon;
    update();
}

QSize NavigationItem::sizeHint() const
{
    return {NavigationInterface::COMPACT_WIDTH, ITEM_HEIGHT + 4};
}

void NavigationItem::setSelected(bool selected)
{
    if (selected == selected_) return;
    selected_ = selected;
    update();
}

void NavigationItem::setCompacted(bool compacted)
{
    if (compacted == compacted_) return;
    compacted_ = compacted;
    // Compact items draw no text, so the text moves to the tooltip. The tooltip is cleared again
    // on expanding.
    setToolTip(compacted ? text_ : QString());
    update();
}

void NavigationItem::enterEvent(QEnterEvent*)
{
    hovered_ = true;
    update();
}

void NavigationItem::leaveEvent(QEvent*)
{
    hovered_ = false;
    // Leaving cancels a press, so dragging off the item and releasing elsewhere clicks nothing.
    pressed_ = false;
    update();
}

QRectF NavigationItem::body() const
{
    return QRectF(4, 2, width() - 8, ITEM_HEIGHT);
}

void NavigationItem::mousePressEvent(QMouseEvent* event)
{
    // Only the drawn item is clickable, not the gaps around it.
    if (event->button() != Qt::LeftButton || !body().contains(event->position())) return;
    pressed_ = true;
    update();
}

void NavigationItem::mouseReleaseEvent(QMouseEvent* event)
{
    const bool wasPressed = pressed_;
    pressed_ = false;
    update();
    // A click needs a left press that began inside the body and a left release inside it too.
    if (wasPressed && event->button() == Qt::LeftButton && body().contains(event->position())) emit clicked();
}

void NavigationItem::paintEvent(QPaintEvent*)
{
    const ThemeColors& pal = fluent::colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF body = this->body();
    QColor fill = Qt::transparent;
    // Fill priority is pressed first, then selected and hovered (the selected tint made 5%
    // lighter), then selected, then hovered. Otherwise nothing is filled.
    if (pressed_)
        fill = pal.subtlePressed;
    else if (selected_ || hovered_)
        fill = selected_ && hovered_ ? pal.subtleSelected.lighter(105)
                                     : (selected_ ? pal.subtleSelected : pal.subtleHover);
    if (fill.alpha() > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(body, 5, 5);
    }
    if (selected_) {
        // The accent pill at the leading edge of the selected item.
        p.setPen(Qt::NoPen);
        p.setBrush(pal.accent);
        // The pill is 3×16 px, centred on the body. The body's centre is at y = 20, so the pill
        // spans y 12 to 28.
        p.drawRoundedRect(QRectF(body.left(), body.center().y() - 8, 3, 16), 1.5, 1.5);
    }
    // The icon spans x 16 to 32, centred in the 48 px compact width, and y 12 to 28, centred in
    // the body. It keeps that place in every form, so it stays still while the panel expands.
    const QRect iconRect(16, 2 + (ITEM_HEIGHT - 16) / 2, 16, 16);
    icon_.paint(&p, iconRect, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
    // Text starts at x 44 with 12 px kept clear at the right and is elided to fit; at width 200 it
    // gets 144 px. Below 57 px, as early in an expand animation, no text is drawn.
    if (!compacted_ && !text_.isEmpty() && width() > 56) {
        p.setPen(isEnabled() ? pal.text : pal.disabledText);
        QFont f = font();
        f.setPixelSize(14);
        p.setFont(f);
        const QRect textRect(44, 2, width() - 44 - 12, ITEM_HEIGHT);
        p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetrics(f).elidedText(text_, Qt::ElideRight, textRect.width()));
    }
}

NavigationInterface::NavigationInterface(QWidget* parent) : QWidget(parent)
{
    ensureStyle();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 6);
    layout->setSpacing(0);
    // The menu button is not in topItems_ or bottomItems_, so selection, lookups and setMode never
    // reach it. It is compacted once at the end of the constructor, so it never draws text.
    menuButton_ = new NavigationItem(QString(), icon(FluentIcon::MENU), QString(), NavigationItemPosition::TOP, this);
    menuButton_->setToolTip(QStringLiteral("打开导航"));
    // The button is the square around its glyph: a click beside it, on the empty panel, toggles nothing.
    menuButton_->setFixedWidth(COMPACT_WIDTH);
    connect(menuButton_, &NavigationItem::clicked, this, &NavigationInterface::toggle);
    layout->addWidget(menuButton_, 0, Qt::AlignLeft);
    topLayout_ = new QVBoxLayout();
    topLayout_->setSpacing(0);
    bottomLayout_ = new QVBoxLayout();
    bottomLayout_->setSpacing(0);
    layout->addLayout(topLayout_);
    layout->addStretch(1);
    layout->addLayout(bottomLayout_);

    animation_ = new QVariantAnimation(this);
    animation_->setDuration(ANIMATION_MS);
    animation_->setEasingCurve(QEasingCurve::OutCubic);
    // Each frame stores the width and asks the window to lay itself out, so the page beside the
    // panel follows the motion.
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        currentWidth_ = v.toInt();
        emit geometryUpdateRequested();
    });
    // The overlay's colours are read at paint time, so a theme change needs only a repaint.
    connect(themeNotifier(), &ThemeNotifier::themeChanged, this, [this] { update(); });
    menuButton_->setCompacted(true);
}

void NavigationInterface::setExpandWidth(int width)
{
    // The width is never narrower than the compact width. It applies at once when the panel is
    // open; otherwise it waits for the next expand.
    expandWidth_ = qMax(COMPACT_WIDTH, width);
    if (mode_ != NavigationDisplayMode::COMPACT) {
        currentWidth_ = expandWidth_;
        emit geometryUpdateRequested();
    }
}

void NavigationInterface::setMinimumExpandWidth(int width)
{
    minimumExpandWidth_ = width;
    if (parentWidget()) adjustToWindowWidth(parentWidget()->width());
}

NavigationItem* NavigationInterface::addItem(const QString& routeKey, const QIcon& icon, const QString& text,
                                             std::function<void()> onClick, NavigationItemPosition position)
{
    auto* item = new NavigationItem(routeKey, icon, text, position, this);
    item->setCompacted(mode_ == NavigationDisplayMode::COMPACT);
    // A click selects the item, runs the caller's callback, then closes an overlay. A docked panel
    // stays open.
    connect(item, &NavigationItem::clicked, this, [this, routeKey, onClick = std::move(onClick)] {
        setCurrentItem(routeKey);
        if (onClick) onClick();
        if (mode_ == NavigationDisplayMode::MENU) collapse();
    });
    // BOTTOM items go to the bottom section; TOP and SCROLL items both go to the top.
    if (position == NavigationItemPosition::BOTTOM) {
        bottomLayout_->addWidget(item);
        bottomItems_.append(item);
    } else {
        topLayout_->addWidget(item);
        topItems_.append(item);
    }
    return item;
}

void NavigationInterface::removeItem(const QString& routeKey)
{
    // Only the first item with the key is removed, and its deletion is deferred. Qt takes a
    // deleted widget out of its layout.
    NavigationItem* found = item(routeKey);
    if (!found) return;
    topItems_.removeAll(found);
    bottomItems_.removeAll(found);
    found->deleteLater();
}

QList<NavigationItem*> NavigationInterface::items() const
{
    return topItems_ + bottomItems_;
}

NavigationItem* NavigationInterface::item(const QString& routeKey) const
{
    // With duplicate keys, the first item in display order wins.
    for (NavigationItem* i : topItems_ + bottomItems_)
        if (i->routeKey() == routeKey) return i;
    return nullptr;
}

void NavigationInterface::setCurrentItem(const QString& routeKey)
{
    // Every item with the key is selected and all others are cleared. An unknown key leaves no
    // item selected.
    for (NavigationItem* i : topItems_ + bottomItems_) i->setSelected(i->routeKey() == routeKey);
}

QString NavigationInterface::currentRoute() const
{
    for (NavigationItem* i : topItems_ + bottomItems_)
        if (i->isSelected()) return i->routeKey();
    return {};
}

int NavigationInterface::targetWidth() const
{
    return mode_ == NavigationDisplayMode::COMPACT ? COMPACT_WIDTH : expandWidth_;
}

int NavigationInterface::reservedWidth() const
{
    // The overlay reserves only the compact strip, so the page keeps its place while the panel
    // spans over it. In the other forms the page follows the animated width.
    if (mode_ == NavigationDisplayMode::MENU) return COMPACT_WIDTH;
    return currentWidth_;
}

void NavigationInterface::setMode(NavigationDisplayMode mode, bool useAni)
{
    if (mode == mode_) return;
    const NavigationDisplayMode old = mode_;
    mode_ = mode;
    const bool compact = mode == NavigationDisplayMode::COMPACT;
    for (NavigationItem* i : topItems_ + bottomItems_) i->setCompacted(compact);
    menuButton_->setToolTip(compact ? QStringLiteral("打开导航") : QStringLiteral("关闭导航"));
    // The animation is stopped first and restarted from currentWidth_, so a reversal mid-animation
    // continues from where the panel is instead of jumping.
    animation_->stop();
    const int target = targetWidth();
    // Switching between the docked and the overlay form at the same width needs no motion.
    const bool sameWidth = (old != NavigationDisplayMode::COMPACT) && !compact;
    // A hidden panel never animates, so its width is exact before it is shown.
    if (useAni && !sameWidth && isVisible()) {
        animation_->setStartValue(currentWidth_);
        animation_->setEndValue(target);
        animation_->start();
    } else {
        currentWidth_ = target;
    }
    // The overlay must be above its sibling page widgets to paint over them.
    if (mode == NavigationDisplayMode::MENU) raise();
    update();
    emit displayModeChanged(mode);
    emit geometryUpdateRequested();
}

void NavigationInterface::expand(bool useAni)
{
    wantExpanded_ = true;
    // Without a parent the width counts as wide enough, so the panel docks. With the default
    // threshold of 1008, a 900 px window opens the overlay and a 1200 px window docks the panel.
    const int windowWidth = parentWidget() ? parentWidget()->width() : minimumExpandWidth_;
    setMode(windowWidth >= minimumExpandWidth_ ? NavigationDisplayMode::EXPANDED : NavigationDisplayMode::MENU, useAni);
}

void NavigationInterface::collapse(bool useAni)
{
    // Closing the overlay keeps the wish to be docked open once the window is wide again.
    if (mode_ != NavigationDisplayMode::MENU) wantExpanded_ = false;
    setMode(NavigationDisplayMode::COMPACT, useAni);
}

void NavigationInterface::toggle()
{
    // Closing by the button clears the wish in both open forms, unlike collapse() from the
    // overlay.
    if (isExpanded()) {
        wantExpanded_ = false;
        setMode(NavigationDisplayMode::COMPACT, true);
    } else {
        expand(true);
    }
}

void NavigationInterface::adjustToWindowWidth(int windowWidth)
{
    windowWidth_ = windowWidth;
    // Narrowing only undocks an EXPANDED panel, without animation and keeping wantExpanded_; an
    // open overlay stays open. Widening docks an open overlay or re-opens a panel that still wants
    // to be open. For example, a panel expanded at 1100 px turns compact at 900 and docks again at
    // 1010.
    if (windowWidth < minimumExpandWidth_) {
        if (mode_ == NavigationDisplayMode::EXPANDED) setMode(NavigationDisplayMode::COMPACT, false);
    } else if (mode_ == NavigationDisplayMode::MENU || (mode_ == NavigationDisplayMode::COMPACT && wantExpanded_)) {
        setMode(NavigationDisplayMode::EXPANDED, false);
    }
}

void NavigationInterface::paintEvent(QPaintEvent*)
{
    if (mode_ != NavigationDisplayMode::MENU) return;
    // As an overlay the panel needs its own surface over the page.
    const bool dark = isDarkTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(dark ? QColor(0x3a, 0x3a, 0x3a) : QColor(0xe0, 0xe0, 0xe0));
    p.setBrush(dark ? QColor(0x2c, 0x2c, 0x2c) : QColor(0xf9, 0xf9, 0xf9));
    // The rectangle starts 8.5 px left of the widget, so its left corners fall outside and only
    // the right side is drawn rounded.
    p.drawRoundedRect(QRectF(rect()).adjusted(-8.5, 0.5, -0.5, -0.5), 8, 8);
}

}  // namespace fluent
