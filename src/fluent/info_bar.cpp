/*
 * Builds message bars and arranges them on their parent. Each InfoBar registers with a
 * process-wide manager in its constructor. Its first show places it, sliding in, and starts its
 * auto-close timer. Closing hides the bar, removes it from the manager, which restacks the
 * remaining bars, and deletes it later. For each parent the manager keeps guarded pointers in
 * creation order and watches that parent's resizes to move its bars. Bars paint their own
 * background and icon, so the colours follow theme changes.
 */
#include "fluent/info_bar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QPainter>
#include <QPropertyAnimation>
#include <QTimer>
#include <QVBoxLayout>

#include "fluent/button.h"
#include "fluent/icon.h"
#include "fluent/label.h"
#include "fluent/theme.h"
#include "fluent/window.h"

namespace fluent {

namespace {

// Gap to the parent's edges in px; the width cap subtracts it twice.
constexpr int MARGIN = 24;
// Vertical gap between stacked bars.
constexpr int SPACING = 12;
// Widest a bar may be; build also uses it to decide when the message wraps.
constexpr int MAX_WIDTH = 640;
// Slide-in time for a newly shown bar; SHIFT_MS is the glide time when the others move.
constexpr int SLIDE_MS = 200;
constexpr int SHIFT_MS = 150;

// Places the bars of every parent: one column per position, oldest nearest the edge, none overlapping.
class InfoBarManager final : public QObject {
public:
    // Function-local static, so all parents share one manager and one event filter.
    static InfoBarManager& instance()
    {
        static InfoBarManager manager;
        return manager;
    }

    // Listed from construction on, so that the parent's bars can be read before they are shown.
    void add(InfoBar* bar)
    {
        QWidget* parent = bar->parentWidget();
        // A bar without a parent is never listed, placed or restacked.
        if (!parent) return;
        // The filter and the destroyed hook are installed only for a parent's first bar; remove
        // undoes both once the list empties.
        if (!bars_.contains(parent)) {
            parent->installEventFilter(this);
            connect(parent, &QObject::destroyed, this, [this, parent] { bars_.remove(parent); });
        }
        auto& list = bars_[parent];
        // Drops bars that were deleted without going through close.
        list.removeIf([](const QPointer<InfoBar>& b) { return b.isNull(); });
        list.append(bar);
    }

    // The bar is shown: put it in its place, sliding in.
    void place(InfoBar* bar)
    {
        // Bars whose parent has no entry stay where Qt put them.
        if (QWidget* parent = bar->parentWidget(); parent && bars_.contains(parent)) layout(parent, bar);
    }

    void remove(InfoBar* bar, QWidget* parent)
    {
        if (!parent || !bars_.contains(parent)) return;
        auto& list = bars_[parent];
        list.removeAll(bar);
        list.removeIf([](const QPointer<InfoBar>& b) { return b.isNull(); });
        // Once the last bar is gone the parent is no longer watched, and a later bar starts afresh
        // through add.
        if (list.isEmpty()) {
            bars_.remove(parent);
            parent->removeEventFilter(this);
            // A null slot disconnects every connection from the parent's destroyed signal to the
            // manager, which includes the lambda from add.
            disconnect(parent, &QObject::destroyed, this, nullptr);
            return;
        }
        layout(parent, nullptr);
    }

    QList<InfoBar*> bars(const QWidget* parent) const
    {
        QList<InfoBar*> result;
        // const_cast only serves the key lookup; QPointer lets deleted bars be skipped below.
        const auto it = bars_.constFind(const_cast<QWidget*>(parent));
        if (it == bars_.cend()) return result;
        for (const QPointer<InfoBar>& b : *it)
            if (b) result.append(b);
        return result;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize) {
            // A resize re-places the bars without animation, so they track the edge at once.
            if (auto* w = qobject_cast<QWidget*>(watched); w && bars_.contains(w)) layout(w, nullptr, false);
        }
        // Returns false, so the parent still handles its own resize.
        return false;
    }

private:
    static int topInset(const QWidget* parent)
    {
        // On a FluentWindow, top bars start below the title bar.
        return qobject_cast<const FluentWindow*>(parent) ? TitleBar::HEIGHT : 0;
    }

