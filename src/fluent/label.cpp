#include "fluent/label.h"

#include "fluent/theme.h"

namespace fluent {

FluentLabel::FluentLabel(QWidget* parent) : QLabel(parent)
{
    ensureStyle();
}

FluentLabel::FluentLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    ensureStyle();
}

}  // namespace fluent
