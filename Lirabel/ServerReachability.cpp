#include "Lirabel/ServerReachability.h"

#include "CalibreKit/CalibreError.h"
#include "CalibreKit/TransportError.h"
#include "Lirabel/LirabelApplication.h"
#include "LirabelLocalization/L10n.h"
#include "LirabelUI/core/AppSettings.h"
#include "LirabelUI/core/ReadingLocationStore.h"
#include "LirabelUI/library/ConnectionStore.h"
#include "LirabelUI/library/widgets/ServerUnreachableLine.h"

ServerReachability::ServerReachability(LirabelApplication *app, ServerUnreachableLine *line, QObject *parent)
    : QObject(parent)
    , m_app(app)
    , m_line(line)
{
    connect(
        m_app->connection(), &ConnectionStore::statusChanged, this, &ServerReachability::showConnectionState);
    connect(m_line, &ServerUnreachableLine::retryRequested, this, &ServerReachability::retry);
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
        m_line->tell(
            L10n::string(QStringLiteral("La dernière position de lecture n'a pas pu lui être envoyée.")),
            true);
    });
}

void ServerReachability::showConnectionState()
{
    const ConnectionStore::Status status = m_app->connection()->status();
    if (status.kind == ConnectionStore::Status::Kind::connected)
        m_line->hide();
    else if (status.kind == ConnectionStore::Status::Kind::failed
        && !m_app->settings()->serverURLText().isEmpty())
        m_line->tell(status.message, isOutOfReach(m_app->connection()->lastFailure()));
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
    ConnectionStore *connection = m_app->connection();
    connect(
        connection, &ConnectionStore::connectFinished, this,
        [this] {
            if (m_app->connection()->status().kind != ConnectionStore::Status::Kind::connected)
                return;
            // The same server back: what it missed meanwhile goes now. Another
            // one is applied as a new connection, whose store sends its own.
            if (m_positions && m_positions->canSync()) {
                m_positions->flushNow();
                m_positions->sendUnsent();
            }
        },
        Qt::SingleShotConnection);
    connection->connect();
}
