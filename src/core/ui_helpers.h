#pragma once

// The two constructors every form uses: the date field and the horizontal row of controls.

#include <QDate>
#include <QHBoxLayout>

#include <initializer_list>

namespace fluent {
class FastCalendarPicker;
}

namespace tamsel {

// A new calendar date picker without parent: format "yyyy-MM-dd", set to `today`, minimum width 150, tooltip
// "点击选择日期". Callers pass nothing; tests pass the day they need.
fluent::FastCalendarPicker* date_picker(const QDate& today = QDate::currentDate());

// A new horizontal layout without parent, spacing 12, holding `widgets` in order (stretch 0, no stretch items).
QHBoxLayout* row(std::initializer_list<QWidget*> widgets);

template <typename... Widgets>
QHBoxLayout* row(Widgets*... widgets)
{
    return row(std::initializer_list<QWidget*>{static_cast<QWidget*>(widgets)...});
}

}  // namespace tamsel
