#pragma once

// Item views with the layer's look: rounded frame, quiet grid, accent-tinted selection. A cell whose text is cut
// to its column shows the whole text in its tooltip. Neither the views nor the editors of their cells take dropped
// files: those go on to the window.

#include <QListWidget>
#include <QTableView>
#include <QTableWidget>

class QStyledItemDelegate;

namespace fluent {

// The rows of this layer's lists, for a list another widget holds (a drop-down's): a cut text shows whole in its
// tooltip.
QStyledItemDelegate* newListDelegate(QObject* parent);

// The tooltip of a text cut to its room: the whole text, escaped, above the widget's own tooltip `own` if any.
QString wholeTextTip(const QString& text, const QString& own);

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
    // Asks its layout for room to show the header and `rows` rows whole (0: no such wish).
    void setMinimumVisibleRows(int rows);
    int minimumVisibleRows() const { return minimumRows_; }

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

private:
    void setup();
    bool borderVisible_ = true;
    int minimumRows_ = 0;
};

// The same table over a model of the caller's: for long lists, where one item object per cell would cost more
// than the data itself. Row and cell conveniences mirror TableWidget's.
class TableView final : public QTableView {
    Q_OBJECT
public:
    explicit TableView(QWidget* parent = nullptr);

    void setBorderVisible(bool visible);  // the rounded outer frame (on by default)
    bool isBorderVisible() const { return borderVisible_; }
    // As TableWidget's.
    void setMinimumVisibleRows(int rows);
    int minimumVisibleRows() const { return minimumRows_; }

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

    int rowCount() const;
    int columnCount() const;
    int currentRow() const;  // -1 when no cell is current
    // Makes the cell current (and selects it as the selection mode says); (-1, -1) clears the current cell.
    void setCurrentCell(int row, int column);

private:
    bool borderVisible_ = true;
    int minimumRows_ = 0;
};

}  // namespace fluent
