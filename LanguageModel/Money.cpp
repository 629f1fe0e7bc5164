#include "LanguageModel/Money.h"

#include "LirabelLocalization/L10n.h"

#include <cmath>

namespace LanguageModel {

QString formatAmount(double amount, int decimals)
{
    const double shown = std::isfinite(amount) ? amount : 0.0;
    // No thousands separator, like every number the catalogue formats.
    QLocale locale = L10n::locale();
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(shown, 'f', decimals);
}

QString formatUSD(double amount, int decimals)
{
    return formatAmount(amount, decimals) + QStringLiteral(" $");
}

} // namespace LanguageModel
