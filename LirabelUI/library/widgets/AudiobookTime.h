#pragma once

#include <QString>

// Clock texts of the audiobook screen, the same in every language.
namespace AudiobookTime {

// "m:ss" under an hour, "h:mm:ss" from an hour on; negative times read 0:00.
// A time that is not a finite number (a narrator reporting no length) reads "--:--".
QString text(double seconds);

} // namespace AudiobookTime
