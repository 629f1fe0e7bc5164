/*
 * Words a duration as hours and two-digit minutes from 3600 seconds up, otherwise as minutes
 * alone; leftover seconds are dropped, so 59 gives 0.
 */
#include "LirabelUI/stats/ReadingDurationText.h"

#include "LirabelLocalization/L10n.h"

namespace ReadingDurationText {

QString format(qint64 seconds)
{
    if (seconds >= 3600) {
        const QString minutes = QStringLiteral("%1").arg((seconds % 3600) / 60, 2, 10, QLatin1Char('0'));
        return L10n::string(QStringLiteral("%1$@ h %2$@"), seconds / 3600, minutes);
    }
    return L10n::string(QStringLiteral("%1$@ min"), seconds / 60);
}

} // namespace ReadingDurationText
