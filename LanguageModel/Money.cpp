#include "LanguageModel/Money.h"

#include <cmath>

namespace LanguageModel {

QString formatUSD(double amount, int decimals)
{
    // QString::number never uses the locale.
    const double shown = std::isfinite(amount) ? amount : 0.0;
    return QString::number(shown, 'f', decimals) + QStringLiteral(" $");
}

} // namespace LanguageModel
