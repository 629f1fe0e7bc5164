#pragma once

class QWidget;

// The window the user sees on top of another: the last sheet, reader or
// alert opened over it (they are modal to it), or the window itself.
namespace TopWindow {

// The topmost modal window whose chain of parents leads to widget's window,
// else widget itself.
QWidget *over(QWidget *widget);

// Raises and activates what is on top of widget's window, never that window
// over what is open on it.
void bringForward(QWidget *widget);

} // namespace TopWindow
