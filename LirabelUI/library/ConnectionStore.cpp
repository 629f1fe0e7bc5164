/*
 * Connects to the server named in the settings and publishes the outcome as status, flavor,
 * capabilities, libraries and client. An attempt detects the flavor, then reads the library list
 * when the server has a catalogue, and ends by calling its continuation. A first failure over http
 * can lead to one more attempt over https, after which either the https address is kept or the
 * first failure is restored. Each connect() takes a new generation number, and server answers
 * carrying an older one are dropped.
 */
#include "LirabelUI/library/ConnectionStore.h"

#include "CalibreKit/CalibreError.h"
#include "CalibreKit/TransportError.h"
#include "LirabelLocalization/L10n.h"
#include "LirabelPlatform/concurrency/Cancellation.h"
#include "LirabelUI/core/AppSettings.h"
#include "LirabelUI/library/ServerCall.h"

#include <QCollator>
#include <QLocale>
#include <QUrl>

#include <algorithm>

using CalibreKit::CalibreClient;
using CalibreKit::CalibreError;
using CalibreKit::ServerFlavor;

namespace {

// What the client found wrong, when it is a failure of its own.
std::optional<CalibreError::Kind> calibreKind(const std::exception_ptr &error)
{
    if (!error)
        return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const CalibreError &calibre) {
        return calibre.kind();
    } catch (...) {
        return std::nullopt;
    }
}

// The server answered and refused the account (its password or its right):
// another scheme would get the same answer.
bool isRefusedByTheServer(const std::exception_ptr &error)
{
    const auto kind = calibreKind(error);
    // A failure that is not a CalibreError gives an empty optional, which equals neither kind, so
    // it does not count as a refusal.
    return kind == CalibreError::Kind::unauthorized || kind == CalibreError::Kind::forbidden;
}

// The server asks for credentials (or refuses those given).
bool isUnauthorized(const std::exception_ptr &error)
{
    return calibreKind(error) == CalibreError::Kind::unauthorized;
}

} // namespace

ConnectionStore::ConnectionStore(AppSettings *settings, TransportFactory makeTransport, QObject *parent)
    : QObject(parent),
      m_settings(settings),
      m_makeTransport(std::move(makeTransport)),
      m_authentication(std::make_shared<CalibreKit::AuthenticationCache>())
{
}

ConnectionStore::~ConnectionStore()
{
    // The calls in flight hold tokens of this source, so they are told to stop when the store goes
    // away.
    m_stop.request_stop();
}

bool ConnectionStore::asksForAnAccount() const
{
    // Without a user name, only a 401 shows that the server wants an account. With one, the
    // question is whether its password is missing; a stored password that the server refused gives
    // false here.
    if (m_status.kind != Status::Kind::failed || !m_settings)
        return false;
    if (m_settings->username().isEmpty())
        return isUnauthorized(m_lastFailure);
    return m_settings->isMissingPassword();
}

bool ConnectionStore::needsConnection() const
{
    return m_settings && AppSettings::normalizedServerURL(m_settings->serverURLText()).has_value()
        && m_status.kind != Status::Kind::connecting;
}

void ConnectionStore::connect()
{
    // A newer attempt supersedes the one under way: its answers change nothing.
    m_stop.request_stop();
    // A stop source cannot be reset once stopped, so without a new one the next attempt would
    // start already cancelled.
    m_stop = std::stop_source();
    // This must precede attempt(), which reads the address from the settings and would otherwise
    // take the https guess for what the user typed.
    undoPendingRetry();
    // Stopping is only a request, and an answer may already be on its way. The new number is what
    // makes such an answer recognisable as stale.
    const quint64 generation = ++m_generation;
    attempt(generation, [this, generation] { afterFirstAttempt(generation); });
}

