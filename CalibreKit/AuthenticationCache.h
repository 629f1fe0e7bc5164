#pragma once

#include "CalibreKit/CalibreServer.h"
#include "CalibreKit/DigestAuthentication.h"
#include "CalibreKit/HTTPRequest.h"
#include "CalibreKit/LocalNetwork.h"

#include <QMap>
#include <QMutex>
#include <QString>

#include <optional>
#include <variant>

namespace CalibreKit {

// The scheme learned from a server's challenge.
struct BasicScheme
{
    std::optional<QString> realm;
    friend bool operator==(const BasicScheme &, const BasicScheme &) = default;
};
using AuthenticationScheme = std::variant<BasicScheme, DigestChallenge>;

// An "Authorization" value with the scheme generation it was made from, so a
// request that lost a race against a newer challenge knows to retry.
struct AuthorizationHeader
{
    std::optional<QString> value;
    quint64 generation = 0;
};

// Remembers the last authentication challenge of a server, shared by every
// copy of a client. Thread-safe. The learned scheme belongs to the origin and
// the account it was learned for: a different server or account starts over,
// so a password never goes unasked to a new server.
class AuthenticationCache
{
public:
    AuthenticationCache() = default;
    AuthenticationCache(const AuthenticationCache &) = delete;
    AuthenticationCache &operator=(const AuthenticationCache &) = delete;

    // The "Authorization" value for request, or none before any challenge or
    // without credentials. Throws CalibreError::invalidCredentials for
    // control characters, and CalibreError::insecureAuthentication for Basic
    // over plain http to a host that is not local.
    AuthorizationHeader authorizationHeader(const HTTPRequest &request, const CalibreServer &server);

    // Learns the challenge of a 400/401 reply to request; true when the
    // stored scheme changed.
    bool learnChallenge(int status, const QMap<QString, QString> &headers,
                        const HTTPRequest &request, const CalibreServer &server);

    // The generation of the stored scheme; grows with every change.
    quint64 generation() const;

    // The stored scheme, if any.
    std::optional<AuthenticationScheme> scheme() const;

    // Forgets the scheme.
    void reset();

private:
    bool belongsTo(const QUrl &url, const CalibreServer &server) const;
    void forgetLocked();

    mutable QMutex m_mutex;
    std::optional<AuthenticationScheme> m_scheme;
    int m_nonceCount = 0;
    quint64 m_generation = 0;
    QString m_origin;
    std::optional<CalibreServer::Credentials> m_credentials;
};

} // namespace CalibreKit
