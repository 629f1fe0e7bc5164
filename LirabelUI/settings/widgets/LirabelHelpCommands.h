#pragma once

class QMenu;

// The application's entries of the Help menu, added after the standard ones:
// the two feedback entries, which ask the shared feedback centre for the
// sheet. There is no rating entry: this platform has no store install.
namespace LirabelHelpCommands {

void addTo(QMenu *helpMenu);

} // namespace LirabelHelpCommands
