#pragma once

#include "LirabelUI/core/widgets/ScaledFont.h"

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QString>

class QLabel;
class QWidget;

// Small pieces shared by the translation screens.
namespace TranslationWidgetKit {

// The orange of warnings and failures.
QColor warningColor();

// A freedesktop theme icon, or the bundled style's fallback.
QIcon icon(const char *themeName, int fallbackStandardPixmap);

// The icon at size, painted in one colour (a symbolic icon in green, orange…).
QPixmap tinted(const QIcon &icon, const QColor &colour, int size);

// The green of a finished translation.
QColor doneColor();

// base scaled by factor, with weight.
inline QFont font(const QFont &base, double factor, QFont::Weight weight = QFont::Normal)
{
    return CoreWidgets::scaledFont(base, factor, weight);
}

// The grey of secondary text for a widget's palette.
QColor secondaryColor(const QWidget *widget);

// Paints a label's text in the secondary tone.
void makeSecondary(QLabel *label);

} // namespace TranslationWidgetKit