    // Moves every bar of `parent` to its place; `fresh` slides in from its edge, the others glide.
    void layout(QWidget* parent, InfoBar* fresh, bool animate = true)
    {
        // Walks the bars oldest first. For each position, used collects heights plus SPACING, so
        // the oldest bar sits at the edge and later ones stack inward. Example: two 40 px
        // TOP_RIGHT bars on a plain 800×600 parent get y 24 and 24+52 = 76, with x = 800 − width −
        // 24.
        auto& list = bars_[parent];
        list.removeIf([](const QPointer<InfoBar>& b) { return b.isNull(); });
        // operator[] starts each position's total at 0.
        QHash<int, int> offset;  // by position
        const int pw = parent->width();
        const int ph = parent->height();
        for (const QPointer<InfoBar>& b : std::as_const(list)) {
            const InfoBarPosition pos = b->position();
            // Hidden bars and NONE bars take no room, so a closed bar's slot is freed at the next
            // layout.
            if (pos == InfoBarPosition::NONE || b->isHidden()) continue;
            // Parent width minus both margins, capped at 640 and at least 120: a 300 px parent
            // gives 252, a 150 px parent gives 120.
            b->setMaximumWidth(qMax(120, qMin(MAX_WIDTH, pw - 2 * MARGIN)));
            // Lets the bar shrink to its text within that cap before its size is read.
            b->adjustSize();
            const QSize size = b->size();
            int& used = offset[int(pos)];
            int x = 0;
            int y = 0;
            switch (pos) {
                case InfoBarPosition::TOP_LEFT:
                case InfoBarPosition::BOTTOM_LEFT:
                    x = MARGIN;
                    break;
                case InfoBarPosition::TOP_RIGHT:
                case InfoBarPosition::BOTTOM_RIGHT:
                    x = pw - size.width() - MARGIN;
                    break;
                default:
                    x = (pw - size.width()) / 2;
                    break;
            }
            const bool top =
                pos == InfoBarPosition::TOP || pos == InfoBarPosition::TOP_LEFT || pos == InfoBarPosition::TOP_RIGHT;
            y = top ? MARGIN + topInset(parent) + used : ph - MARGIN - used - size.height();
            used += size.height() + SPACING;
            const QPoint target(x, y);
            // Each new bar enters from its own side: right bars start at x = pw, left bars fully
            // left of 0, and centred bars 16 px above or below their target.
            if (b == fresh) {
                QPoint start = target;
                if (pos == InfoBarPosition::TOP_RIGHT || pos == InfoBarPosition::BOTTOM_RIGHT)
                    start.setX(pw);
                else if (pos == InfoBarPosition::TOP_LEFT || pos == InfoBarPosition::BOTTOM_LEFT)
                    start.setX(-size.width());
                else
                    start.setY(top ? target.y() - 16 : target.y() + 16);
                slide(b, start, target, SLIDE_MS);
            } else if (animate && b->isVisible()) {
                slide(b, b->pos(), target, SHIFT_MS);
            } else {
                b->move(target);
            }
        }
    }

    static void slide(InfoBar* bar, const QPoint& from, const QPoint& to, int ms)
    {
        if (from == to) {
            bar->move(to);
            return;
        }
        // One animation per bar, found by object name and reused. Stopping it first lets a new
        // layout replace a running slide.
        auto* ani = bar->findChild<QPropertyAnimation*>(QStringLiteral("slide"));
        if (!ani) {
            ani = new QPropertyAnimation(bar, "pos", bar);
            ani->setObjectName(QStringLiteral("slide"));
            ani->setEasingCurve(QEasingCurve::OutCubic);
        }
        ani->stop();
        // Moving to from first avoids a frame at the old spot before the animation's first update.
        bar->move(from);
        ani->setDuration(ms);
        ani->setStartValue(from);
        ani->setEndValue(to);
        ani->start();
    }

