#pragma once

// Buttons and the check box. Look and states (hover, pressed, disabled) come from the shared application sheet;
// icons given as FluentIcon follow the theme.

#include <QCheckBox>
#include <QPushButton>
#include <QToolButton>

#include "fluent/icon.h"

namespace fluent {

class PushButton : public QPushButton {
    Q_OBJECT
public:
    explicit PushButton(QWidget* parent = nullptr);
    explicit PushButton(const QString& text, QWidget* parent = nullptr);
    PushButton(FluentIcon icon, const QString& text, QWidget* parent = nullptr);
    PushButton(const QIcon& icon, const QString& text, QWidget* parent = nullptr);

    using QPushButton::setIcon;
    void setIcon(FluentIcon icon);

protected:
    virtual QIcon themedIcon(FluentIcon icon) const;
};

// The accent-filled button for the main action of a form.
class PrimaryPushButton : public PushButton {
    Q_OBJECT
public:
    explicit PrimaryPushButton(QWidget* parent = nullptr);
    explicit PrimaryPushButton(const QString& text, QWidget* parent = nullptr);
    PrimaryPushButton(FluentIcon icon, const QString& text, QWidget* parent = nullptr);
    PrimaryPushButton(const QIcon& icon, const QString& text, QWidget* parent = nullptr);

protected:
    QIcon themedIcon(FluentIcon icon) const override;
};

// A square icon-only button with the standard button look.
class ToolButton : public QToolButton {
    Q_OBJECT
public:
    explicit ToolButton(QWidget* parent = nullptr);
    explicit ToolButton(FluentIcon icon, QWidget* parent = nullptr);
    explicit ToolButton(const QIcon& icon, QWidget* parent = nullptr);

    using QToolButton::setIcon;
    void setIcon(FluentIcon icon);
};

// An icon-only button without fill or border until hovered.
class TransparentToolButton final : public ToolButton {
    Q_OBJECT
public:
    using ToolButton::ToolButton;
};

class CheckBox final : public QCheckBox {
    Q_OBJECT
public:
    explicit CheckBox(QWidget* parent = nullptr);
    explicit CheckBox(const QString& text, QWidget* parent = nullptr);
};

}  // namespace fluent
