#pragma once

#include <QByteArray>

#include <memory>

class QSettings;

// The user defaults' INI file under the rule every store follows: QSettings
// itself reads random bytes as keys and writes them back, loses what follows
// a cut silently, and never says when its file cannot be read or written.
namespace SettingsFileCheck {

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
