#pragma once

#include "CalibreKit/ServerFlavor.h"

#include <QHashFunctions>
#include <QString>

// What the connected Calibre server offers. Without a connection every
// member is false.
struct ServerCapabilities {
    bool catalog = false;
    bool serverSideConversion = false;
    bool fullTextSearch = false;
    bool positionSync = false;

    // Every capability on, as a full calibre-server offers.
    static ServerCapabilities all();

    // What a server of that flavour offers: everything for calibre-server,
    // nothing for Calibre-Web or an unknown server.
    static ServerCapabilities forFlavor(CalibreKit::ServerFlavor flavor);

    // A one-line French summary for the user; only catalog and
    // serverSideConversion change it.
    QString summary() const;

    bool operator==(const ServerCapabilities &) const = default;
};

// Hashes the four members in their declared order.
size_t qHash(const ServerCapabilities &capabilities, size_t seed = 0) noexcept;
