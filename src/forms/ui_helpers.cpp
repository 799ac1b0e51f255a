/*
 * Builders shared by the pages: a light and dark style-sheet pair, the content widget of a
 * scrolling page, the date picker, and a row of controls.
 */
#include "forms/ui_helpers.h"

#include "fluent/calendar_picker.h"
#include "fluent/fluent.h"

#include <QVBoxLayout>

namespace tamsel {

void themed(QWidget* widget, const QString& light, const QString& dark)
{
    // The pair is stored on the widget first; the next line then adds a CustomStyleSheet built for
    // the same widget.
    fluent::setCustomStyleSheet(widget, light, dark);
    fluent::addStyleSheet(widget, fluent::CustomStyleSheet(widget));
}

PageBody page_body(fluent::ScrollArea* area, const QString& name, int spacing)
{
    area->setObjectName(name);
    area->setWidgetResizable(true);
    // Created without a parent; it is owned by the area once the caller passes it to setWidget.
    auto* content = new QWidget();
    const QString content_name = name + QStringLiteral("Content");
    content->setObjectName(content_name);
    themed(area, QStringLiteral("QScrollArea {border: none; background: #f5f5f5;}"),
           QStringLiteral("QScrollArea {border: none; background: #202020;}"));
    // The object-name selector confines the background to the content widget itself. For the name
    // "home", the light sheet is "QWidget#homeContent {background: #f5f5f5;}".
    themed(content, QStringLiteral("QWidget#") + content_name + QStringLiteral(" {background: #f5f5f5;}"),
           QStringLiteral("QWidget#") + content_name + QStringLiteral(" {background: #202020;}"));

    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(28, 24, 28, 24);
    layout->setSpacing(spacing);
    return {content, layout};
}

fluent::FastCalendarPicker* date_picker(const QDate& today)
{
    auto* picker = new fluent::FastCalendarPicker();
    picker->setDateFormat(QStringLiteral("yyyy-MM-dd"));
    picker->setDate(today);
    picker->setMinimumWidth(150);
    picker->setToolTip(QStringLiteral("点击选择日期"));
    return picker;
}

QHBoxLayout* row(std::initializer_list<QWidget*> widgets)
{
    auto* layout = new QHBoxLayout();
    layout->setSpacing(12);
    for (QWidget* w : widgets) layout->addWidget(w);
    return layout;
}

}  // namespace tamsel
