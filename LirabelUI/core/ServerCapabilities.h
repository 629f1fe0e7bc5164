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

    // What a server of that flavour offers to a client with or without an
    // account: everything for calibre-server, less position sync without an
    // account (calibre-server keeps positions per user: anonymous pushes are
    // accepted but never given back); nothing for Calibre-Web or an unknown server.
    static ServerCapabilities forFlavor(CalibreKit::ServerFlavor flavor, bool hasAccount);

    // A one-line French summary for the user; catalog, serverSideConversion
    // and, with conversion, positionSync change it.
    QString summary() const;

    bool operator==(const ServerCapabilities &) const = default;
};

// Hashes the four members in their declared order.
size_t qHash(const ServerCapabilities &capabilities, size_t seed = 0) noexcept;
