#pragma once

#include <QFont>

namespace CoreWidgets {

// base scaled by factor (a font sized in pixels keeps its size), with that weight.
QFont scaledFont(const QFont &base, double factor, QFont::Weight weight = QFont::Normal);

} // namespace CoreWidgets
