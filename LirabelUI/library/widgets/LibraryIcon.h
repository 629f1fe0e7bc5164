#pragma once

#include <QIcon>
#include <QString>

// The library toolbar's icons: the desktop theme's when it has the named
// icon, else a glyph drawn here at whatever size is asked. Nothing is read or
// decoded from an image file while the window opens.
namespace LibraryIcon {

enum class Glyph { add, search, vocabulary, chart };

// The theme's icon called themeName, or the drawn glyph.
QIcon themed(const QString &themeName, Glyph fallback);

} // namespace LibraryIcon
