#pragma once

// Item views with the layer's look: rounded frame, quiet grid, accent-tinted selection.

#include <QListWidget>
#include <QTableWidget>

namespace fluent {

// The view's current row when that row is selected, else -1. A click followed by a Ctrl-click leaves a current row
// that is not highlighted; commands that act on "the selected row" must not take it.
int selectedCurrentRow(const QAbstractItemView* view);

class ListWidget final : public QListWidget {
    Q_OBJECT
public:
    explicit ListWidget(QWidget* parent = nullptr);
};

class TableWidget final : public QTableWidget {
    Q_OBJECT
public:
    explicit TableWidget(QWidget* parent = nullptr);
    TableWidget(int rows, int columns, QWidget* parent = nullptr);

    void setBorderVisible(bool visible);  // the rounded outer frame (on by default)
    bool isBorderVisible() const { return borderVisible_; }
    void setBorderRadius(int radius);

private:
    void setup();
    bool borderVisible_ = true;
};

}  // namespace fluent
