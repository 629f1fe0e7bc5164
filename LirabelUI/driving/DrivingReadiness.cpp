/*
 * Builds the summary sentence from the counts, leaving out each part whose count is zero.
 */
#include "LirabelUI/driving/DrivingReadiness.h"

#include "LirabelLocalization/L10n.h"

#include <QStringList>

QString DrivingReadiness::summary() const
{
    if (itemCount < 1)
        return L10n::string(QStringLiteral("Rien à écouter hors-ligne pour ce livre."));
    QStringList parts;
    if (digestCount >= 1)
        parts << L10n::stringCount(QStringLiteral("%lld résumés"), digestCount);
    if (includesBook)
        parts << L10n::string(QStringLiteral("le livre"));
    // The joining word appears only when both parts exist: 2 digests with the book are joined,
    // while the book alone stands by itself.
    QString text = parts.join(L10n::string(QStringLiteral(" et ")));
    if (totalMinutes >= 1)
        text += L10n::string(QStringLiteral(", environ %1$@ min"), QString::number(totalMinutes));
    return text + L10n::string(QStringLiteral(" — tout est sur l'appareil."));
}