void ConnectionStore::afterFirstAttempt(quint64 generation)
{
    // Only a failure that another scheme might cure goes on to the retry; success and refusal both
    // end the connection here.
    if (m_status.kind != Status::Kind::failed || isRefusedByTheServer(m_lastFailure) || !m_settings) {
        finishConnect(generation);
        return;
    }
    const auto address = AppSettings::normalizedServerURL(m_settings->serverURLText());
    if (!address || address->scheme() != QLatin1String("http")) {
        finishConnect(generation);
        return;
    }
    QUrl secure = *address;
    secure.setScheme(QStringLiteral("https"));
    if (!secure.isValid()) {
        finishConnect(generation);
        return;
    }
    // The first outcome is saved before the second attempt overwrites status, failure and flavor.
    // Only the scheme differs between the two addresses.
    Retry retry{m_settings->serverURLText(), secure.toString(), m_status, m_lastFailure, m_flavor};
    // attempt() takes the server from the settings, so the guess has to be written there first.
    m_settings->setServerURLText(retry.httpsText);
    m_pendingRetry = retry;
    // The retry keeps the generation and stop source of the first attempt, so a new connect()
    // supersedes both together. Its continuation does not retry again, which limits a connection
    // to two attempts.
    attempt(generation, [this, generation] {
        // Copied out because the reset destroys the original. A connect() that clears the pending
        // retry also raises the generation, and stale answers return before calling this
        // continuation.
        const Retry retry = *m_pendingRetry;
        m_pendingRetry.reset();
        if (m_status.kind == Status::Kind::failed && m_settings) {
            m_settings->setServerURLText(retry.typedText);
            // The address shown is the typed one again, so is the failure:
            // an error of the https guess would describe another address.
            setFlavor(retry.firstFlavor);
            setLastFailure(retry.firstFailure);
            setStatus(retry.firstStatus);
        }
        finishConnect(generation);
    });
}

// The comparison protects an address edited during the retry: if the settings no longer hold the
// https guess, they are left alone. The pending retry is dropped either way.
void ConnectionStore::undoPendingRetry()
{
    // A superseded retry puts the address back as the user typed it.
    if (m_pendingRetry && m_settings && m_settings->serverURLText() == m_pendingRetry->httpsText)
        m_settings->setServerURLText(m_pendingRetry->typedText);
    m_pendingRetry.reset();
}

void ConnectionStore::finishConnect(quint64 generation)
{
    // A superseded attempt stays silent, since the newer one announces its own end.
    if (isCurrent(generation))
        emit connectFinished();
}

// Calls done before returning when the settings rule out a request, and otherwise once the server
// has answered. A stale answer returns without calling it.
void ConnectionStore::attempt(quint64 generation, Continuation done)
{
    const auto server = m_settings ? m_settings->server() : std::nullopt;
    if (!server) {
        setStatus(Status::failed(L10n::string(QStringLiteral("Adresse de serveur invalide"))));
        done();
        return;
    }
    if (m_settings->isMissingPassword()) {
        setStatus(Status::failed(L10n::string(
            QStringLiteral("Aucun mot de passe enregistré pour « %1$@ » sur ce serveur.\n\nLe nom "
                           "d'utilisateur est gardé dans les réglages, le mot de passe dans le Keychain "
                           ": les deux ne survivent pas toujours ensemble. Saisis-le à nouveau ci-dessus."),
            m_settings->username())));
        setClient(std::nullopt);
        setCapabilities({});
        done();
        return;
    }

    setStatus(Status::connecting());
    setLastFailure({});
    // A new cache for each attempt keeps authentication state from an earlier address or account
    // out of this one. It must be set before the probe is built, because the probe and the later
    // client share it.
    setAuthentication(std::make_shared<CalibreKit::AuthenticationCache>());
    const CalibreClient probe(*server, m_makeTransport(), m_authentication);

    // The worker gets its own copy of the probe and so does not touch the store's members.
    runServerCall(
        this, m_stop.get_token(),
        [probe](std::stop_token stop) { return probe.detectFlavor(stop); },
        [this, generation, probe, done](ServerCallResult<ServerFlavor> result) {
            if (!isCurrent(generation))
                return;
            if (!result.ok()) {
                handleNetworkFailure(result.error());
                done();
                return;
            }
            receiveFlavor(generation, probe, result.value(), done);
        });
}

void ConnectionStore::receiveFlavor(quint64 generation, const CalibreClient &probe, ServerFlavor flavor,
                                    Continuation done)
{
    setFlavor(flavor);
    setCapabilities(ServerCapabilities::forFlavor(flavor, probe.server().credentials.has_value()));
    if (flavor == ServerFlavor::unknown) {
        setStatus(Status::failed(L10n::string(QStringLiteral("Ce serveur n'est ni calibre-server ni Calibre-Web"))));
        setClient(std::nullopt);
        done();
        return;
    }
    // Without a catalogue there is no library list to ask for, so the connection is complete at
    // once.
    if (!m_capabilities.catalog) {
        setLibraries({});
        rebuildClient();
        setStatus(Status::connected());
        done();
        return;
    }
    runServerCall(
        this, m_stop.get_token(),
        [probe](std::stop_token stop) { return probe.libraryInfo(stop); },
        [this, generation, done](ServerCallResult<CalibreKit::LibraryInfo> result) {
            if (!isCurrent(generation))
                return;
            if (!result.ok())
                handleNetworkFailure(result.error());
            else
                receiveLibraryInfo(generation, result.value());
            done();
        });
}

