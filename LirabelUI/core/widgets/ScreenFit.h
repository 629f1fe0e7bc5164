#pragma once

#include <QSize>

class QWidget;

// Window sizes that stay within the screen: on a small or scaled screen
// (1280×800 at 150 % is 853×533 logical pixels) a window asking for more
// would put its buttons off screen.
namespace ScreenFit {

// The part of wanted that fits the screen window is on, less room for the
// desktop's panels and the window frame.
QSize within(const QWidget *window, QSize wanted);
// Sets window's minimum size to wanted, or to what fits its screen.
void setMinimumSize(QWidget *window, QSize wanted);
// Resizes window to wanted, or to what fits its screen.
void resize(QWidget *window, QSize wanted);

} // namespace ScreenFit