    // Raw parent keys are removed through destroyed; QPointer values read as null once a bar is
    // deleted.
    QHash<QWidget*, QList<QPointer<InfoBar>>> bars_;
};

struct KindLook {
    FluentIcon icon;
    QColor lightBg, darkBg, lightIcon, darkIcon;
};

KindLook look(InfoBarIcon kind)
{
    switch (kind) {
        case InfoBarIcon::SUCCESS:
            return {FluentIcon::SUCCESS_FILLED, QColor(0xdf, 0xf6, 0xdd), QColor(0x39, 0x3d, 0x1b),
                    QColor(0x0f, 0x7b, 0x0f), QColor(0x6c, 0xcb, 0x5f)};
        case InfoBarIcon::WARNING:
            return {FluentIcon::WARNING_FILLED, QColor(0xff, 0xf4, 0xce), QColor(0x43, 0x35, 0x19),
                    QColor(0x9d, 0x5d, 0x00), QColor(0xfc, 0xe1, 0x00)};
        case InfoBarIcon::ERROR:
            return {FluentIcon::ERROR_FILLED, QColor(0xfd, 0xe7, 0xe9), QColor(0x44, 0x27, 0x26),
                    QColor(0xc4, 0x2b, 0x1c), QColor(0xff, 0x99, 0xa4)};
        case InfoBarIcon::INFORMATION:
            break;
    }
    // INFORMATION leaves the icon colours invalid; paintEvent uses the accent colour for that kind
    // instead.
    return {FluentIcon::INFO_FILLED, QColor(0xf6, 0xf6, 0xf6), QColor(0x2d, 0x2d, 0x2d), QColor(), QColor()};
}

}  // namespace

InfoBar::InfoBar(InfoBarIcon kind, const QString& title, const QString& content, Qt::Orientation orient,
                 bool isClosable, int duration, InfoBarPosition position, QWidget* parent)
    : QFrame(parent),
      kind_(kind),
      title_(title),
      content_(content),
      orient_(orient),
      closable_(isClosable),
      duration_(duration),
      position_(position)
{
    ensureStyle();
    // Without a parent the bar becomes its own frameless tool window, and the manager does not
    // list it.
    if (!parent) setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    build();
    // Only a repaint is needed, because paintEvent reads the colours each time.
    connect(themeNotifier(), &ThemeNotifier::themeChanged, this, [this] { update(); });
    // Registered before show, so bars() lists it at once.
    InfoBarManager::instance().add(this);
}

void InfoBar::build()
{
    // The icon is painted by the bar itself so that it follows the theme.
    iconLabel_ = new QWidget(this);
    // Only reserves 20×20 in the layout; paintEvent draws the icon into this widget's geometry.
    iconLabel_->setFixedSize(20, 20);

    titleLabel_ = new StrongBodyLabel(this);
    // Plain text, so markup in a title or message shows literally.
    titleLabel_->setTextFormat(Qt::PlainText);
    titleLabel_->setText(title_);
    titleLabel_->setVisible(!title_.isEmpty());
    contentLabel_ = new BodyLabel(this);
    contentLabel_->setTextFormat(Qt::PlainText);
    contentLabel_->setText(content_);
    contentLabel_->setVisible(!content_.isEmpty());
    contentLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    // Long messages wrap; short ones stay on one line so the bar hugs its text.
    const int textRoom = MAX_WIDTH - 20 - 16 - 12 - (closable_ ? 36 : 0) -
                         (orient_ == Qt::Horizontal ? titleLabel_->sizeHint().width() + 12 : 0);
    if (contentLabel_->fontMetrics().horizontalAdvance(content_) > textRoom) {
        contentLabel_->setWordWrap(true);
        // Keeps wrapped text from collapsing into a narrow column when adjustSize shrinks the bar;
        // with 444 px of room the minimum is 360.
        contentLabel_->setMinimumWidth(qMin(textRoom, 360));
    }

    auto* outer = new QHBoxLayout(this);
    // The right margin is smaller when closable, since the close button carries its own padding.
    outer->setContentsMargins(16, 10, closable_ ? 8 : 16, 10);
    outer->setSpacing(12);
    outer->addWidget(iconLabel_, 0, Qt::AlignTop);
    auto* texts = orient_ == Qt::Horizontal ? static_cast<QBoxLayout*>(new QHBoxLayout())
                                            : static_cast<QBoxLayout*>(new QVBoxLayout());
    texts->setSpacing(orient_ == Qt::Horizontal ? 12 : 4);
    texts->addWidget(titleLabel_, 0, Qt::AlignTop);
    texts->addWidget(contentLabel_, 1, Qt::AlignTop);
    outer->addLayout(texts, 1);
    if (closable_) {
        auto* close = new TransparentToolButton(FluentIcon::CLOSE, this);
        close->setIconSize(QSize(12, 12));
        close->setFixedSize(28, 28);
        close->setToolTip(QStringLiteral("关闭"));
        // Goes through close(), so the remaining bars restack.
        connect(close, &QToolButton::clicked, this, &InfoBar::close);
        outer->addWidget(close, 0, Qt::AlignTop);
    }
    // Text rows are 20 px high so that the icon lines up with the first line.
    titleLabel_->setMinimumHeight(20);
    contentLabel_->setMinimumHeight(20);
}