void ConnectionStore::receiveLibraryInfo(quint64, const CalibreKit::LibraryInfo &info)
{
    setLibraries(libraryChoices(info.libraryMap));
    // The stored library is kept only while the server still lists it. With "a" stored and only
    // "b" and "c" listed, the server's default replaces it. This comes before the client is
    // rebuilt, so listeners to clientChanged already find the right library.
    const auto stored = m_settings->libraryID();
    if (!stored || !info.libraryMap.contains(*stored))
        m_settings->setLibraryID(info.defaultLibrary);
    rebuildClient();
    setStatus(Status::connected());
}

void ConnectionStore::handleNetworkFailure(const std::exception_ptr &error)
{
    // The status changes last, so a listener to statusChanged finds the client gone and the new
    // failure in place; asksForAnAccount() reads both status and failure.
    setClient(std::nullopt);
    setCapabilities({});
    setLastFailure(error);
    // Nothing was refused when no account was given: the server asks for one.
    if (m_settings && m_settings->username().isEmpty() && isUnauthorized(error))
        setStatus(Status::failed(L10n::string(QStringLiteral(
            "Ce serveur demande un compte. Saisis un nom d'utilisateur et un mot de passe dans les réglages du "
            "serveur."))));
    else
        setStatus(Status::failed(errorMessage(error)));
}

void ConnectionStore::rebuildClient()
{
    // With no usable server in the settings, the current client stays as it is and nothing is
    // notified.
    const auto server = m_settings ? m_settings->server() : std::nullopt;
    if (server)
        setClient(CalibreClient(*server, m_makeTransport(), m_authentication));
}

void ConnectionStore::selectLibrary(const QString &libraryID)
{
    if (!m_settings || m_settings->libraryID() == libraryID)
        return;
    m_settings->setLibraryID(libraryID);
    // The server is the same, but the rebuild emits clientChanged, which makes the bound stores
    // reload for the new library.
    rebuildClient();
}

QList<ConnectionStore::LibraryChoice> ConnectionStore::libraryChoices(const QMap<QString, QString> &libraryMap)
{
    QList<LibraryChoice> choices;
    for (auto it = libraryMap.cbegin(); it != libraryMap.cend(); ++it)
        choices.append({it.key(), it.value()});
    // The C locale has no natural order; the interface locale stands in for it.
    const QLocale system;
    QCollator collator(system.language() == QLocale::C ? L10n::locale() : system);
    // Digits compare as numbers, so "Tome 2" comes before "Tome 10".
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // The map is walked in key order and the sort is stable, so libraries whose names compare
    // equal stay ordered by identifier.
    std::stable_sort(choices.begin(), choices.end(), [&](const LibraryChoice &a, const LibraryChoice &b) {
        return collator.compare(a.name, b.name) < 0;
    });
    return choices;
}

void ConnectionStore::setStatus(const Status &status)
{
    // An equal value emits nothing, which spares listeners needless work.
    if (m_status == status)
        return;
    m_status = status;
    emit statusChanged();
}

void ConnectionStore::setFlavor(ServerFlavor flavor)
{
    if (m_flavor == flavor)
        return;
    m_flavor = flavor;
    emit flavorChanged();
}

void ConnectionStore::setCapabilities(const ServerCapabilities &capabilities)
{
    if (m_capabilities == capabilities)
        return;
    m_capabilities = capabilities;
    emit capabilitiesChanged();
}

void ConnectionStore::setLibraries(const QList<LibraryChoice> &libraries)
{
    if (m_libraries == libraries)
        return;
    m_libraries = libraries;
    emit librariesChanged();
}

void ConnectionStore::setClient(std::optional<CalibreClient> client)
{
    // Every assignment notifies: the stores bound to the client rebuild on it.
    m_client = std::move(client);
    emit clientChanged();
}

void ConnectionStore::setAuthentication(std::shared_ptr<CalibreKit::AuthenticationCache> authentication)
{
    // This compares pointers, not contents, so a newly made cache counts as a change even when it
    // is empty.
    if (m_authentication == authentication)
        return;
    m_authentication = std::move(authentication);
    emit authenticationChanged();
}

void ConnectionStore::setLastFailure(std::exception_ptr failure)
{
    // Notifies on each call, even when a null failure replaces another null one.
    m_lastFailure = std::move(failure);
    emit lastFailureChanged();
}
