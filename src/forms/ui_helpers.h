#pragma once

// The constructors every page and form uses: the themed page background, the date field and the horizontal row of
// controls.

#include <QDate>
#include <QHBoxLayout>
#include <QString>

#include <initializer_list>

class QVBoxLayout;
class QWidget;

namespace fluent {
class FastCalendarPicker;
class ScrollArea;
}  // namespace fluent

namespace tamsel {

// The rows a page's main table shows at least: fewer make a list hard to work in. A window too small for the form
// and that many rows scrolls the page instead; a larger one gives the table the rest of the page.
constexpr int MAIN_TABLE_ROWS = 8;

// Gives `widget` one style sheet for the light theme and one for the dark, and follows the theme when it changes.
void themed(QWidget* widget, const QString& light, const QString& dark);

// A scrolling page's content: the widget the area is to hold and the vertical layout its caller fills.
struct PageBody {
    QWidget* content = nullptr;
    QVBoxLayout* layout = nullptr;
};

// Names `area` `name`, makes it resizable on the page background (#f5f5f5 light, #202020 dark, no border) and
// creates its content widget "<name>Content" on the same background, laid out with margins 28,24,28,24 and
// `spacing`. The caller puts the content in the area (setWidget) once it has filled it.
PageBody page_body(fluent::ScrollArea* area, const QString& name, int spacing);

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
