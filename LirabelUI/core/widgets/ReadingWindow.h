#pragma once

class QWidget;

// A window opened over another that users read in (the reader), told to
// assistive tools as a window, not as a dialog to answer: a screen reader
// reads a dialog's every text again whenever it comes back (a menu or a
// sheet closed over it) and names it before each notice said in it.
namespace ReadingWindow {

void expose(QWidget *window);

// The dialog reading windows open from (the book's sheet), told to
// assistive tools as not showing while one of them covers it: Orca named it
// "1 unfocused dialog" with the reader each time the reader came, a dialog
// out of reach under it. It stays shown, so the desktop gives it the keys
// back as the reader closes.
void exposeOpener(QWidget *dialog);

} // namespace ReadingWindow
