/*
 * Builds the frameless main window from a title bar, a side navigation panel and a frame holding
 * the page stack, all placed by hand in updateFrameLayout. An overlay above the frame paints the
 * page area's rounded top-left corner. Pages sit in the stack under their object name as route:
 * navigation items call switchTo, and the stack's currentChanged keeps the selected item in step.
 * Moving and resizing are handed to the window system: the title bar starts a system move on a
 * left press, and an event filter on the window handle finds the edge under the pointer to set the
 * cursor and start a system resize.
 */
#include "fluent/window.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWindow>

#include "fluent/label.h"
#include "fluent/theme.h"

namespace fluent {

namespace {
// Width in pixels of the band along each side that counts as an edge; in an 800-pixel-wide window,
// x from 795 to 799 is the right edge.
constexpr int EDGE = 5;
// Radius of the page area's rounded top-left corner; the arcs below use a 2*CORNER square, 16 by
// 16.
constexpr int CORNER = 8;

// Draws the rounded top-left corner and the hairline edge of the page area above the pages themselves.
class FrameOverlay final : public QWidget {
public:
    explicit FrameOverlay(QWidget* parent) : QWidget(parent)
    {
        // Clicks pass through to the pages beneath, so the overlay only paints.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Without a system background, only what paintEvent draws covers the pages.
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    // First hides the pages' square corner by filling the area outside the arc with the window
    // background, then strokes the edge on top. Coordinates sit at half pixels so that the 1-pixel
    // antialiased line falls on pixel centres.
    void paintEvent(QPaintEvent*) override
    {
        const ThemeColors& pal = fluent::colors();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath corner;
        corner.moveTo(0, 0);
        corner.lineTo(CORNER + 1, 0);
        corner.lineTo(CORNER + 1, 0.5);
        // The quarter arc runs from the circle's top point (8.5, 0.5) to its left point (0.5,
        // 8.5), closing the filled wedge that lies outside the rounded corner.
        corner.arcTo(QRectF(0.5, 0.5, 2 * CORNER, 2 * CORNER), 90, 90);
        corner.lineTo(0, CORNER + 1);
        corner.closeSubpath();
        p.fillPath(corner, pal.windowBackground);
        QPainterPath edge;
        edge.moveTo(0.5, height());
        edge.lineTo(0.5, CORNER + 0.5);
        // Runs the same arc in the other direction, so one stroke goes up the left side, round the
        // corner and along the top.
        edge.arcTo(QRectF(0.5, 0.5, 2 * CORNER, 2 * CORNER), 180, -90);
        edge.lineTo(width(), 0.5);
        p.setPen(QPen(pal.layerBorder, 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(edge);
    }
};
}  // namespace

// Minimise, maximise/restore and close, drawn as thin glyphs like the system's caption buttons.
class TitleBarButton final : public QAbstractButton {
public:
    enum Kind { MIN, MAX, CLOSE };
    TitleBarButton(Kind kind, QWidget* parent) : QAbstractButton(parent), kind_(kind)
    {
        // The title bar is 44 pixels high and these buttons are top-aligned, so they fill its top
        // 32 pixels.
        setFixedSize(46, 32);
        setAttribute(Qt::WA_Hover);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const ThemeColors& pal = fluent::colors();
        QPainter p(this);
        const bool hover = underMouse() || testAttribute(Qt::WA_UnderMouse);
        QColor glyph = pal.text;
        // The close button alone gets a fixed fill colour with a white glyph, a little transparent
        // (alpha 230) while pressed; the other buttons use the theme's subtle hover and pressed
        // colours.
        if (kind_ == CLOSE && (hover || isDown())) {
            p.fillRect(rect(), isDown() ? QColor(0xc4, 0x2b, 0x1c, 230) : QColor(0xc4, 0x2b, 0x1c));
            glyph = Qt::white;
        } else if (isDown()) {
            p.fillRect(rect(), pal.subtlePressed);
        } else if (hover) {
            p.fillRect(rect(), pal.subtleHover);
        }
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(glyph, 1.0);
        // A cosmetic pen stays 1 pixel wide under any painter transform.
        pen.setCosmetic(true);
        p.setPen(pen);
        const QPointF c = QRectF(rect()).center();
        switch (kind_) {
            case MIN:
                p.drawLine(QPointF(c.x() - 5, c.y() + 0.5), QPointF(c.x() + 5, c.y() + 0.5));
                break;
            case MAX:
                // The glyph follows the window state; FluentWindow::changeEvent repaints this
                // button when that state changes. A maximised window shows two offset squares, a
                // normal one shows a single square.
                if (window()->isMaximized()) {
                    p.drawRoundedRect(QRectF(c.x() - 5, c.y() - 3, 8, 8), 1, 1);
                    QPainterPath back;
                    back.moveTo(c.x() - 3, c.y() - 3);
                    back.lineTo(c.x() - 3, c.y() - 5);
                    back.lineTo(c.x() + 5, c.y() - 5);
                    back.lineTo(c.x() + 5, c.y() + 3);
                    back.lineTo(c.x() + 3, c.y() + 3);
                    p.drawPath(back);
                } else {
                    p.drawRoundedRect(QRectF(c.x() - 5, c.y() - 5, 10, 10), 1, 1);
                }
                break;
            case CLOSE:
                p.drawLine(QPointF(c.x() - 5, c.y() - 5), QPointF(c.x() + 5, c.y() + 5));
                p.drawLine(QPointF(c.x() + 5, c.y() - 5), QPointF(c.x() - 5, c.y() + 5));
                break;
        }
    }

private:
    Kind kind_;
};

TitleBar::TitleBar(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(HEIGHT);
    auto* layout = new QHBoxLayout(this);
    // A zero right margin and no spacing let the three buttons sit flush against the window's
    // right edge.
    layout->setContentsMargins(16, 0, 0, 0);
    layout->setSpacing(0);
    iconLabel_ = new QLabel(this);
    iconLabel_->setFixedSize(16, 16);
    titleLabel_ = new CaptionLabel(this);
    // Plain text, so a title holding markup characters shows them literally.
    titleLabel_->setTextFormat(Qt::PlainText);
    titleLabel_->setObjectName(QStringLiteral("windowTitleLabel"));
    minButton = new TitleBarButton(TitleBarButton::MIN, this);
    maxButton = new TitleBarButton(TitleBarButton::MAX, this);
    closeButton = new TitleBarButton(TitleBarButton::CLOSE, this);
    minButton->setToolTip(QStringLiteral("最小化"));
    maxButton->setToolTip(QStringLiteral("最大化"));
    closeButton->setToolTip(QStringLiteral("关闭"));
    layout->addWidget(iconLabel_, 0, Qt::AlignVCenter);
    layout->addSpacing(12);
    layout->addWidget(titleLabel_, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    layout->addWidget(minButton, 0, Qt::AlignTop);
    layout->addWidget(maxButton, 0, Qt::AlignTop);
    layout->addWidget(closeButton, 0, Qt::AlignTop);
    connect(minButton, &QAbstractButton::clicked, this, [this] { window()->showMinimized(); });
    connect(maxButton, &QAbstractButton::clicked, this, &TitleBar::toggleMaximized);
    connect(closeButton, &QAbstractButton::clicked, this, [this] { window()->close(); });
    // Hidden until setIcon receives a non-null icon.
    iconLabel_->hide();
}

void TitleBar::setTitle(const QString& title)
{
    titleLabel_->setText(title);
}

void TitleBar::setIcon(const QIcon& icon)
{
    iconLabel_->setVisible(!icon.isNull());
    // Rendered at the device pixel ratio so that the 16 by 16 icon stays sharp on high-density
    // screens.
    iconLabel_->setPixmap(icon.pixmap(QSize(16, 16), devicePixelRatioF()));
}

void TitleBar::toggleMaximized()
{
    QWidget* w = window();
    if (w->isMaximized())
        w->showNormal();
    else
        w->showMaximized();
    // The tooltip is chosen from the state read after the switch.
    maxButton->setToolTip(w->isMaximized() ? QStringLiteral("还原") : QStringLiteral("最大化"));
}

void TitleBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    // The window system moves the window itself; nothing here tracks the drag.
    if (QWindow* handle = window()->windowHandle()) handle->startSystemMove();
}

void TitleBar::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) toggleMaximized();
}

FluentWindow::FluentWindow(QWidget* parent) : QWidget(parent)
{
    // The window's own widgets depend on the style being in place before any of them is created.
    ensureStyle();
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint |
                   Qt::WindowSystemMenuHint);
    setMinimumSize(500, 400);
    pageFrame_ = new QWidget(this);
    auto* frameLayout = new QHBoxLayout(pageFrame_);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    stackedWidget = new StackedWidget(pageFrame_);
    frameLayout->addWidget(stackedWidget);
    // Creation order stacks siblings, later ones above: frame, overlay, navigation, title bar.
    // updateFrameLayout raises them again after every relayout.
    frameOverlay_ = new FrameOverlay(this);
    navigationInterface = new NavigationInterface(this);
    titleBar = new TitleBar(this);

