#pragma once

// Loads on a worker, while the stores and the window are built, what the
// window's first frame would otherwise load on the GUI thread: the font
// database (fontconfig's configuration and the installed fonts, for the
// first line of text), the plural rules of the interface's language, the
// image format plugins (the style's PNG icons) and the SVG icon engine (the
// window icon). All are process-wide and behind their own locks: the GUI
// thread finds them ready or waits only for the rest. Once per process;
// needs the QGuiApplication.
namespace StartupWarmup {
void start();
}