InfoBar* InfoBar::create(InfoBarIcon kind, const QString& title, const QString& content, Qt::Orientation orient,
                         bool isClosable, InfoBarPosition position, int duration, QWidget* parent)
{
    // create takes position before duration, while the constructor takes them the other way round.
    auto* bar = new InfoBar(kind, title, content, orient, isClosable, duration, position, parent);
    bar->show();
    return bar;
}

InfoBar* InfoBar::info(const QString& title, const QString& content, Qt::Orientation orient, bool isClosable,
                       InfoBarPosition position, int duration, QWidget* parent)
{
    return create(InfoBarIcon::INFORMATION, title, content, orient, isClosable, position, duration, parent);
}

InfoBar* InfoBar::success(const QString& title, const QString& content, Qt::Orientation orient, bool isClosable,
                          InfoBarPosition position, int duration, QWidget* parent)
{
    return create(InfoBarIcon::SUCCESS, title, content, orient, isClosable, position, duration, parent);
}

InfoBar* InfoBar::warning(const QString& title, const QString& content, Qt::Orientation orient, bool isClosable,
                          InfoBarPosition position, int duration, QWidget* parent)
{
    return create(InfoBarIcon::WARNING, title, content, orient, isClosable, position, duration, parent);
}

InfoBar* InfoBar::error(const QString& title, const QString& content, Qt::Orientation orient, bool isClosable,
                        InfoBarPosition position, int duration, QWidget* parent)
{
    return create(InfoBarIcon::ERROR, title, content, orient, isClosable, position, duration, parent);
}

InfoBar* InfoBar::info(const QString& title, const QString& content, int duration, QWidget* parent)
{
    return info(title, content, Qt::Horizontal, true, InfoBarPosition::TOP_RIGHT, duration, parent);
}

InfoBar* InfoBar::success(const QString& title, const QString& content, int duration, QWidget* parent)
{
    return success(title, content, Qt::Horizontal, true, InfoBarPosition::TOP_RIGHT, duration, parent);
}

InfoBar* InfoBar::warning(const QString& title, const QString& content, int duration, QWidget* parent)
{
    return warning(title, content, Qt::Horizontal, true, InfoBarPosition::TOP_RIGHT, duration, parent);
}

InfoBar* InfoBar::error(const QString& title, const QString& content, int duration, QWidget* parent)
{
    return error(title, content, Qt::Horizontal, true, InfoBarPosition::TOP_RIGHT, duration, parent);
}

QList<InfoBar*> InfoBar::bars(const QWidget* parent)
{
    return InfoBarManager::instance().bars(parent);
}

void InfoBar::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    // showEvent runs on every show; started_ confines placement and the timer to the first one.
    if (started_) return;
    started_ = true;
    // Puts the bar above the parent's other children.
    raise();
    InfoBarManager::instance().place(this);
    // The timer is tied to this bar, so deleting it cancels the call. A duration of 0 closes on
    // the next event-loop pass, and a negative one never closes.
    if (duration_ >= 0) QTimer::singleShot(duration_, this, &InfoBar::close);
}

void InfoBar::close()
{
    // Guards against a second close, e.g. from the button and then the timer.
    if (closing_) return;
    closing_ = true;
    hide();
    // Passes the parent while it is still set; the remaining bars glide into the freed room.
    InfoBarManager::instance().remove(this, parentWidget());
    emit closedSignal();
    // Deferred deletion lets close run from the bar's own timer or button signal without
    // destroying the bar under its caller.
    deleteLater();
}

void InfoBar::paintEvent(QPaintEvent*)
{
    const KindLook l = look(kind_);
    const bool dark = isDarkTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The 0.5 px inset puts the 1 px pen on whole pixels.
    p.setPen(dark ? QColor(0x1d, 0x1d, 0x1d) : QColor(0, 0, 0, 15));
    p.setBrush(dark ? l.darkBg : l.lightBg);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    const QColor iconColor =
        kind_ == InfoBarIcon::INFORMATION ? fluent::colors().accent : (dark ? l.darkIcon : l.lightIcon);
    // The icon colour is chosen at each paint, so it follows the theme without a new icon object.
    coloredIcon(l.icon, iconColor).paint(&p, iconLabel_->geometry());
}

}  // namespace fluent
