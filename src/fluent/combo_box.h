#pragma once

// Choice lists. Adding entries to an empty list makes entry 0 current (an editable list then shows its text);
// currentIndex() is -1 while the list is empty. EditableComboBox emits currentTextChanged exactly once for every
// change of its text, whether typed, picked from the list or set by code. Typed text is never completed or re-cased
// into an entry. A closed list never changes by the wheel, focused or not (the page scrolls); files dropped on an
// editable list's field go on to the window. Entries are stored or typed text of any length, so a list never asks
// its layout for more than a bounded width: a longer current text is cut with "…" and shows whole in the tooltip,
// and the open list is as wide as its entries need, within the screen. A plain list focused from the keyboard
// shows the focus stroke.

#include <QComboBox>

namespace fluent {

class ComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit ComboBox(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    void showPopup() override;

    // The current text is wider than the field shows.
    bool isTextCut() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    int widthFor(int characters) const;
    QRect textRoom() const;
    void setKeyFocus(bool shown);
};

class EditableComboBox final : public ComboBox {
    Q_OBJECT
public:
    explicit EditableComboBox(QWidget* parent = nullptr);

    QString text() const { return currentText(); }
    void setText(const QString& text);  // same as setCurrentText: the field shows `text`, the list is unchanged
    void setPlaceholderText(const QString& text);
    QString placeholderText() const;
};

}  // namespace fluent
