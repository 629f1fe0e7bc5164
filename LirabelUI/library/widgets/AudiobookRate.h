#pragma once

class QSettings;

// The speed every audiobook plays at, kept in the user defaults.
namespace AudiobookRate {

// The user-defaults key of the speed.
inline constexpr const char *key = "lirabel.audiobook.rate";

// The stored speed; 1.0 when none is stored or the stored value is not a
// positive finite number (a hand-edited file must not reach the player).
double stored(const QSettings &defaults);

// Stores the speed; false when the defaults could not be written.
bool store(QSettings &defaults, double rate);

} // namespace AudiobookRate
