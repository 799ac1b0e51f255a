/*
 * Builds the themed buttons and check box: each calls ensureStyle, and the buttons use 16-pixel
 * icons. PushButton::setIcon(FluentIcon) goes through the virtual themedIcon, which
 * PrimaryPushButton overrides to draw icons for the accent fill. Constructors cannot rely on that
 * dispatch, so each class sets its starting icon directly.
 */
#include "fluent/button.h"

#include "fluent/theme.h"

namespace fluent {

namespace {
const QSize ICON_SIZE(16, 16);
}

PushButton::PushButton(QWidget* parent) : QPushButton(parent)
{
    ensureStyle();
    setIconSize(ICON_SIZE);
    setCursor(Qt::ArrowCursor);
}

PushButton::PushButton(const QString& text, QWidget* parent) : PushButton(parent)
{
    setText(text);
}

PushButton::PushButton(FluentIcon icon, const QString& text, QWidget* parent) : PushButton(parent)
{
    setText(text);
    // Virtual dispatch is not available yet: the primary button sets its own icon in its constructor.
    QPushButton::setIcon(fluent::icon(icon));
}

PushButton::PushButton(const QIcon& icon, const QString& text, QWidget* parent) : PushButton(parent)
{
    setText(text);
    QPushButton::setIcon(icon);
}

void PushButton::setIcon(FluentIcon icon)
{
    QPushButton::setIcon(themedIcon(icon));
}

QIcon PushButton::themedIcon(FluentIcon icon) const
{
    return fluent::icon(icon);
}

PrimaryPushButton::PrimaryPushButton(QWidget* parent) : PushButton(parent) {}

PrimaryPushButton::PrimaryPushButton(const QString& text, QWidget* parent) : PushButton(text, parent) {}

// Goes through the text constructor so the base never builds a plain themed icon that would be
// replaced at once.
PrimaryPushButton::PrimaryPushButton(FluentIcon icon, const QString& text, QWidget* parent) : PushButton(text, parent)
{
    QPushButton::setIcon(onAccentIcon(icon));
}

// A ready-made QIcon is kept as given and is not recoloured for the accent fill.
PrimaryPushButton::PrimaryPushButton(const QIcon& icon, const QString& text, QWidget* parent)
    : PushButton(icon, text, parent)
{
}

QIcon PrimaryPushButton::themedIcon(FluentIcon icon) const
{
    return onAccentIcon(icon);
}

ToolButton::ToolButton(QWidget* parent) : QToolButton(parent)
{
    ensureStyle();
    setIconSize(ICON_SIZE);
    // Icon-only from the start, so any text set later stays hidden.
    setToolButtonStyle(Qt::ToolButtonIconOnly);
}

ToolButton::ToolButton(FluentIcon icon, QWidget* parent) : ToolButton(parent)
{
    setIcon(icon);
}

ToolButton::ToolButton(const QIcon& icon, QWidget* parent) : ToolButton(parent)
{
    QToolButton::setIcon(icon);
}

void ToolButton::setIcon(FluentIcon icon)
{
    QToolButton::setIcon(fluent::icon(icon));
}

CheckBox::CheckBox(QWidget* parent) : QCheckBox(parent)
{
    ensureStyle();
}

CheckBox::CheckBox(const QString& text, QWidget* parent) : QCheckBox(text, parent)
{
    ensureStyle();
}

}  // namespace fluent
