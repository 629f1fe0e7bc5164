#pragma once

#include <QByteArray>

#include <functional>
#include <memory>

class QSettings;
class QString;

// The user defaults' INI file under the rule every store follows: QSettings
// itself reads random bytes as keys and writes them back, loses what follows
// a cut silently, and never says when its file cannot be read or written.
namespace SettingsFileCheck {

// The defaults make() gives over the INI file at path, unless what is there
// is not a regular file: QSettings would open it at once, and a FIFO would
// hold the start before any window. The defaults then live in memory for
// this run, the file is left as it is, and checked() tells the user.
std::unique_ptr<QSettings> unlessRefused(
    const QString &path, const std::function<std::unique_ptr<QSettings>()> &make);

// Looks at the file behind defaults, just made: a damaged one is kept aside
// and the defaults start afresh; one that cannot be read or written is left
// as it is; an empty one is kept. In each case the user is told (through
// StoreNotices). Returns defaults.
std::unique_ptr<QSettings> checked(std::unique_ptr<QSettings> defaults);

// True for bytes that QSettings did not write whole: text that is not UTF-8,
// or a line (the last one included, with or without its line break) that is
// neither a section, a key nor a comment.
bool isDamaged(const QByteArray &bytes);

} // namespace SettingsFileCheck
