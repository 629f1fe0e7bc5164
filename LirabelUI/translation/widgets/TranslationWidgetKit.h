#pragma once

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
QFont font(const QFont &base, double factor, QFont::Weight weight = QFont::Normal);

// A label for outside text (a book's, an engine's): plain text, wrapped.
QLabel *textLabel(const QString &objectName, QWidget *parent);

// The grey of secondary text for a widget's palette.
QColor secondaryColor(const QWidget *widget);

// Paints a label's text in the secondary tone.
void makeSecondary(QLabel *label);

} // namespace TranslationWidgetKit
