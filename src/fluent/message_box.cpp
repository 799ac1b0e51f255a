/*
 * Builds a modal card holding a title, the content and an OK/Cancel bar, and places it each time
 * it is shown. With a parent, the dialog becomes a frameless, see-through window laid over that
 * parent's top-level window. coverParent sizes the dialog and centres the card, paintEvent dims
 * the rest, and an event filter on the window repeats the placement on every move or resize while
 * shown. Without a parent, the card fills an ordinary dialog through a layout and no mask is
 * drawn.
 */
#include "fluent/message_box.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>

#include "fluent/button.h"
#include "fluent/label.h"
#include "fluent/theme.h"

namespace fluent {

namespace {

// The card in the middle of the mask: texts on the card colour, the buttons on a darker strip.
class MessageCard final : public QWidget {
public:
    explicit MessageCard(QWidget* parent) : QWidget(parent) {}
    QWidget* buttonBar = nullptr;

protected:
    void paintEvent(QPaintEvent*) override
    {
        const bool dark = isDarkTheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath path;
        path.addRoundedRect(r, 8, 8);
        p.fillPath(path, dark ? QColor(0x2b, 0x2b, 0x2b) : QColor(0xff, 0xff, 0xff));
        // The button strip is clipped to the card's rounded path so the bottom corners stay round.
        // The bar is the card's child, so its geometry is already in card coordinates. The outline
        // is drawn last, over both fills.
        if (buttonBar) {
            p.save();
            p.setClipPath(path);
            p.fillRect(buttonBar->geometry(), dark ? QColor(0x20, 0x20, 0x20) : QColor(0xf3, 0xf3, 0xf3));
            p.setPen(dark ? QColor(0x1d, 0x1d, 0x1d) : QColor(0xe5, 0xe5, 0xe5));
            p.drawLine(buttonBar->geometry().topLeft(), buttonBar->geometry().topRight());
            p.restore();
        }
        p.setPen(dark ? QColor(0x3a, 0x3a, 0x3a) : QColor(0xd6, 0xd6, 0xd6));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    }
};

}  // namespace

// The dialog's parent is the passed widget's top-level window, so the mask covers the whole window
// even when an inner page is passed. Every later parentWidget() means that window.
MessageBox::MessageBox(const QString& title, const QString& content, QWidget* parent)
    : QDialog(parent ? parent->window() : nullptr)
{
    ensureStyle();
    setModal(true);
    setWindowTitle(title);
    auto* card = new MessageCard(this);
    card_ = card;

    titleLabel = new SubtitleLabel(title, card);
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setWordWrap(true);
    contentLabel = new BodyLabel(content, card);
    contentLabel->setTextFormat(Qt::PlainText);
    contentLabel->setWordWrap(true);
    contentLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);

    buttonBar_ = new QWidget(card);
    card->buttonBar = buttonBar_;
    yesButton = new PrimaryPushButton(QStringLiteral("OK"), buttonBar_);
    cancelButton = new PushButton(QStringLiteral("Cancel"), buttonBar_);
    yesButton->setMinimumHeight(32);
    cancelButton->setMinimumHeight(32);
    // Focus alone never makes either button the default. yesButton stays the dialog's default
    // button, the one Return presses.
    yesButton->setAutoDefault(false);
    cancelButton->setAutoDefault(false);
    yesButton->setDefault(true);
    auto* buttons = new QHBoxLayout(buttonBar_);
    buttons->setContentsMargins(24, 24, 24, 24);
    buttons->setSpacing(12);
    buttons->addWidget(yesButton, 1);
    buttons->addWidget(cancelButton, 1);

    auto* texts = new QVBoxLayout(card);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(0);
    auto* body = new QVBoxLayout();
    body->setContentsMargins(24, 24, 24, 24);
    body->setSpacing(12);
    body->addWidget(titleLabel);
    body->addWidget(contentLabel);
    texts->addLayout(body);
    texts->addWidget(buttonBar_);

    // The card stays between 420 and 560 px wide. The content's minimum of 372 is 420 less the
    // body's two 24 px margins, so the wrapped text never asks for more than the card's floor.
    card->setMinimumWidth(420);
    card->setMaximumWidth(560);
    contentLabel->setMinimumWidth(372);

    // Each signal is emitted before the dialog closes, so its handlers run before exec() returns.
    connect(yesButton, &QPushButton::clicked, this, [this] {
        emit yesSignal();
        accept();
    });
    connect(cancelButton, &QPushButton::clicked, this, [this] {
        emit cancelSignal();
        reject();
    });

    if (parentWidget()) {
        // A frameless, see-through dialog over the whole parent window: the mask dims it, the card sits centred.
        setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
        setAttribute(Qt::WA_TranslucentBackground);
        parentWidget()->installEventFilter(this);
    } else {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(card_);
    }
}

QString MessageBox::title() const
{
    return titleLabel->text();
}

QString MessageBox::content() const
{
    return contentLabel->text();
}

void MessageBox::setContent(const QString& content)
{
    contentLabel->setText(content);
}

void MessageBox::hideYesButton()
{
    yesButton->hide();
}

void MessageBox::hideCancelButton()
{
    cancelButton->hide();
}

void MessageBox::coverParent()
{
    QWidget* owner = parentWidget();
    if (!owner) return;
    card_->adjustSize();
    // Width is the card's hint clamped to its limits; a hint of 700 becomes 560. Height comes from
    // heightForWidth, because the wrapped labels grow taller as the card narrows, and falls back
    // to the size hint when the layout reports none.
    const int width = qBound(card_->minimumWidth(), card_->sizeHint().width(), card_->maximumWidth());
    const int height = card_->heightForWidth(width) > 0 ? card_->heightForWidth(width) : card_->sizeHint().height();
    masked_ = owner->isVisible() && !owner->isMinimized();
    if (masked_) {
        setGeometry(QRect(owner->mapToGlobal(QPoint(0, 0)), owner->size()));
        // The card is centred in dialog coordinates: a 1000×700 window and a 560×200 card put it
        // at (220, 250).
        card_->setGeometry((this->width() - width) / 2, (this->height() - height) / 2, width, height);
    } else {
        // The window is hidden (in the tray): the card alone, in the middle of its screen.
        const QRect screen = owner->screen() ? owner->screen()->availableGeometry() : QRect(0, 0, width, height);
        setGeometry(QRect(screen.center() - QPoint(width / 2, height / 2), QSize(width, height)));
        card_->setGeometry(0, 0, width, height);
    }
}

void MessageBox::showEvent(QShowEvent* event)
{
    // Placement runs before the base show, so the dialog first appears at its final geometry. The
    // focus goes to yesButton after that.
    coverParent();
    QDialog::showEvent(event);
    yesButton->setFocus();
}

bool MessageBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && isVisible() && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        coverParent();
    return QDialog::eventFilter(watched, event);
}

void MessageBox::paintEvent(QPaintEvent*)
{
    // Nothing is painted without a parent or in the screen-centred form, so only the card shows
    // through the translucent background. In the masked form the whole dialog gets translucent
    // black (alpha 150 in dark, 90 in light), and the card paints over it.
    if (!parentWidget() || !masked_) return;
    QPainter p(this);
    p.fillRect(rect(), isDarkTheme() ? QColor(0, 0, 0, 150) : QColor(0, 0, 0, 90));
}

}  // namespace fluent
