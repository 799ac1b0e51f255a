#include "fluent/views.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTextDocument>
#include <QToolTip>

#include <algorithm>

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
        if (qobject_cast<QComboBox*>(editor))
            passWheel(editor);
        else
            setWheelNeedsFocus(editor);
        passFileDrops(editor);
        return editor;
    }

    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        editor->setGeometry(option.rect);
    }

    // A text cut to its column shows whole in the tooltip, above the cell's own tooltip if it has one.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override
    {
        if (event && view && event->type() == QEvent::ToolTip && index.isValid()) {
            QStyleOptionViewItem item(option);
            initStyleOption(&item, index);
            if (isCut(item, view)) {
                const QString tip = wholeTextTip(item.text, index.data(Qt::ToolTipRole).toString());
                QToolTip::showText(event->globalPos(), tip, view, option.rect);
                return true;
            }
        }
        return QStyledItemDelegate::helpEvent(event, view, option, index);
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
    // The text is wider than the room its cell gives it (the style draws it elided), or runs past the edge of the
    // view (a drop-down's list as wide as the screen, its longest entry wider still).
    static bool isCut(const QStyleOptionViewItem& item, const QAbstractItemView* view)
    {
        if (!(item.features & QStyleOptionViewItem::HasDisplay) || item.text.isEmpty()) return false;
        const QWidget* widget = item.widget;
        const QStyle* style = widget ? widget->style() : QApplication::style();
        const QRect room = style->subElementRect(QStyle::SE_ItemViewItemText, &item, widget) & view->viewport()->rect();
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        QString text = item.text;
        text.replace(u'\n', QChar::LineSeparator);
        return item.fontMetrics.horizontalAdvance(text) > room.width() - 2 * margin;
    }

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

// The height that shows the header and `rows` rows whole, with room for a horizontal scroll bar.
int rows_height(const QTableView* table, int rows)
{
    const QHeaderView* header = table->horizontalHeader();
    const int head = header->isHidden() ? 0 : std::max(header->sizeHint().height(), header->minimumHeight());
    const int bar = table->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff
                        ? 0
                        : table->horizontalScrollBar()->sizeHint().height();
    return head + rows * table->verticalHeader()->defaultSectionSize() + bar + 2 * table->frameWidth();
}

QSize with_rows(QSize hint, const QTableView* table, int rows)
{
    if (rows > 0) hint.setHeight(std::max(hint.height(), rows_height(table, rows)));
    return hint;
}

void set_border_visible(QTableView* table, bool visible)
{
    table->setProperty("borderVisible", visible);
    table->style()->unpolish(table);
    table->style()->polish(table);
    table->update();
}

}  // namespace

QString wholeTextTip(const QString& text, const QString& own)
{
    QString tip = Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
    if (!own.isEmpty()) tip += Qt::mightBeRichText(own) ? own : Qt::convertFromPlainText(own, Qt::WhiteSpaceNormal);
    return tip;
}

QStyledItemDelegate* newListDelegate(QObject* parent)
{
    return new ItemDelegate(parent, false);
}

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

void TableWidget::setMinimumVisibleRows(int rows)
{
    minimumRows_ = std::max(0, rows);
    updateGeometry();
}

QSize TableWidget::minimumSizeHint() const
{
    return with_rows(QTableWidget::minimumSizeHint(), this, minimumRows_);
}

QSize TableWidget::sizeHint() const
{
    return with_rows(QTableWidget::sizeHint(), this, minimumRows_);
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

void TableView::setMinimumVisibleRows(int rows)
{
    minimumRows_ = std::max(0, rows);
    updateGeometry();
}

QSize TableView::minimumSizeHint() const
{
    return with_rows(QTableView::minimumSizeHint(), this, minimumRows_);
}

QSize TableView::sizeHint() const
{
    return with_rows(QTableView::sizeHint(), this, minimumRows_);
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
