#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>

class QLabel;
class QWidget;

// Small pieces shared by the translation screens.
namespace TranslationWidgetKit {

// The orange of warnings and failures.
QColor warningColor();

// A freedesktop theme icon, or the bundled style's fallback.
QIcon icon(const char *themeName, int fallbackStandardPixmap);

// base scaled by factor, with weight.
QFont font(const QFont &base, double factor, QFont::Weight weight = QFont::Normal);

// A label for outside text (a book's, an engine's): plain text, wrapped.
QLabel *textLabel(const QString &objectName, QWidget *parent);

// Paints a label's text in the palette's secondary (placeholder) tone.
void makeSecondary(QLabel *label);

} // namespace TranslationWidgetKit
