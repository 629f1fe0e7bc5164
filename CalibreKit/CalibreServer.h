#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace CalibreKit {

// Which Calibre server the client talks to, with which account and library.
struct CalibreServer
{
    // The account answered to Basic and Digest challenges.
    struct Credentials
    {
        QString username;
        QString password;

        friend bool operator==(const Credentials &, const Credentials &) = default;
    };

    QUrl baseURL;
    std::optional<Credentials> credentials;
    std::optional<QString> defaultLibraryID;

    friend bool operator==(const CalibreServer &, const CalibreServer &) = default;
};

// Hash over address, credentials and library, agreeing with equality.
size_t qHash(const CalibreServer &server, size_t seed = 0);

} // namespace CalibreKit
