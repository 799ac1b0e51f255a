#include "fluent/views.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPainter>
#include <QStyledItemDelegate>

#include "fluent/input_policy.h"
#include "fluent/theme.h"

namespace fluent {

namespace {

// Dark ink on light colours, white on dark ones (relative luminance).
QColor readableOn(const QColor& background)
{
    const double luminance = 0.2126 * background.redF() + 0.7152 * background.greenF() + 0.0722 * background.blueF();
    return luminance > 0.5 ? QColor(0x1b, 0x1b, 0x1b) : QColor(Qt::white);
}

// Rows keep the sheet's padding for their text, but widgets put into rows (and editors) get the whole row; a
// selected list row carries the accent pill. An item's own background shows (the sheet's item rule would paint
// its panel over it), with text that reads on it unless the item names its own text colour.
class ItemDelegate final : public QStyledItemDelegate {
public:
    ItemDelegate(QObject* parent, bool pill) : QStyledItemDelegate(parent), pill_(pill) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // A cell being edited is a field of the page like any other.
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        setWheelNeedsFocus(editor);
        passFileDrops(editor);
        return editor;
    }

    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        editor->setGeometry(option.rect);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QVariant own = index.data(Qt::BackgroundRole);
        const QBrush brush = own.canConvert<QBrush>() ? own.value<QBrush>() : QBrush();
        if (brush.style() != Qt::NoBrush && !(option.state & QStyle::State_Selected)) {
            painter->fillRect(option.rect, brush);
            // The hover fill would hide the colour and the text chosen for it.
            QStyleOptionViewItem plain(option);
            plain.state &= ~QStyle::State_MouseOver;
            QStyledItemDelegate::paint(painter, plain, index);
        } else {
            QStyledItemDelegate::paint(painter, option, index);
        }
        if (!pill_ || !(option.state & QStyle::State_Selected)) return;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(fluent::colors().accent);
        const QRectF r = option.rect;
        const qreal h = qMin<qreal>(16, r.height() - 8);
        painter->drawRoundedRect(QRectF(r.left(), r.center().y() - h / 2, 3, h), 1.5, 1.5);
        painter->restore();
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (option->backgroundBrush.style() != Qt::NoBrush && !index.data(Qt::ForegroundRole).isValid())
            option->palette.setColor(QPalette::Text, readableOn(option->backgroundBrush.color()));
    }

private:
    bool pill_;
};

// The table look shared by the item table and the model table.
void setup_table(QTableView* table)
{
    ensureStyle();
    passFileDrops(table);
    table->setItemDelegate(new ItemDelegate(table, false));
    table->setProperty("borderVisible", true);
    table->setShowGrid(false);
    table->setWordWrap(false);
    table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    table->horizontalHeader()->setHighlightSections(false);
    table->horizontalHeader()->setMinimumHeight(36);
    table->verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
    table->verticalHeader()->setHighlightSections(false);
    table->verticalHeader()->setDefaultSectionSize(38);
}

void set_border_visible(QTableView* table, bool visible)
{
    table->setProperty("borderVisible", visible);
    table->style()->unpolish(table);
    table->style()->polish(table);
    table->update();
}

}  // namespace

int selectedCurrentRow(const QAbstractItemView* view)
{
    const QItemSelectionModel* selection = view ? view->selectionModel() : nullptr;
    if (!selection) return -1;
    const QModelIndex current = selection->currentIndex();
    if (!current.isValid() || !selection->isSelected(current)) return -1;
    return current.row();
}

ListWidget::ListWidget(QWidget* parent) : QListWidget(parent)
{
    ensureStyle();
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    passFileDrops(this);
    setItemDelegate(new ItemDelegate(this, true));
}

TableWidget::TableWidget(QWidget* parent) : QTableWidget(parent)
{
    setup();
}

TableWidget::TableWidget(int rows, int columns, QWidget* parent) : QTableWidget(rows, columns, parent)
{
    setup();
}

void TableWidget::setup()
{
    setup_table(this);
}

void TableWidget::setBorderVisible(bool visible)
{
    if (visible == borderVisible_) return;
    borderVisible_ = visible;
    set_border_visible(this, visible);
}

void TableWidget::setBorderRadius(int)
{
    // The radius is part of the shared sheet (8 px) so that every table looks the same.
}

TableView::TableView(QWidget* parent) : QTableView(parent)
{
    setup_table(this);
}

void TableView::setBorderVisible(bool visible)
{
    if (visible == borderVisible_) return;
    borderVisible_ = visible;
    set_border_visible(this, visible);
}

int TableView::rowCount() const
{
    return model() ? model()->rowCount() : 0;
}

int TableView::columnCount() const
{
    return model() ? model()->columnCount() : 0;
}

int TableView::currentRow() const
{
    return currentIndex().row();
}

void TableView::setCurrentCell(int row, int column)
{
    setCurrentIndex(model() ? model()->index(row, column) : QModelIndex());
}

}  // namespace fluent
