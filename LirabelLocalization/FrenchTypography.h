#pragma once

#include <QString>

// How French is printed: a no-break space before « : ; ? ! » and inside « »,
// so a colon or a closing guillemet never starts a line. Applied once, to
// our own texts as the catalogue gives them, before any argument fills them:
// book titles, server replies and file names keep their own spacing.
namespace FrenchTypography {

// The one space used before high punctuation and inside guillemets.
inline constexpr QChar noBreakSpace = QChar(0x00A0);

// text with every space before « : ; ? ! » and after « made a no-break space,
// and one added where a word runs straight into « ; ? ! » (or into a colon
// that ends a clause). A colon inside an address or a time is left alone.
QString apply(const QString &text);

} // namespace FrenchTypography
