#pragma once

#include <QIcon>

// A one-colour icon (a bundled symbol, a style's or theme's dark glyph)
// painted in the palette's button text colour when it is drawn, so that it
// stays visible on a dark palette as on a light one.
namespace PaletteIcon {

// source's shape in the palette's colour, disabled as the palette disables text.
QIcon following(const QIcon &source);

} // namespace PaletteIcon
