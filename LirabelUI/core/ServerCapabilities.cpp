/*
 * Derives a set of feature flags from the server's flavour and the presence of an account, then
 * words that set for the user and hashes it.
 */
#include "LirabelUI/core/ServerCapabilities.h"

#include "LirabelLocalization/L10n.h"

ServerCapabilities ServerCapabilities::all()
{
    // Filled by position: the values follow the members' declared order, and a member added
    // without a value here would stay at its default.
    return { true, true, true, true };
}

ServerCapabilities ServerCapabilities::forFlavor(CalibreKit::ServerFlavor flavor, bool hasAccount)
{
    if (flavor != CalibreKit::ServerFlavor::calibreServer)
        return {};
    ServerCapabilities capabilities = all();
    capabilities.positionSync = hasAccount;
    return capabilities;
}

QString ServerCapabilities::summary() const
{
    if (!catalog)
        return L10n::string(QStringLiteral("Catalogue OPDS seulement — ni conversion ni synchronisation"));
    if (serverSideConversion && positionSync)
        return L10n::string(QStringLiteral("Catalogue, conversion, recherche et positions disponibles"));
    if (serverSideConversion)
        return L10n::string(QStringLiteral("Catalogue, conversion et recherche disponibles — positions "
                                           "synchronisées avec un compte seulement"));
    // Neither all() nor forFlavor() leads here; it takes a value with catalog but without
    // serverSideConversion.
    return L10n::string(QStringLiteral("Capacités limitées"));
}

size_t qHash(const ServerCapabilities &capabilities, size_t seed) noexcept
{
    return qHashMulti(seed, capabilities.catalog, capabilities.serverSideConversion,
        capabilities.fullTextSearch, capabilities.positionSync);
}
