#pragma once

// What every window of the application does alike, the main window's and
// any dialog's, made before a window or with none at all: Return presses the
// focused button, a menu closes once an entry is chosen however it was
// chosen, secondary text stays readable on the palette, Qt's chrome and
// combo boxes are named for screen readers, a window that closes gives the
// keyboard back to what opened it, a window says nothing to screen readers
// before it shows.
namespace SharedWindowBehaviour {

// Installs it for the whole process; does nothing without a QApplication
// (no widgets) and nothing the second time.
void install();

} // namespace SharedWindowBehaviour
