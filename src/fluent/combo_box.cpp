#include "fluent/combo_box.h"

#include <QAbstractItemView>
#include <QFocusEvent>
#include <QHelpEvent>
#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QStyledItemDelegate>
#include <QToolTip>

#include <algorithm>

#include "fluent/input_policy.h"
#include "fluent/theme.h"
#include "fluent/views.h"

namespace fluent {

namespace {

// What a list asks its layout for at most, and what it can be squeezed to, in Chinese characters.
constexpr int kHintCharacters = 16;
constexpr int kMinimumCharacters = 6;

}  // namespace

ComboBox::ComboBox(QWidget* parent) : QComboBox(parent)
{
    ensureStyle();
    // The styled delegate lets the sheet give the pop-up rows their height and rounded hover; an entry wider than
    // the screen shows whole in its tooltip.
    setItemDelegate(newListDelegate(this));
    setMaxVisibleItems(12);
    passWheel(this);
}

int ComboBox::widthFor(int characters) const
{
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QSize text(characters * fontMetrics().horizontalAdvance(QChar(0x4E2D)), fontMetrics().height());
    return style()->sizeFromContents(QStyle::CT_ComboBox, &option, text, this).width();
}

QSize ComboBox::sizeHint() const
{
    QSize hint = QComboBox::sizeHint();
    hint.setWidth(std::min(hint.width(), widthFor(kHintCharacters)));
    return hint;
}

QSize ComboBox::minimumSizeHint() const
{
    QSize hint = QComboBox::minimumSizeHint();
    hint.setWidth(std::min(hint.width(), widthFor(kMinimumCharacters)));
    return hint;
}

QRect ComboBox::textRoom() const
{
    if (const QLineEdit* edit = lineEdit()) {
        // The field's own text margins, as QLineEdit lays out its text.
        const QMargins margins = edit->textMargins();
        return edit->contentsRect().marginsRemoved(margins).adjusted(2, 0, -2, 0);
    }
    QStyleOptionComboBox option;
    initStyleOption(&option);
    return style()
        ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this)
        .adjusted(1, 0, -1, 0);
}

bool ComboBox::isTextCut() const
{
    const QString text = currentText();
    if (text.isEmpty()) return false;
    const QFontMetrics metrics = lineEdit() ? lineEdit()->fontMetrics() : fontMetrics();
    return metrics.horizontalAdvance(text) > textRoom().width();
}

void ComboBox::paintEvent(QPaintEvent* event)
{
    if (isEditable()) {
        QComboBox::paintEvent(event);
        return;
    }
    // As QComboBox paints itself, with the text cut to the field.
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    if (currentIndex() < 0 && !placeholderText().isEmpty()) {
        option.palette.setBrush(QPalette::ButtonText, option.palette.placeholderText());
        option.currentText = placeholderText();
    }
    option.currentText = fontMetrics().elidedText(option.currentText, Qt::ElideRight, textRoom().width());
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

bool ComboBox::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip && isTextCut()) {
        const auto* help = static_cast<QHelpEvent*>(event);
        QToolTip::showText(help->globalPos(), wholeTextTip(currentText(), toolTip()), this, rect());
        return true;
    }
    return QComboBox::event(event);
}

void ComboBox::showPopup()
{
    QComboBox::showPopup();
    QAbstractItemView* list = view();
    QWidget* popup = list ? list->window() : nullptr;
    if (!popup || popup == window()) return;
    // Qt makes the list as wide as the field; entries need their own width, within the screen.
    const QRect screen = (popup->screen() ? popup->screen() : this->screen())->availableGeometry();
    const int bar = list->verticalScrollBar()->isVisible() ? list->verticalScrollBar()->width() : 0;
    const int chrome = popup->width() - list->viewport()->width() + bar;
    const int wanted = std::min(list->sizeHintForColumn(0) + chrome, screen.width());
    if (wanted <= popup->width()) return;
    QRect area = popup->geometry();
    area.setWidth(wanted);
    if (area.right() > screen.right()) area.moveRight(screen.right());
    if (area.left() < screen.left()) area.moveLeft(screen.left());
    popup->setGeometry(area);
}

void ComboBox::setKeyFocus(bool shown)
{
    if (property("keyFocus").toBool() == shown) return;
    setProperty("keyFocus", shown);
    style()->unpolish(this);
    style()->polish(this);
    update();
}

void ComboBox::focusInEvent(QFocusEvent* event)
{
    // An editable list shows its field's focus line for any focus; a plain one shows the stroke only when the
    // keyboard brought it, as a pick with the mouse needs no cue.
    const Qt::FocusReason reason = event->reason();
    if (!isEditable() &&
        (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason))
        setKeyFocus(true);
    QComboBox::focusInEvent(event);
}

void ComboBox::focusOutEvent(QFocusEvent* event)
{
    setKeyFocus(false);
    QComboBox::focusOutEvent(event);
}

EditableComboBox::EditableComboBox(QWidget* parent) : ComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    // Qt's default completer fills in the first entry that starts with what was typed (and matches it ignoring
    // case when editing ends): a typed new class or item would silently become another one. The text stays as
    // typed; an entry is taken only when it is picked from the list.
    setCompleter(nullptr);
    passFileDrops(lineEdit());
}

void EditableComboBox::setText(const QString& text)
{
    setEditText(text);
}

void EditableComboBox::setPlaceholderText(const QString& text)
{
    // Only the field shows it: a list placeholder would keep the first entry added from becoming current.
    if (QLineEdit* edit = lineEdit()) edit->setPlaceholderText(text);
}

QString EditableComboBox::placeholderText() const
{
    if (const QLineEdit* edit = lineEdit()) return edit->placeholderText();
    return {};
}

}  // namespace fluent
