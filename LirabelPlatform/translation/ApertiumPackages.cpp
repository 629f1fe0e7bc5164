/*
 * Works out which Debian packages would let Apertium carry text between two languages, from a
 * fixed table of pairs. A package that links the two directly wins; otherwise third languages are
 * tried in turn, and each half of the chain must be covered by an installed mode or by a package.
 * The chain with the fewest packages to install is kept. Languages are compared as exact
 * three-letter Apertium names, so callers convert their codes first.
 */
#include "LirabelPlatform/translation/ApertiumPackages.h"

#include <QHash>
#include <QList>

#include <algorithm>
#include <utility>

namespace {
// One package and a pair of languages it links, by their Apertium names.
struct Pair {
    const char *package;
    const char *first;
    const char *second;
    bool bothWays; // false: only from first to second
};

// Debian 12's pairs, as their packages install their modes.
const QList<Pair> &debianPairs()
{
    // A package that serves several language pairs has one row for each, as apertium-dan-nor does
    // for "nno" and "nob".
    static const QList<Pair> pairs {
        { "apertium-arg-cat", "arg", "cat", true },
        { "apertium-bel-rus", "bel", "rus", true },
        { "apertium-br-fr", "bre", "fra", false },
        { "apertium-cat-ita", "cat", "ita", true },
        { "apertium-dan-nor", "dan", "nno", true },
        { "apertium-dan-nor", "dan", "nob", true },
        { "apertium-en-gl", "eng", "glg", true },
        { "apertium-eng-cat", "eng", "cat", true },
        { "apertium-eng-spa", "eng", "spa", true },
        { "apertium-eo-ca", "cat", "epo", false },
        { "apertium-eo-en", "eng", "epo", true },
        { "apertium-eo-es", "spa", "epo", false },
        { "apertium-eo-fr", "fra", "epo", false },
        { "apertium-es-gl", "spa", "glg", true },
        { "apertium-es-pt", "spa", "por", true },
        { "apertium-es-ro", "ron", "spa", false },
        { "apertium-eu-en", "eus", "eng", false },
        { "apertium-eu-es", "eus", "spa", false },
        { "apertium-fr-es", "fra", "spa", true },
        { "apertium-fra-cat", "fra", "cat", true },
        { "apertium-hbs-eng", "hbs", "eng", true },
        { "apertium-hbs-mkd", "hbs", "mkd", true },
        { "apertium-hbs-slv", "hbs", "slv", true },
        { "apertium-isl-eng", "isl", "eng", false },
        { "apertium-isl-swe", "isl", "swe", true },
        { "apertium-mkd-bul", "mkd", "bul", true },
        { "apertium-mkd-eng", "mkd", "eng", false },
        { "apertium-nno-nob", "nno", "nob", true },
        { "apertium-oc-ca", "oci", "cat", true },
        { "apertium-oc-es", "oci", "spa", true },
        { "apertium-oci-fra", "oci", "fra", true },
        { "apertium-por-cat", "por", "cat", true },
        { "apertium-pt-gl", "glg", "por", true },
        { "apertium-rus-ukr", "rus", "ukr", true },
        { "apertium-spa-arg", "spa", "arg", true },
        { "apertium-spa-ast", "spa", "ast", false },
        { "apertium-spa-cat", "spa", "cat", true },
        { "apertium-spa-ita", "spa", "ita", true },
        { "apertium-swe-dan", "swe", "dan", true },
        { "apertium-swe-nor", "swe", "nno", true },
        { "apertium-swe-nor", "swe", "nob", true },
    };
    return pairs;
}

// The package that carries text from one language to the other, or none.
QString packageFor(const QString &from, const QString &to)
{
    // The reverse direction counts only with bothWays: "spa" to "cat" and "cat" to "spa" both give
    // apertium-spa-cat, but "spa" to "eus" gives nothing, since apertium-eu-es runs from "eus"
    // only.
    for (const Pair &pair : debianPairs()) {
        if ((from == QLatin1String(pair.first) && to == QLatin1String(pair.second))
            || (pair.bothWays && from == QLatin1String(pair.second) && to == QLatin1String(pair.first)))
            return QString::fromLatin1(pair.package);
    }
    return {};
}

// The languages a chain may pass by, those most pairs reach first (Spanish
// before Catalan), so a tie goes to the best-served language.
const QStringList &pivots()
{
    static const QStringList languages = [] {
        QHash<QString, int> reach;
        for (const Pair &pair : debianPairs()) {
            ++reach[QString::fromLatin1(pair.first)];
            ++reach[QString::fromLatin1(pair.second)];
        }
        QStringList names = reach.keys();
        std::sort(names.begin(), names.end(), [&](const QString &a, const QString &b) {
            // The hash gives its keys in no fixed order, so equal counts are settled by name to
            // keep the order, and with it the advice, the same from run to run.
            return reach[a] != reach[b] ? reach[a] > reach[b] : a < b;
        });
        return names;
    }();
    return languages;
}
} // namespace

std::optional<ApertiumPackages::Advice> ApertiumPackages::advice(
    const QString &from, const QString &to, const ApertiumRoutes &installed)
{
    // An empty through tells the caller that the package links the languages by itself.
    if (const QString direct = packageFor(from, to); !direct.isEmpty())
        return Advice { { direct }, QString() };
    std::optional<Advice> best;
    for (const QString &through : pivots()) {
        if (through == from || through == to)
            continue;
        // Each leg is either installed already or has a package.
        QStringList packages;
        bool reachable = true;
        for (const auto &[legFrom, legTo] : { std::pair(from, through), std::pair(through, to) }) {
            // An installed leg adds no package. From "bre" to "spa" through "fra" takes
            // apertium-br-fr and apertium-fr-es; once a mode from "bre" to "fra" is installed,
            // only apertium-fr-es is left.
            if (installed.hasDirect(legFrom, legTo))
                continue;
            const QString package = packageFor(legFrom, legTo);
            // A leg without a package still appends an empty name below; the flag makes the whole
            // list be discarded.
            reachable = reachable && !package.isEmpty();
            packages << package;
        }
        // An empty list means both legs are installed, so there is nothing to advise. The strict
        // comparison keeps the earlier pivot on a tie: "eng" to "fra" goes through "spa" with two
        // packages, unless an installed "eng" to "cat" mode brings the way through "cat" down to
        // one.
        if (reachable && !packages.isEmpty() && (!best || packages.size() < best->packages.size()))
            best = Advice { packages, through };
    }
    return best;
}
