#include "LirabelUI/library/widgets/ImportFilter.h"

#include "LirabelLocalization/L10n.h"

#include <QMimeDatabase>

#include <algorithm>
#include <utility>
#include <vector>

namespace ImportFilter {

namespace {

// The system's own type comments follow the system's language, which may
// not be the interface's; these kinds are the ones a reader knows.
QString kindLabel(const QMimeType &type)
{
    static const std::pair<const char *, const char *> known[] = {
        { "application/epub+zip", "Livres EPUB" },
        { "application/pdf", "Documents PDF" },
        { "text/plain", "Textes" },
        { "text/html", "Pages web" },
        { "text/markdown", "Textes Markdown" },
        { "application/vnd.comicbook+zip", "Bandes dessinées CBZ" },
    };
    for (const auto &[name, label] : known) {
        if (type.name() == QLatin1String(name))
            return L10n::string(QString::fromUtf8(label));
    }
    if (type.name().startsWith(QStringLiteral("audio/")))
        return L10n::string(QStringLiteral("Livres audio"));
    return L10n::string(QStringLiteral("Fichiers %1$@"), type.preferredSuffix().toUpper());
}

QString filter(const QString &label, const QStringList &patterns)
{
    return label + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

void addMissing(QStringList &into, const QStringList &patterns)
{
    for (const QString &pattern : patterns) {
        if (!into.contains(pattern))
            into.append(pattern);
    }
}

} // namespace

QStringList nameFilters(const QStringList &contentTypes)
{
    const QMimeDatabase database;
    QStringList everything;
    std::vector<std::pair<QString, QStringList>> kinds;
    for (const QString &name : contentTypes) {
        const QMimeType type = database.mimeTypeForName(name);
        const QStringList patterns = type.globPatterns();
        if (patterns.isEmpty())
            continue;
        addMissing(everything, patterns);
        const QString label = kindLabel(type);
        auto kind = std::find_if(kinds.begin(), kinds.end(), [&](const auto &k) { return k.first == label; });
        if (kind == kinds.end())
            kinds.emplace_back(label, patterns);
        else
            addMissing(kind->second, patterns);
    }
    if (everything.isEmpty())
        return {};
    QStringList filters { filter(L10n::string(QStringLiteral("Livres et livres audio")), everything) };
    for (const auto &[label, patterns] : kinds)
        filters.append(filter(label, patterns));
    return filters;
}

} // namespace ImportFilter
