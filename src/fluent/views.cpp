#include "fluent/views.h"

#include <QHeaderView>

#include "fluent/theme.h"

namespace fluent {

ListWidget::ListWidget(QWidget* parent) : QListWidget(parent)
{
    ensureStyle();
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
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
