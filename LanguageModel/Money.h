#pragma once

#include <QString>

namespace LanguageModel {

// An amount as the user reads it, without currency: "2,50" in the interface's
// French formatting, whatever the system's locale.
QString formatAmount(double amount, int decimals = 2);

// An amount in US dollars as the user reads it: "2,50 $".
QString formatUSD(double amount, int decimals = 2);

} // namespace LanguageModel
