/*
 * Builds every type-ramp label the same way: it calls ensureStyle, then sets the font's pixel size
 * and, for strong labels, semibold weight.
 */
#include "fluent/label.h"

#include "fluent/theme.h"

namespace fluent {

FluentLabel::FluentLabel(const QString& text, QWidget* parent, int pixelSize, bool strong) : QLabel(text, parent)
{
    ensureStyle();
    QFont f = font();
    f.setPixelSize(pixelSize);
    if (strong) f.setWeight(QFont::DemiBold);
    setFont(f);
}

}  // namespace fluent
