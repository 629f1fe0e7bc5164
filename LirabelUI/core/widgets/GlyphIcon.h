#pragma once

#include <QIcon>
#include <QString>

// Toolbar icons: the desktop theme's when it has the named icon, else a glyph
// drawn here in the palette's text colour at whatever size is asked. Nothing
// is read or decoded from an image file while a window opens, and no action
// falls back on a style icon that means something else.
namespace GlyphIcon {

enum class Glyph { add, search, vocabulary, chart, translate, highlighter, hidden, visible };

// The theme's icon called themeName, or the drawn glyph.
QIcon themed(const QString &themeName, Glyph fallback);

} // namespace GlyphIcon
