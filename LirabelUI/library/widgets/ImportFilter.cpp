/*
 * Turns MIME types and a set of extensions into the name filters of a file dialog. nameFilters
 * asks Qt's type database for each type's suffixes, keeps those in the set, and groups them under
 * the label that kindLabel gives. The list of all patterns grows in the same pass, so the
 * extensions no type claimed are found afterwards by difference. forLibraryImport runs this with
 * the library's own types and extensions.
 */
#include "LirabelUI/library/widgets/ImportFilter.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelUI/library/Audiobook.h"
#include "LirabelUI/library/LocalLibraryStore.h"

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
    // The match is exact, and mimeTypeForName has already resolved aliases, so the table must hold
    // canonical names.
    for (const auto &[name, label] : known) {
        if (type.name() == QLatin1String(name))
            return L10n::string(QString::fromUtf8(label));
    }
    // One label for the whole family is what makes nameFilters merge these types: audio/mpeg and
    // audio/flac end up in one entry.
    if (type.name().startsWith(QStringLiteral("audio/")))
        return L10n::string(QStringLiteral("Livres audio"));
    return L10n::string(QStringLiteral("Fichiers %1$@"), type.preferredSuffix().toUpper());
}

QString filter(const QString &label, const QStringList &patterns)
{
    // QFileDialog reads the patterns between the parentheses, separated by spaces: "Livres EPUB"
    // with "*.epub" gives "Livres EPUB (*.epub)".
    return label + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

void addMissing(QStringList &into, const QStringList &patterns)
{
    for (const QString &pattern : patterns) {
        if (!into.contains(pattern))
            into.append(pattern);
    }
}

// The type's patterns the importer takes: its own extensions, written
// "*.epub", never the database's odd globs ("*,v", "README*") nor the
// extensions the importer refuses ("*.asc" for a text).
QStringList importablePatterns(const QMimeType &type, const QSet<QString> &extensions)
{
    QStringList patterns;
    for (const QString &suffix : type.suffixes()) {
        // The set holds lower-case extensions, so the suffix is lowered before the lookup;
        // suffixes that differ only in case then give one pattern.
        const QString extension = suffix.toLower();
        const QString pattern = QStringLiteral("*.") + extension;
        if (extensions.contains(extension) && !patterns.contains(pattern))
            patterns.append(pattern);
    }
    return patterns;
}

} // namespace

QStringList nameFilters(const QStringList &contentTypes, const QSet<QString> &extensions)
{
    const QMimeDatabase database;
    QStringList everything;
    std::vector<std::pair<QString, QStringList>> kinds;
    for (const QString &name : contentTypes) {
        const QMimeType type = database.mimeTypeForName(name);
        const QStringList patterns = importablePatterns(type, extensions);
        // A name the database does not know gives an invalid type without suffixes, which ends
        // here too.
        if (patterns.isEmpty())
            continue;
        addMissing(everything, patterns);
        const QString label = kindLabel(type);
        // The label is the key, and the linear search over a vector keeps the kinds in the order
        // of contentTypes.
        auto kind = std::find_if(kinds.begin(), kinds.end(), [&](const auto &k) { return k.first == label; });
        if (kind == kinds.end())
            kinds.emplace_back(label, patterns);
        else
            addMissing(kind->second, patterns);
    }
    // An extension the type database does not know (htmlz) is still taken.
    QStringList unknown;
    for (const QString &extension : extensions) {
        if (!everything.contains(QStringLiteral("*.") + extension))
            unknown.append(QStringLiteral("*.") + extension);
    }
    // A QSet iterates in no fixed order; sorting keeps the filter's text the same from one opening
    // to the next.
    unknown.sort();
    everything.append(unknown);
    // Reached only when extensions is empty: any extension is in the list by now, through its type
    // or through unknown.
    if (everything.isEmpty())
        return {};
    QStringList filters { filter(L10n::string(QStringLiteral("Livres et livres audio")), everything) };
    for (const auto &[label, patterns] : kinds)
        filters.append(filter(label, patterns));
    return filters;
}

QStringList forLibraryImport()
{
    return nameFilters(LocalLibraryStore::importableContentTypes(),
        LocalLibraryStore::supportedExtensions() + Audiobook::audioExtensions());
}

} // namespace ImportFilter
