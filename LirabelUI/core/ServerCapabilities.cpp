#include "LirabelUI/core/ServerCapabilities.h"

#include "LirabelLocalization/L10n.h"

ServerCapabilities ServerCapabilities::all()
{
    return { true, true, true, true };
}

ServerCapabilities ServerCapabilities::forFlavor(CalibreKit::ServerFlavor flavor)
{
    return flavor == CalibreKit::ServerFlavor::calibreServer ? all() : ServerCapabilities {};
}

QString ServerCapabilities::summary() const
{
    if (!catalog)
        return L10n::string(QStringLiteral("Catalogue OPDS seulement — ni conversion ni synchronisation"));
    if (serverSideConversion)
        return L10n::string(QStringLiteral("Catalogue, conversion, recherche et positions disponibles"));
    return L10n::string(QStringLiteral("Capacités limitées"));
}

size_t qHash(const ServerCapabilities &capabilities, size_t seed) noexcept
{
    return qHashMulti(seed, capabilities.catalog, capabilities.serverSideConversion,
        capabilities.fullTextSearch, capabilities.positionSync);
}