    // The panel asks for this when its widths change, since the frame and the panel are sized from
    // them.
    connect(navigationInterface, &NavigationInterface::geometryUpdateRequested, this, &FluentWindow::updateFrameLayout);
    // Keeps the selected navigation item matched to the current page by route, whatever changed
    // the page.
    connect(stackedWidget, &QStackedWidget::currentChanged, this, [this](int index) {
        if (QWidget* w = stackedWidget->widget(index)) navigationInterface->setCurrentItem(w->objectName());
    });
    connect(this, &QWidget::windowTitleChanged, titleBar, &TitleBar::setTitle);
    connect(this, &QWidget::windowIconChanged, titleBar, &TitleBar::setIcon);
    connect(themeNotifier(), &ThemeNotifier::themeChanged, this, [this] { update(); });
    updateFrameLayout();
}

NavigationItem* FluentWindow::addSubInterface(QWidget* widget, FluentIcon icon, const QString& text,
                                              NavigationItemPosition position)
{
    return addSubInterface(widget, fluent::icon(icon), text, position);
}

NavigationItem* FluentWindow::addSubInterface(QWidget* widget, const QIcon& icon, const QString& text,
                                              NavigationItemPosition position)
{
    if (!widget) return nullptr;
    QString route = widget->objectName();
    if (route.isEmpty()) {
        // Every page needs a route; one without a name gets its text as name.
        route = text;
        widget->setObjectName(route);
    }
    // QStackedWidget makes the first widget added to an empty stack current and emits
    // currentChanged before this page has a navigation item. The setCurrentItem calls below repeat
    // the selection once the item exists.
    stackedWidget->addWidget(widget);
    // A reserved route keeps its existing item, whose action from reserveSubInterface already
    // finds the page through pageOf; only its icon and text are replaced.
    if (reserved_.removeOne(route)) {
        NavigationItem* item = navigationInterface->item(route);
        item->setIcon(icon);
        item->setText(text);
        if (stackedWidget->currentWidget() == widget) navigationInterface->setCurrentItem(route);
        return item;
    }
    // Guarded pointer: once the page is deleted, a click on its item does nothing.
    QPointer<QWidget> target = widget;
    NavigationItem* item = navigationInterface->addItem(
        route, icon, text,
        [this, target] {
            if (target) switchTo(target);
        },
        position);
    if (stackedWidget->currentWidget() == widget) navigationInterface->setCurrentItem(route);
    return item;
}

NavigationItem* FluentWindow::reserveSubInterface(const QString& route, FluentIcon icon, const QString& text,
                                                  NavigationItemPosition position)
{
    // The click action looks the page up at click time. If none is filed yet, it calls pageNeeded,
    // which may add one; switchTo then ignores a null result.
    reserved_.append(route);
    return navigationInterface->addItem(
        route, fluent::icon(icon), text,
        [this, route] {
            if (!pageOf(route)) pageNeeded(route);
            switchTo(pageOf(route));
        },
        position);
}

// Linear search by object name; with two pages under one route, the first in the stack wins.
// Returns null when none matches.
QWidget* FluentWindow::pageOf(const QString& route) const
{
    for (int i = 0; i < stackedWidget->count(); ++i)
        if (stackedWidget->widget(i)->objectName() == route) return stackedWidget->widget(i);
    return nullptr;
}

void FluentWindow::switchTo(QWidget* widget)
{
    // A null page, or one not in the stack, is ignored.
    if (!widget || stackedWidget->indexOf(widget) < 0) return;
    stackedWidget->setCurrentWidget(widget);
    navigationInterface->setCurrentItem(widget->objectName());
}

// Sets every child's geometry by hand. The page frame starts at the panel's reservedWidth, while
// the panel itself takes its currentWidth, so a wider panel overlaps the pages. For 1000 by 700
// with 48 reserved, the frame is 952 by 656 at (48, 44). qMax keeps sizes at 0 in a window shorter
// than the title bar.
void FluentWindow::updateFrameLayout()
{
    const int top = TitleBar::HEIGHT;
    const int w = width();
    const int h = height();
    titleBar->setGeometry(0, 0, w, top);
    const int reserved = navigationInterface->reservedWidth();
    pageFrame_->setGeometry(reserved, top, qMax(0, w - reserved), qMax(0, h - top));
    // The overlay exactly covers the frame, so its corner drawing lands on the pages' top-left
    // corner.
    frameOverlay_->setGeometry(pageFrame_->geometry());
    navigationInterface->setGeometry(0, top, navigationInterface->currentWidth(), qMax(0, h - top));
    frameOverlay_->raise();
    // In MENU mode the panel is raised above the overlay and pages. The title bar is raised last
    // so it stays on top.
    if (navigationInterface->displayMode() == NavigationDisplayMode::MENU) navigationInterface->raise();
    titleBar->raise();
}

void FluentWindow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // This is the colour the overlay uses to hide the pages' square corner.
    p.fillRect(rect(), fluent::colors().windowBackground);
}

void FluentWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The panel settles its display mode and widths for the new width first, because
    // updateFrameLayout reads them.
    navigationInterface->adjustToWindowWidth(width());
    updateFrameLayout();
}

void FluentWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The window handle exists once the window is shown. The flag keeps later shows from
    // installing the filter twice.
    if (!filterInstalled_ && windowHandle()) {
        // The window itself sees every mouse move before the widgets do: that is where the edges are found.
        windowHandle()->installEventFilter(this);
        filterInstalled_ = true;
    }
    navigationInterface->adjustToWindowWidth(width());
    updateFrameLayout();
}

void FluentWindow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Repaints the maximise button so that its glyph follows the new state.
    if (event->type() == QEvent::WindowStateChange) titleBar->maxButton->update();
}

Qt::Edges FluentWindow::edgesAt(const QPoint& pos) const
{
    Qt::Edges edges;
    // Returns no edges while resizing is off or the window is maximised or full screen, so neither
    // resize cursors nor resizes happen then.
    if (!resizeEnabled_ || isMaximized() || isFullScreen()) return edges;
    // Corners combine two edges; in an 800 by 600 window, (2, 598) gives left and bottom.
    if (pos.x() < EDGE) edges |= Qt::LeftEdge;
    if (pos.x() >= width() - EDGE) edges |= Qt::RightEdge;
    if (pos.y() < EDGE) edges |= Qt::TopEdge;
    if (pos.y() >= height() - EDGE) edges |= Qt::BottomEdge;
    return edges;
}

