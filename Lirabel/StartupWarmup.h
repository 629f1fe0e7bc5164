#pragma once

// Loads on a worker, while the stores and the window are built, what the
// window's first frame would otherwise load on the GUI thread: the font
// database (fontconfig's configuration and the installed fonts, for the
// first line of text) and the image format plugins (the style's PNG icons,
// the window icon). Both are process-wide and behind Qt's own locks: the GUI
// thread finds them ready or waits only for the rest. Once per process;
// needs the QGuiApplication.
namespace StartupWarmup {
void start();
}
