/*
 * Copies the base font, multiplies its point size by the factor, and sets the weight.
 */
#include "LirabelUI/core/widgets/ScaledFont.h"

namespace CoreWidgets {

QFont scaledFont(const QFont &base, double factor, QFont::Weight weight)
{
    QFont font = base;
    // A font sized in pixels reports -1 here.
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * factor);
    font.setWeight(weight);
    return font;
}

} // namespace CoreWidgets
