/*
 * Builds the shared form pieces: a date picker set to a given day, and a horizontal row with
 * spacing 12; each returns a new object without parent, owned by whatever it is placed into.
 */
#include "core/ui_helpers.h"

#include "fluent/calendar_picker.h"

namespace tamsel {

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
