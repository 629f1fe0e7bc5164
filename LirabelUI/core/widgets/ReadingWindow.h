#pragma once

class QWidget;

// A window opened over another that users read in (the reader), told to
// assistive tools as a window, not as a dialog to answer: a screen reader
// reads a dialog's every text again whenever it comes back (a menu or a
// sheet closed over it) and names it before each notice said in it.
namespace ReadingWindow {

void expose(QWidget *window);

} // namespace ReadingWindow
