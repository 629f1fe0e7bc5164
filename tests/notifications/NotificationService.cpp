/*
 * Plays the desktop's notification service on the session bus, so that a notifier can be watched
 * from the receiving end. Once registerOnBus() has succeeded, each Notify call is stored with the
 * clock's time and then announced by notified().
 */
#include "tests/notifications/NotificationService.h"

NotificationService::NotificationService(std::function<QDateTime()> clock)
    : m_bus(QDBusConnection::connectToBus(
        QDBusConnection::SessionBus, QStringLiteral("test-notification-service")))
    , m_clock(std::move(clock))
{
}

NotificationService::~NotificationService()
{
    m_bus.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
    m_bus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    QDBusConnection::disconnectFromBus(QStringLiteral("test-notification-service"));
}

bool NotificationService::registerOnBus()
{
    // The object goes up before the name, so a client that sees the name finds an object behind
    // it.
    return m_bus.isConnected()
        && m_bus.registerObject(
            QStringLiteral("/org/freedesktop/Notifications"), this, QDBusConnection::ExportAllSlots)
        && m_bus.registerService(QStringLiteral("org.freedesktop.Notifications"));
}

uint NotificationService::Notify(const QString &appName, uint, const QString &, const QString &summary,
    const QString &body, const QStringList &actions, const QVariantMap &, int expireTimeout)
{
    m_received.append({ appName, summary, body, actions, expireTimeout, m_clock() });
    emit notified();
    // The count after the append serves as the id, so ids start at 1; a replacement is stored as a
    // new entry.
    return static_cast<uint>(m_received.size());
}

QStringList NotificationService::GetCapabilities()
{
    return { QStringLiteral("body") };
}

QString NotificationService::GetServerInformation(QString &vendor, QString &version, QString &specVersion)
{
    // Qt sends reference parameters as further reply values, after the returned name.
    vendor = QStringLiteral("Lirabel tests");
    version = QStringLiteral("1");
    specVersion = QStringLiteral("1.2");
    return QStringLiteral("test-notifications");
}

void NotificationService::CloseNotification(uint) { }
