#pragma once

#include <QString>

namespace LanguageModel {

// An amount in US dollars as the user reads it: "2.50 $". Always a point as
// decimal separator, whatever the locale, so amounts read the same everywhere.
QString formatUSD(double amount, int decimals = 2);

} // namespace LanguageModel
