/*
 * Plays the server side of the logout dialogue over its own bus connection and records what comes
 * in. Registrations and departures go straight into the session's lists, while answers reach a
 * separate client object that appends them through its pointer to the session. The three logout
 * steps share one helper that emits a signal from the client path.
 */
#include "tests/lifecycle/FakeGnomeSession.h"

#include <QDBusMessage>

FakeGnomeSession::FakeGnomeSession(const QString &connectionName)
    : m_connectionName(connectionName)
    , m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName))
{
    // The chain stops at the first failure, so m_serving is true only once the connection, the
    // name and both objects are in place. The client object is a child of this one and is deleted
    // with it.
    m_serving = m_bus.isConnected() && m_bus.registerService(QStringLiteral("org.gnome.SessionManager"))
        && m_bus.registerObject(
            QStringLiteral("/org/gnome/SessionManager"), this, QDBusConnection::ExportAllSlots)
        && m_bus.registerObject(
            clientPath, new FakeGnomeSessionClient(this), QDBusConnection::ExportAllSlots);
}

FakeGnomeSession::~FakeGnomeSession()
{
    m_bus.unregisterObject(clientPath);
    m_bus.unregisterObject(QStringLiteral("/org/gnome/SessionManager"));
    m_bus.unregisterService(QStringLiteral("org.gnome.SessionManager"));
    QDBusConnection::disconnectFromBus(m_connectionName);
}

QDBusObjectPath FakeGnomeSession::RegisterClient(const QString &appID, const QString &)
{
    m_registered << appID;
    return QDBusObjectPath(clientPath);
}

void FakeGnomeSession::UnregisterClient(const QDBusObjectPath &client)
{
    m_unregistered << client.path();
}

bool FakeGnomeSession::queryEndSession()
{
    return sendToClient(QStringLiteral("QueryEndSession"), { QVariant::fromValue(0u) });
}

bool FakeGnomeSession::endSession()
{
    return sendToClient(QStringLiteral("EndSession"), { QVariant::fromValue(0u) });
}

bool FakeGnomeSession::stop()
{
    return sendToClient(QStringLiteral("Stop"), {});
}

bool FakeGnomeSession::sendToClient(const QString &name, const QList<QVariant> &arguments)
{
    QDBusMessage signal = QDBusMessage::createSignal(
        clientPath, QStringLiteral("org.gnome.SessionManager.ClientPrivate"), name);
    signal.setArguments(arguments);
    // True means the message was queued, not that a client heard it.
    return m_bus.send(signal);
}

void FakeGnomeSessionClient::EndSessionResponse(bool ok, const QString &)
{
    m_session->m_answers << ok;
}
