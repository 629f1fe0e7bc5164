#include "Lirabel/SingleInstance.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <utility>

QString SingleInstance::serviceName()
{
    return QStringLiteral("app.lirabel.Lirabel");
}

QString SingleInstance::objectPath()
{
    return QStringLiteral("/app/lirabel/Instance");
}

QStringList SingleInstance::openedPaths(const QStringList &arguments)
{
    QStringList paths;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (!arguments[i].isEmpty() && !arguments[i].startsWith(QLatin1Char('-')))
            paths.append(QDir::cleanPath(QFileInfo(arguments[i]).absoluteFilePath()));
    }
    return paths;
}

namespace {
// The call of Open for a start that waits wait for its answer. It leaves
// the running instance the last part of the wait, at most two seconds, for
// its answer to come back: a file it takes is never one the start gave up on.
QDBusMessage openCall(const QStringList &paths, std::chrono::milliseconds wait)
{
    const auto answerTime = std::min<std::chrono::milliseconds>(wait / 5, std::chrono::seconds(2));
    const QDeadlineTimer takeBefore(wait - answerTime);
    QDBusMessage call = QDBusMessage::createMethodCall(SingleInstance::serviceName(),
        SingleInstance::objectPath(), QStringLiteral("app.lirabel.Instance"), QStringLiteral("Open"));
    call << paths << qint64(takeBefore.deadlineNSecs());
    return call;
}
} // namespace

std::optional<QDBusPendingCall> SingleInstance::handOver(
    const QStringList &paths, const QDBusConnection &bus, std::chrono::milliseconds wait)
{
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(serviceName()))
        return std::nullopt;
    return bus.asyncCall(openCall(paths, wait), int(wait.count()));
}

bool SingleInstance::handOverAndWait(
    const QStringList &paths, const QDBusConnection &bus, std::chrono::milliseconds wait)
{
    if (!bus.isConnected())
        return false;
    return bus.call(openCall(paths, wait), QDBus::Block, int(wait.count())).type()
        == QDBusMessage::ReplyMessage;
}

SingleInstance::SingleInstance(std::function<void(const QStringList &)> open, QObject *parent)
    : QObject(parent)
    , m_open(std::move(open))
{
}

SingleInstance::~SingleInstance()
{
    if (m_bus) {
        m_bus->unregisterService(serviceName());
        m_bus->unregisterObject(objectPath());
    }
}

bool SingleInstance::registerOn(const QDBusConnection &bus)
{
    QDBusConnection connection = bus;
    if (!connection.isConnected()
        || !connection.registerObject(objectPath(), this, QDBusConnection::ExportScriptableSlots))
        return false;
    if (!connection.registerService(serviceName())) {
        connection.unregisterObject(objectPath());
        return false;
    }
    m_bus = connection;
    return true;
}

void SingleInstance::Open(const QStringList &paths, qint64 takeBefore)
{
    if (QDeadlineTimer::current().deadlineNSecs() > takeBefore)
        return;
    // Only absolute local paths: the importer validates each file further.
    QStringList files;
    for (const QString &path : paths) {
        if (QFileInfo(path).isAbsolute())
            files.append(path);
    }
    // Called even without files: a second start brings the window forward.
    if (m_open) {
        m_open(files);
        return;
    }
    m_waiting.append(files);
    m_asked = true;
}

void SingleInstance::setReceiver(std::function<void(const QStringList &)> open)
{
    m_open = std::move(open);
    if (m_open && std::exchange(m_asked, false))
        m_open(std::exchange(m_waiting, {}));
}
