// The owner's page factory and message bar, which every page of the program uses.

#include "shell/main_window.h"

#include "forms/ui_helpers.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace tamsel {

namespace {

// Each info bar stays open for seven seconds.
constexpr int kNotifyMs = 7000;

}  // namespace

// Builds a scroll area with the title and a wrapped subtitle at the top, files it in the
// navigation at the top or bottom, and returns the area with its layout so the caller adds its
// controls below.
NavPage Window::page(const QString& name, const QString& title, const QString& subtitle, fluent::FluentIcon icon,
                     bool bottom)
{
    auto* area = new fluent::ScrollArea(this);
    const auto [content, layout] = page_body(area, name, 16);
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
    // An error shows the error bar; anything else shows the success bar. Both are parented to the
    // window.
    if (error)
        fluent::InfoBar::error(title, message, kNotifyMs, this);
    else
        fluent::InfoBar::success(title, message, kNotifyMs, this);
}

}  // namespace tamsel
