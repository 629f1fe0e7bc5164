/*
 * Appends two feedback actions to the given menu; nothing is cleared first, so a second call on
 * the same menu would add them again.
 */
#include "LirabelUI/settings/widgets/LirabelHelpCommands.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelUI/settings/FeedbackCenter.h"

#include <QMenu>

namespace LirabelHelpCommands {

void addTo(QMenu *helpMenu)
{
    // An empty menu gets no leading separator.
    if (!helpMenu->isEmpty())
        helpMenu->addSeparator();
    helpMenu->addAction(L10n::string(QStringLiteral("Signaler un problème…")),
        [] { FeedbackCenter::present(Feedback::Kind::bug); });
    helpMenu->addAction(L10n::string(QStringLiteral("Proposer une fonctionnalité…")),
        [] { FeedbackCenter::present(Feedback::Kind::suggestion); });
}

} // namespace LirabelHelpCommands
