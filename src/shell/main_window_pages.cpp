// The owner's page factory and message bar, which every page of the program uses.

#include "shell/main_window.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace tamsel {

namespace {

constexpr int kNotifyMs = 7000;

void themed(QWidget* widget, const QString& light, const QString& dark)
{
    fluent::setCustomStyleSheet(widget, light, dark);
    fluent::addStyleSheet(widget, fluent::CustomStyleSheet(widget));
}

}  // namespace

NavPage Window::page(const QString& name, const QString& title, const QString& subtitle, fluent::FluentIcon icon,
                     bool bottom)
{
    auto* area = new fluent::ScrollArea(this);
    area->setObjectName(name);
    area->setWidgetResizable(true);
    auto* content = new QWidget();
    content->setObjectName(name + u"Content"_s);
    themed(area, u"QScrollArea {border: none; background: #f5f5f5;}"_s,
           u"QScrollArea {border: none; background: #202020;}"_s);
    themed(content, u"QWidget#"_s + name + u"Content {background: #f5f5f5;}"_s,
           u"QWidget#"_s + name + u"Content {background: #202020;}"_s);

    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(28, 24, 28, 24);
    layout->setSpacing(16);
    layout->addWidget(new fluent::TitleLabel(title));
    auto* caption = new fluent::BodyLabel(subtitle);
    caption->setWordWrap(true);
    layout->addWidget(caption);
    area->setWidget(content);

    addSubInterface(area, icon, title,
                    bottom ? fluent::NavigationItemPosition::BOTTOM : fluent::NavigationItemPosition::TOP);
    return {area, layout};
}

void Window::notify(const QString& title, const QString& message, bool error)
{
    if (error)
        fluent::InfoBar::error(title, message, kNotifyMs, this);
    else
        fluent::InfoBar::success(title, message, kNotifyMs, this);
}

}  // namespace tamsel
