#pragma once

#include <QIcon>
#include <QString>
#include <QStyle>

// Toolbar icons: the desktop theme's when it has the named icon (or its
// symbolic variant, all some themes have), else a glyph drawn here in the
// palette's text colour at whatever size is asked, or the style's standard
// icon drawn in the palette's colour. Nothing is read or decoded from an
// image file while a window opens, and no action falls back on a style icon
// that means something else.
namespace GlyphIcon {

enum class Glyph { add, search, vocabulary, chart, translate, highlighter, hidden, visible, zoomIn, zoomOut, fitPage,
    fitWidth };

// The theme's icon called themeName, or the drawn glyph.
QIcon themed(const QString &themeName, Glyph fallback);

// The theme's icon called themeName, or widget's style's standard icon; both
// drawn in the palette's colour, since dark symbols vanish on a dark palette.
QIcon themed(const QWidget *widget, const char *themeName, QStyle::StandardPixmap fallback);

} // namespace GlyphIcon
