#pragma once

// Assistive tools hear nothing of a window until it first shows. Qt tells
// them of each name set, each control enabled and each child shown while a
// window is built and laid out: the reader sent a screen reader over a
// hundred events as it opened, which Orca handles one by one before the keys
// typed after it (it fell a second behind). A window not shown yet is out of
// their reach; once it shows they read it as it is then.
namespace UnseenWindowsQuiet {

// Installs it for the whole process, before any window shows; nothing the
// second time.
void install();

} // namespace UnseenWindowsQuiet
