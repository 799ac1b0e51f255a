#pragma once

// Choice lists. Adding entries to an empty list makes entry 0 current (an editable list then shows its text);
// currentIndex() is -1 while the list is empty. EditableComboBox emits currentTextChanged exactly once for every
// change of its text, whether typed, picked from the list or set by code. Typed text is never completed or re-cased
// into an entry. The wheel changes the choice only while the list has the keyboard focus (else the page scrolls),
// and files dropped on an editable list's field go on to the window.

#include <QComboBox>

namespace fluent {

class ComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit ComboBox(QWidget* parent = nullptr);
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
