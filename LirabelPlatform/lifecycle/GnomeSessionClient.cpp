#include "LirabelPlatform/lifecycle/GnomeSessionClient.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace {

const QString service = QStringLiteral("org.gnome.SessionManager");
const QString managerPath = QStringLiteral("/org/gnome/SessionManager");
const QString managerInterface = QStringLiteral("org.gnome.SessionManager");
const QString clientInterface = QStringLiteral("org.gnome.SessionManager.ClientPrivate");

// A registration or an answer must never hold the window: the session
// manager answers at once or not at all.
constexpr int callTimeoutMs = 2000;

} // namespace

GnomeSessionClient::GnomeSessionClient(const QString &appID, const QDBusConnection &bus, QObject *parent)
    : QObject(parent)
    , m_bus(bus)
{
    if (!m_bus.isConnected())
        return;
    // A session that started this process hands its startup identifier
    // over once; a later child must not claim it again.
    const QString startupID = qEnvironmentVariable("DESKTOP_AUTOSTART_ID");
    qunsetenv("DESKTOP_AUTOSTART_ID");
    QDBusMessage call = QDBusMessage::createMethodCall(
        service, managerPath, managerInterface, QStringLiteral("RegisterClient"));
    call << appID << startupID;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, callTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *watcher;
        // No session manager on this bus (another desktop): nothing to follow.
        if (reply.isError())
            return;
        follow(reply.value().path());
    });
}

GnomeSessionClient::~GnomeSessionClient()
{
    // The process may end right after: the answer must be out (the call's
    // own time-out bounds the wait).
    if (m_answer)
        m_answer->waitForFinished();
    if (!isRegistered() || m_ending)
        return;
    // Not waited for: the session manager also forgets a client whose
    // connection is gone.
    QDBusMessage call = QDBusMessage::createMethodCall(
        service, managerPath, managerInterface, QStringLiteral("UnregisterClient"));
    call << QVariant::fromValue(QDBusObjectPath(m_clientPath));
    m_bus.send(call);
}

void GnomeSessionClient::follow(const QString &clientPath)
{
    m_clientPath = clientPath;
    m_bus.connect(service, clientPath, clientInterface, QStringLiteral("QueryEndSession"), this,
        SLOT(onQueryEndSession(uint)));
    m_bus.connect(
        service, clientPath, clientInterface, QStringLiteral("EndSession"), this, SLOT(onEndSession(uint)));
    m_bus.connect(service, clientPath, clientInterface, QStringLiteral("Stop"), this, SLOT(onStop()));
    emit registered();
}

void GnomeSessionClient::answer(bool ok)
{
    if (!isRegistered())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        service, m_clientPath, clientInterface, QStringLiteral("EndSessionResponse"));
    call << ok << QString();
    m_answer = m_bus.asyncCall(call, callTimeoutMs);
}

void GnomeSessionClient::onQueryEndSession(uint)
{
    emit endQueried();
}

void GnomeSessionClient::onEndSession(uint)
{
    m_ending = true;
    emit endRequested();
}

void GnomeSessionClient::onStop()
{
    m_ending = true;
    emit stopRequested();
}
