#pragma once

// A modal question drawn over a dimming mask on its parent's window (or alone in the middle of the screen while that
// window is hidden): title, content and two buttons, "OK" (the primary yesButton) and "Cancel". exec() returns true
// (QDialog::Accepted) when yesButton was pressed, false on cancelButton, Escape or a close.

#include <QDialog>

namespace fluent {

class PrimaryPushButton;
class PushButton;
class SubtitleLabel;
class BodyLabel;

class MessageBox final : public QDialog {
    Q_OBJECT
public:
    MessageBox(const QString& title, const QString& content, QWidget* parent = nullptr);

    QString title() const;
    QString content() const;
    void setContent(const QString& content);

    void hideYesButton();
    void hideCancelButton();

    // The card that holds the texts and buttons (the rest of the dialog is the mask).
    QWidget* card() const { return card_; }

    PrimaryPushButton* yesButton = nullptr;
    PushButton* cancelButton = nullptr;
    SubtitleLabel* titleLabel = nullptr;
    BodyLabel* contentLabel = nullptr;

signals:
    void yesSignal();
    void cancelSignal();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void coverParent();

    QWidget* card_ = nullptr;
    QWidget* buttonBar_ = nullptr;
    bool masked_ = false;
};

}  // namespace fluent