bool FluentWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Only events of the window handle are handled here, in window coordinates, which match this
    // top-level widget's coordinates.
    if (watched == windowHandle()) {
        if (event->type() == QEvent::MouseButtonPress &&
            navigationInterface->displayMode() == NavigationDisplayMode::MENU) {
            // A click beside the overlaid panel closes it.
            const QPoint pos = static_cast<QMouseEvent*>(event)->position().toPoint();
            // The press is not consumed, so it still reaches the widget beneath.
            if (!navigationInterface->geometry().contains(pos) && !titleBar->geometry().contains(pos))
                navigationInterface->collapse();
        }
        if (event->type() == QEvent::MouseMove || event->type() == QEvent::MouseButtonPress) {
            auto* me = static_cast<QMouseEvent*>(event);
            const Qt::Edges edges = edgesAt(me->position().toPoint());
            // The cursor is only changed while no button is held, so a drag keeps its cursor.
            // Opposite corners share a diagonal cursor.
            if (event->type() == QEvent::MouseMove && me->buttons() == Qt::NoButton) {
                if (edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge))
                    windowHandle()->setCursor(Qt::SizeFDiagCursor);
                else if (edges == (Qt::RightEdge | Qt::TopEdge) || edges == (Qt::LeftEdge | Qt::BottomEdge))
                    windowHandle()->setCursor(Qt::SizeBDiagCursor);
                else if (edges & (Qt::LeftEdge | Qt::RightEdge))
                    windowHandle()->setCursor(Qt::SizeHorCursor);
                else if (edges & (Qt::TopEdge | Qt::BottomEdge))
                    windowHandle()->setCursor(Qt::SizeVerCursor);
                else if (edgeCursor_)
                    windowHandle()->unsetCursor();
                // Remembers whether the filter set the cursor, so that it is unset only on leaving
                // an edge, not on every move.
                edgeCursor_ = edges != Qt::Edges();
            } else if (event->type() == QEvent::MouseButtonPress && me->button() == Qt::LeftButton &&
                       edges != Qt::Edges()) {
                // Returning true keeps the press from the widgets beneath; the title bar would
                // otherwise also start a system move.
                windowHandle()->startSystemResize(edges);
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace fluent
