/*
 * Lists the offered playback speeds and formats a speed for display with the locale's digits and
 * decimal sign.
 */
#include "LirabelUI/core/PlaybackRate.h"

#include "LirabelLocalization/L10n.h"

#include <cmath>

namespace PlaybackRate {

const QList<double> &options()
{
    static const QList<double> values { 0.75, 1.0, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0 };
    return values;
}

QString label(double rate)
{
    return label(rate, L10n::locale());
}

QString label(double rate, const QLocale &locale)
{
    static const QChar times(0x00D7);
    // An infinite or NaN rate shows the sign alone.
    if (!std::isfinite(rate))
        return times;
    QLocale plain = locale;
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    QString number = plain.toString(rate, 'f', 2);
    const QString point = plain.decimalPoint();
    // 1.50 becomes "1.5×" and 2.00 "2×"; stripping stops at the point, so 10.00 keeps its "10".
    if (number.contains(point)) {
        while (number.endsWith(plain.zeroDigit()))
            number.chop(plain.zeroDigit().size());
        if (number.endsWith(point))
            number.chop(point.size());
    }
    return number + times;
}

} // namespace PlaybackRate
