#include "fluent/views.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPainter>
#include <QStyledItemDelegate>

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
    ensureStyle();
    setItemDelegate(new ItemDelegate(this, false));
    setProperty("borderVisible", true);
    setShowGrid(false);
    setWordWrap(false);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setMinimumHeight(36);
    verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
    verticalHeader()->setHighlightSections(false);
    verticalHeader()->setDefaultSectionSize(38);
}

void TableWidget::setBorderVisible(bool visible)
{
    if (visible == borderVisible_) return;
    borderVisible_ = visible;
    setProperty("borderVisible", visible);
    style()->unpolish(this);
    style()->polish(this);
    update();
}

void TableWidget::setBorderRadius(int)
{
    // The radius is part of the shared sheet (8 px) so that every table looks the same.
}

}  // namespace fluent
