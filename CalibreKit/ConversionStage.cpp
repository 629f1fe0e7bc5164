/*
 * Translates the server's progress text by comparing its beginning with a small table, where the
 * first matching row wins.
 */
#include "CalibreKit/ConversionStage.h"

#include "LirabelLocalization/L10n.h"

#include <array>

namespace CalibreKit::ConversionStage {

QString describe(const QString &serverMessage)
{
    const QString message = serverMessage.trimmed();
    if (message.isEmpty())
        return {};
    // The stages of calibre's conversion pipeline, in their order.
    struct Stage {
        const char *serverStart;
        const char *french;
    };
    static constexpr std::array stages {
        Stage { "Converting input", "Lecture du livre d'origine…" },
        Stage { "Running transforms", "Mise en forme du texte…" },
        Stage { "Creating", "Écriture du nouveau fichier…" },
        Stage { "Output saved", "Enregistrement du nouveau fichier…" },
    };
    for (const Stage &stage : stages) {
        // Matching the start alone lets the ending vary: "Converting input to HTML..." takes the
        // first row. The French texts need fromUtf8 for their accents, while the server starts are
        // plain ASCII.
        if (message.startsWith(QLatin1String(stage.serverStart), Qt::CaseInsensitive))
            return L10n::string(QString::fromUtf8(stage.french));
    }
    return L10n::string(QStringLiteral("Conversion en cours…"));
}

} // namespace CalibreKit::ConversionStage
