#pragma once

// Single-line text fields: a light field with an accent underline while focused. Dropped files are not taken as
// text: they go on to the window.

#include <QLineEdit>

namespace fluent {

class LineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit LineEdit(QWidget* parent = nullptr);
    explicit LineEdit(const QString& text, QWidget* parent = nullptr);
};

// A search field: a search button at the end (also Return) and a clear button while it holds text.
class SearchLineEdit final : public LineEdit {
    Q_OBJECT
public:
    explicit SearchLineEdit(QWidget* parent = nullptr);

    void search();  // emits searchSignal with the current text
    void clear();   // empties the field and emits clearSignal

signals:
    void searchSignal(const QString& text);
    void clearSignal();

private:
    QAction* clearAction_ = nullptr;
    QAction* searchAction_ = nullptr;
};

}  // namespace fluent
