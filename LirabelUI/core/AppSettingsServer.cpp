// Server address and credentials of AppSettings.
#include "LirabelUI/core/AppSettings.h"

#include "CalibreKit/LocalNetwork.h"
#include "LirabelPlatform/keychain/Keychain.h"

#include <array>

namespace {

// Catalogue pages a user may paste instead of the server's root.
constexpr std::array<QLatin1StringView, 9> cataloguePagePaths { QLatin1StringView("/opds"),
    QLatin1StringView("/mobile"), QLatin1StringView("/ajax"), QLatin1StringView("/browse"),
    QLatin1StringView("/book"), QLatin1StringView("/read"), QLatin1StringView("/conversion"),
    QLatin1StringView("/cdb"), QLatin1StringView("/fts") };

// The whole path is compared, whatever its case: "/OPDS" matches, "/calibre/opds" does not.
// Trailing slashes must already be gone.
bool isCataloguePagePath(const QString &path)
{
    const QString lower = path.toLower();
    for (const QLatin1StringView page : cataloguePagePaths) {
        if (lower == page)
            return true;
    }
    return false;
}

} // namespace

QString AppSettings::withoutUserInfo(const QString &text)
{
    const qsizetype schemeEnd = text.indexOf(QLatin1String("://"));
    const qsizetype authorityStart = schemeEnd >= 0 ? schemeEnd + 3 : 0;
    qsizetype authorityEnd = text.size();
    for (const QChar stop : { QLatin1Char('/'), QLatin1Char('?'), QLatin1Char('#') }) {
        const qsizetype at = text.indexOf(stop, authorityStart);
        if (at >= 0 && at < authorityEnd)
            authorityEnd = at;
    }
    // The search runs backwards from the end of the authority, so an "@" inside the password
    // ("bob:p@ss@host") is cut too, and one in the path is left alone.
    const qsizetype at = text.lastIndexOf(QLatin1Char('@'), authorityEnd - 1);
    // With an empty authority at the start of the text the search began at -1, which Qt takes as
    // the last character; the second test discards what it found there.
    if (at < authorityStart || authorityEnd == authorityStart)
        return text;
    return text.left(authorityStart) + text.mid(at + 1);
}

// Expects text without a scheme or user info, since a colon in "bob:pw@host" would pass for a
// port. "nas:8080/x" gives http because of its port; a bare host gives https unless it is local.
QString AppSettings::defaultScheme(const QString &text)
{
    const QString hostAndPort = text.section(QLatin1Char('/'), 0, 0);
    QString host = hostAndPort.section(QLatin1Char(':'), 0, 0);
    bool explicitPort = hostAndPort.contains(QLatin1Char(':'));
    // An IPv6 address has its colons inside the brackets.
    if (hostAndPort.startsWith(QLatin1Char('['))) {
        // For "[::1]:8080" the host is "[::1]" and the rest ":8080", an explicit port. Without a
        // closing bracket the host is empty and no port is seen.
        const qsizetype close = hostAndPort.indexOf(QLatin1Char(']'));
        host = hostAndPort.left(close + 1);
        explicitPort = close > 0 && hostAndPort.mid(close + 1).startsWith(QLatin1Char(':'));
    }
    return explicitPort || CalibreKit::isLocalHost(host) ? QStringLiteral("http") : QStringLiteral("https");
}

std::optional<QUrl> AppSettings::normalizedServerURL(const QString &input)
{
    // A password typed into the address must never travel or be shown from
    // here (credentials have their own fields), nor pick the scheme.
    QString text = withoutUserInfo(input.trimmed());
    if (text.isEmpty())
        return std::nullopt;
    if (!text.contains(QLatin1String("://")))
        text = defaultScheme(text) + QStringLiteral("://") + text;
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    url.setUserInfo(QString());
    url.setQuery(QString());
    url.setFragment(QString());
    // The path is taken and set back percent-encoded: setPath's default mode would encode the "%"
    // of "/a%20b" a second time. Trailing slashes go first, so "/opds/" is recognised as a
    // catalogue page and reduced to the root.
    QString path = url.path(QUrl::FullyEncoded);
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    if (isCataloguePagePath(path))
        path.clear();
    url.setPath(path, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

// Absent only when the address does not normalise. A user name without a usable password still
// gives a server, but one without credentials; isMissingPassword tells that case apart.
std::optional<CalibreKit::CalibreServer> AppSettings::server() const
{
    const auto url = normalizedServerURL(m_serverURLText);
    if (!url)
        return std::nullopt;
    CalibreKit::CalibreServer result { *url, std::nullopt, m_libraryID };
    if (!m_username.isEmpty()) {
        const auto secret = password();
        if (secret && !secret->isEmpty())
            result.credentials = CalibreKit::CalibreServer::Credentials { m_username, *secret };
    }
    return result;
}

bool AppSettings::isMissingPassword() const
{
    if (m_username.isEmpty())
        return false;
    const auto secret = password();
    return !secret || secret->isEmpty();
}

QString AppSettings::keychainAccount() const
{
    const QUrl url(m_serverURLText, QUrl::StrictMode);
    const QString host = url.isValid() ? url.host() : QString();
    return m_username + QLatin1Char('@') + (host.isEmpty() ? m_serverURLText : host);
}

std::optional<QString> AppSettings::password() const
{
    return passwordLookup()();
}

// The returned function holds copies and no pointer to the settings, so it can be run later, and
// edits made meanwhile do not change which account it reads. The keychain is read only when it is
// called.
AppSettings::SecretLookup AppSettings::passwordLookup() const
{
    if (m_username.isEmpty())
        return [] { return std::optional<QString>(); };
    const QString account = keychainAccount();
    std::optional<QString> session;
    // A password kept in memory counts only for the account it was entered for, so it does not
    // follow a change of user name or host.
    if (m_sessionPassword && m_sessionPassword->account == account)
        session = m_sessionPassword->value;
    return [account, session]() -> std::optional<QString> {
        if (auto stored = Keychain::read(account))
            return stored;
        return session;
    };
}

// A null or empty password deletes the stored one. Without a user name there is no account to file
// it under, and nothing happens.
void AppSettings::setPassword(const std::optional<QString> &password)
{
    if (m_username.isEmpty())
        return;
    const QString account = keychainAccount();
    if (password && !password->isEmpty()) {
        const qint32 status = Keychain::save(*password, account);
        if (status == KeychainStatus::success) {
            setSessionPassword(std::nullopt);
            setKeychainFailure(std::nullopt);
        } else {
            // The keychain refused the password: it is kept in memory with its account, where
            // passwordLookup falls back on it, and the failure message is recorded.
            setSessionPassword(SessionSecret { account, *password });
            setKeychainFailure(Keychain::message(status));
        }
        return;
    }
    Keychain::remove(account);
    setSessionPassword(std::nullopt);
    setKeychainFailure(std::nullopt);
}
