/*
 * Turns Apertium mode names into language pairs and finds the one or two modes that carry text
 * from one language to another. The constructor brings both sides of each mode to a common name
 * through a fixed table, so the searches after it are plain string comparisons over m_modes.
 * Nothing changes that list once it is built. The order of the modes matters, because it settles
 * which chain or variant is picked when several would do.
 */
#include "LirabelPlatform/translation/ApertiumRoutes.h"

#include <QHash>
#include <QRegularExpression>

namespace {
// Primary subtag and region of a code such as " pt_BR", "en-US" or "zh-Hans".
struct LanguageParts {
    QString primary;
    QString region;
};

LanguageParts languageParts(const QString &code)
{
    QString normalized = code.trimmed();
    normalized.replace(QLatin1Char('_'), QLatin1Char('-'));
    const QStringList pieces = normalized.split(QLatin1Char('-'), Qt::SkipEmptyParts);
    LanguageParts parts;
    if (pieces.isEmpty())
        return parts;
    parts.primary = pieces.first().toLower();
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        // Script subtags such as "Hans" are longer than two characters and are passed over. Upper
        // case lets "pt_br" match a mode variant written "BR", since direct() compares them
        // exactly.
        if (pieces[i].size() == 2 && pieces[i].front().isLetter())
            parts.region = pieces[i].toUpper();
    }
    return parts;
}

// A language as a mode names it: its Apertium name, or the piece itself when
// the table does not know it (so unknown languages still match each other).
QString modeLanguage(const QString &piece)
{
    const QString name = ApertiumRoutes::apertiumLanguage(piece);
    return name.isEmpty() ? piece.toLower() : name;
}

// Two-letter codes (and "ast") by their three-letter Apertium names.
const QHash<QString, QString> &apertiumNames()
{
    // "hr", "sr" and "bs" share "hbs", so that name does not lead back to one single code.
    static const QHash<QString, QString> names {
        { "fr", "fra" },
        { "en", "eng" },
        { "es", "spa" },
        { "it", "ita" },
        { "de", "deu" },
        { "pt", "por" },
        { "pl", "pol" },
        { "nl", "nld" },
        { "cs", "ces" },
        { "sv", "swe" },
        { "da", "dan" },
        { "fi", "fin" },
        { "el", "ell" },
        { "hu", "hun" },
        { "ro", "ron" },
        { "sk", "slk" },
        { "sl", "slv" },
        { "hr", "hbs" },
        { "bg", "bul" },
        { "zh", "zho" },
        { "ja", "jpn" },
        { "ko", "kor" },
        { "ru", "rus" },
        { "ca", "cat" },
        { "eu", "eus" },
        { "gl", "glg" },
        { "oc", "oci" },
        { "nb", "nob" },
        { "nn", "nno" },
        { "uk", "ukr" },
        { "be", "bel" },
        { "mt", "mlt" },
        { "cy", "cym" },
        { "ga", "gle" },
        { "br", "bre" },
        { "is", "isl" },
        { "sr", "hbs" },
        { "bs", "hbs" },
        { "mk", "mkd" },
        { "eo", "epo" },
        { "an", "arg" },
        { "ast", "ast" },
    };
    return names;
}
} // namespace

ApertiumRoutes::ApertiumRoutes(const QStringList &modes)
{
    static const QRegularExpression modeName(
        QStringLiteral("^([a-z]{2,3})(?:_(\\w+))?-([a-z]{2,3})(?:_(\\w+))?$"),
        QRegularExpression::UseUnicodePropertiesOption);
    for (const QString &mode : modes) {
        const auto match = modeName.match(mode.trimmed());
        if (!match.hasMatch())
            continue;
        // The full name is kept because it is what the program is run with. "spa-eng_US" is stored
        // as "spa", "eng" and variant "US"; a variant on the source side is matched but not
        // stored.
        m_modes.append(Mode { mode.trimmed(), modeLanguage(match.captured(1)),
            modeLanguage(match.captured(3)), match.captured(4) });
    }
}

QString ApertiumRoutes::apertiumLanguage(const QString &code)
{
    const QHash<QString, QString> &names = apertiumNames();
    const QString primary = languageParts(code).primary;
    // Only a three-letter name present in the table passes; an unknown one falls through to the
    // lookup below and comes out empty.
    if (primary.size() == 3 && names.key(primary).size() > 0)
        return primary; // already an Apertium name
    return names.value(primary);
}

QString ApertiumRoutes::isoLanguage(const QString &name)
{
    const QString primary = languageParts(name).primary;
    const QString iso = apertiumNames().key(primary);
    return iso.isEmpty() ? primary : iso;
}

QString ApertiumRoutes::direct(const QString &from, const QString &to, const QString &region) const
{
    QString plain;
    QString variant;
    for (const Mode &mode : m_modes) {
        if (mode.from != from || mode.to != to)
            continue;
        // With "spa-eng" and "spa-eng_US" installed, region "US" picks the second, while "GB" or
        // no region picks the first. If only "spa-eng_US" is there, it serves those requests too,
        // rather than leaving the pair without a route.
        if (!region.isEmpty() && mode.variant == region)
            return mode.name;
        if (mode.variant.isEmpty() && plain.isEmpty())
            plain = mode.name;
        else if (variant.isEmpty())
            variant = mode.name;
    }
    return plain.isEmpty() ? variant : plain;
}

bool ApertiumRoutes::hasDirect(const QString &from, const QString &to) const
{
    return !direct(from, to, QString()).isEmpty();
}

QStringList ApertiumRoutes::route(const QString &from, const QString &target) const
{
    // The target is a language code, still carrying its region, whereas from must already be an
    // Apertium name.
    const QString to = apertiumLanguage(target);
    if (from.isEmpty() || to.isEmpty() || from == to)
        return {};
    const QString region = languageParts(target).region;
    const QString straight = direct(from, to, region);
    if (!straight.isEmpty())
        return { straight };
    // Through the first shared language, in the order the modes are listed.
    for (const Mode &first : m_modes) {
        if (first.from != from || first.to == to)
            continue;
        const QString second = direct(first.to, to, region);
        // The first leg is looked up again without a region, so a plain mode is preferred to a
        // variant listed before it: "eng-por_BR", "eng-por" and "por-spa" chain as "eng-por" then
        // "por-spa".
        if (!second.isEmpty())
            return { direct(from, first.to, QString()), second };
    }
    return {};
}

QStringList ApertiumRoutes::sourcesInto(const QString &target) const
{
    QStringList sources;
    for (const Mode &mode : m_modes) {
        // Chained routes count as well: "fra-eng" and "eng-spa" make both "fra" and "eng" sources
        // for "es". The target language itself is left out, since route() gives nothing between
        // equal languages.
        if (!sources.contains(mode.from) && !route(mode.from, target).isEmpty())
            sources << mode.from;
    }
    return sources;
}
