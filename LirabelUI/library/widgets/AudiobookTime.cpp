#include "LirabelUI/library/widgets/AudiobookTime.h"

#include <algorithm>
#include <cmath>

namespace AudiobookTime {

QString text(double seconds)
{
    if (!std::isfinite(seconds))
        return QStringLiteral("--:--");
    // Clamped before the cast: a huge reported length must not overflow the integer.
    constexpr double longest = 1e9;
    const auto whole = static_cast<qint64>(std::floor(std::clamp(seconds, 0.0, longest)));
    if (whole < 3600)
        return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2:%3")
        .arg(whole / 3600)
        .arg((whole % 3600) / 60, 2, 10, QLatin1Char('0'))
        .arg(whole % 60, 2, 10, QLatin1Char('0'));
}

} // namespace AudiobookTime
