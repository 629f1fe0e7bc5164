#include "Lirabel/ServerReachability.h"

#include "CalibreKit/CalibreError.h"
#include "CalibreKit/TransportError.h"
#include "CalibreKit/URLOrigin.h"
#include "Lirabel/LirabelApplication.h"
#include "LirabelLocalization/L10n.h"
#include "LirabelUI/core/AppSettings.h"
#include "LirabelUI/core/ReadingLocationStore.h"
#include "LirabelUI/core/UnsentPositions.h"
#include "LirabelUI/library/ConnectionErrorText.h"
#include "LirabelUI/library/ConnectionStore.h"
#include "LirabelUI/library/widgets/ServerUnreachableLine.h"

#include <QNetworkInformation>
#include <QTimer>

ServerReachability::ServerReachability(LirabelApplication *app, ServerUnreachableLine *line,
    std::chrono::milliseconds firstWait, QObject *parent)
    : QObject(parent)
    , m_app(app)
    , m_retryTimer(new QTimer(this))
    , m_firstWait(firstWait)
    , m_wait(firstWait)
    , m_line(line)
{
    m_retryTimer->setSingleShot(true);
    connect(m_retryTimer, &QTimer::timeout, this, &ServerReachability::retryQuietly);
    connect(
        m_app->connection(), &ConnectionStore::statusChanged, this, &ServerReachability::showConnectionState);
    connect(m_line, &ServerUnreachableLine::retryRequested, this, &ServerReachability::retry);
    // The network back (a cable, a Wi-Fi): no need to wait for the next try.
    if (QNetworkInformation::loadDefaultBackend() && QNetworkInformation::instance()) {
        connect(QNetworkInformation::instance(), &QNetworkInformation::reachabilityChanged, this,
            [this](QNetworkInformation::Reachability reachability) {
                if (reachability == QNetworkInformation::Reachability::Online && m_retryTimer->isActive()) {
                    m_retryTimer->stop();
                    retryQuietly();
                }
            });
    }
    followPositions();
    showConnectionState();
}

void ServerReachability::followPositions()
{
    ReadingLocationStore *positions = m_app->services().locations;
    if (positions == m_positions)
        return;
    if (m_positions)
        disconnect(m_positions, nullptr, this, nullptr);
    m_positions = positions;
    connect(positions, &ReadingLocationStore::pushFailed, this, [this] {
        const std::exception_ptr failure = m_positions->lastPushFailure();
        // Only silence is "injoignable"; an answer (a 500, a refused
        // account) is told as the server gave it.
        if (isOutOfReach(failure))
            m_line->tell(
                L10n::string(QStringLiteral("La dernière position de lecture n'a pas pu lui être envoyée.")),
                ServerUnreachableLine::Meaning::outOfReachPositionsWait);
        else
            m_line->tell(connectionErrorText(failure), ServerUnreachableLine::Meaning::positionRefused);
        scheduleRetry();
    });
    // Everything owed reached the server at last: the failure told is over.
    connect(positions, &ReadingLocationStore::flushFinished, this, [this] {
        if (m_positions && m_positions->pendingCount() == 0
            && m_app->connection()->status().kind == ConnectionStore::Status::Kind::connected) {
            m_line->hide();
            m_wait = m_firstWait;
        }
    });
}

void ServerReachability::showConnectionState()
{
    const ConnectionStore::Status status = m_app->connection()->status();
    if (status.kind == ConnectionStore::Status::Kind::connected) {
        m_line->hide();
        m_wait = m_firstWait;
    } else if (status.kind == ConnectionStore::Status::Kind::failed
        && !m_app->settings()->serverURLText().isEmpty()) {
        const bool outOfReach = isOutOfReach(m_app->connection()->lastFailure());
        // calibre-server keeps reading positions under an account: without
        // one, nothing waits for the server's return.
        const bool positionsWait = !m_app->settings()->username().isEmpty();
        // Places read here while it was away wait for the account it asks
        // for: said once, on this line, and not retried until one is given.
        const bool placesWaitForAnAccount = m_app->connection()->asksForAnAccount() && owesPlaces();
        m_line->tell(status.message,
            placesWaitForAnAccount ? ServerUnreachableLine::Meaning::accountNeededPositionsWait
                : !outOfReach      ? ServerUnreachableLine::Meaning::connectionRefused
                : positionsWait    ? ServerUnreachableLine::Meaning::outOfReachPositionsWait
                                   : ServerUnreachableLine::Meaning::outOfReach);
        // A refusal (a wrong password) does not pass by itself; silence does.
        if (outOfReach)
            scheduleRetry();
    }
}

bool ServerReachability::owesPlaces() const
{
    const auto address = AppSettings::normalizedServerURL(m_app->settings()->serverURLText());
    return address && m_app->unsentPositions()->owesServer(CalibreKit::originOf(*address));
}

bool ServerReachability::isOutOfReach(const std::exception_ptr &failure)
{
    if (!failure)
        return false;
    try {
        std::rethrow_exception(failure);
    } catch (const CalibreKit::TransportError &) {
        return true;
    } catch (const CalibreKit::CalibreError &error) {
        return error.kind() == CalibreKit::CalibreError::Kind::transport;
    } catch (...) {
        return false;
    }
}

void ServerReachability::retry()
{
    m_line->hide();
    m_retryTimer->stop();
    m_wait = m_firstWait;
    retryQuietly();
}

void ServerReachability::scheduleRetry()
{
    if (m_retryTimer->isActive())
        return;
    m_retryTimer->start(m_wait);
    m_wait = std::min(m_wait * 2, longestRetryWait);
}

void ServerReachability::retryQuietly()
{
    ConnectionStore *connection = m_app->connection();
    // Connected, only a push failed: the same store sends again.
    if (connection->status().kind == ConnectionStore::Status::Kind::connected && m_positions
        && m_positions->canSync()) {
        sendWhenConnected();
        return;
    }
    connect(connection, &ConnectionStore::connectFinished, this, &ServerReachability::sendWhenConnected,
        Qt::SingleShotConnection);
    connection->connect();
}

void ServerReachability::sendWhenConnected()
{
    if (m_app->connection()->status().kind != ConnectionStore::Status::Kind::connected)
        return;
    // The same server back: what it missed meanwhile goes now. Another
    // one is applied as a new connection, whose store sends its own.
    if (m_positions && m_positions->canSync()) {
        m_positions->flushNow();
        m_positions->sendUnsent();
    }
}
