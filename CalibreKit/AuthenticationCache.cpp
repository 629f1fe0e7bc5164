/*
 * Keeps one learned authentication scheme and turns it into Authorization values. learnChallenge
 * reads the challenge of a 400 or 401 reply and stores it with the origin and credentials it was
 * asked for; authorizationHeader builds later values from it, dropping it first when origin or
 * credentials differ. The mutex guards all of this state, and the generation number tells a caller
 * whether the scheme moved on since its header was made.
 */
#include "CalibreKit/AuthenticationCache.h"

#include "CalibreKit/CalibreError.h"
#include "CalibreKit/URLOrigin.h"

#include <QMutexLocker>

#include <algorithm>

namespace CalibreKit {

namespace {
// The control category takes in tabs, line breaks and NUL, so a password holding a tab is refused
// as well.
bool hasControlCharacter(const QString &text)
{
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control)
            return true;
    }
    return false;
}
} // namespace

bool AuthenticationCache::belongsTo(const QUrl &url, const CalibreServer &server) const
{
    return m_origin == originOf(url) && m_credentials == server.credentials;
}

// The caller holds m_mutex, which is not recursive. The generation grows only if a scheme was
// stored, so a second reset in a row leaves it alone.
void AuthenticationCache::forgetLocked()
{
    if (m_scheme)
        ++m_generation;
    m_scheme.reset();
    m_nonceCount = 0;
    m_origin.clear();
    m_credentials.reset();
}

AuthorizationHeader AuthenticationCache::authorizationHeader(const HTTPRequest &request,
                                                             const CalibreServer &server)
{
    QMutexLocker locker(&m_mutex);
    if (m_scheme && !belongsTo(request.url, server))
        forgetLocked();
    // Read after a possible forget, so even a header without a value carries a generation to
    // compare later.
    AuthorizationHeader header{std::nullopt, m_generation};
    if (!server.credentials || !m_scheme)
        return header;
    const auto &credentials = *server.credentials;
    if (hasControlCharacter(credentials.username) || hasControlCharacter(credentials.password))
        throw CalibreError::invalidCredentials();
    if (std::holds_alternative<BasicScheme>(*m_scheme)) {
        if (request.url.scheme().toLower() != u"https" && !isLocalHost(request.url.host()))
            throw CalibreError::insecureAuthentication(request.url.host());
        // For "user" and "pass" the pair "user:pass" becomes "Basic dXNlcjpwYXNz".
        const QByteArray pair = (credentials.username + u':' + credentials.password).toUtf8();
        header.value = QStringLiteral("Basic ") + QString::fromLatin1(pair.toBase64());
        return header;
    }
    // Counted before use and under the lock: the first header after a challenge carries 1, and
    // concurrent requests get different counts.
    ++m_nonceCount;
    const DigestAuthenticator authenticator{std::get<DigestChallenge>(*m_scheme), credentials.username,
                                            credentials.password};
    header.value = authenticator.authorization(request.method, requestURI(request.url), m_nonceCount);
    return header;
}

bool AuthenticationCache::learnChallenge(int status, const QMap<QString, QString> &headers,
                                         const HTTPRequest &request, const CalibreServer &server)
{
    if ((status != 400 && status != 401) || headers.isEmpty())
        return false;
    auto it = headers.constFind(QStringLiteral("www-authenticate"));
    if (it == headers.constEnd())
        it = headers.constFind(QStringLiteral("WWW-Authenticate"));
    if (it == headers.constEnd())
        return false;
    AuthenticationScheme scheme;
    if (auto digest = DigestChallenge::fromHeader(*it)) {
        scheme = *digest;
    } else {
        const QString trimmed = trimSpacesAndTabs(*it);
        if (!trimmed.toLower().startsWith(QStringLiteral("basic")))
            return false;
        // Skips the five letters of "basic", leaving only the parameters to parse.
        const auto parameters = parseAuthParameters(trimmed.mid(5));
        BasicScheme basic;
        if (parameters.contains(QStringLiteral("realm")))
            basic.realm = parameters.value(QStringLiteral("realm"));
        scheme = basic;
    }
    QMutexLocker locker(&m_mutex);
    // Must be worked out before the fields below are overwritten. It is false without a stored
    // scheme, which also keeps the next line from dereferencing an empty optional.
    const bool sameOwner = m_scheme && belongsTo(request.url, server);
    const bool changed = !sameOwner || *m_scheme != scheme;
    if (changed)
        ++m_generation;
    m_scheme = scheme;
    m_nonceCount = 0;
    m_origin = originOf(request.url);
    m_credentials = server.credentials;
    return changed;
}

quint64 AuthenticationCache::generation() const
{
    QMutexLocker locker(&m_mutex);
    return m_generation;
}

std::optional<AuthenticationScheme> AuthenticationCache::scheme() const
{
    QMutexLocker locker(&m_mutex);
    return m_scheme;
}

void AuthenticationCache::reset()
{
    QMutexLocker locker(&m_mutex);
    forgetLocked();
}

} // namespace CalibreKit
