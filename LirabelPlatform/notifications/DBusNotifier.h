#pragma once

#include "LirabelPlatform/notifications/Notifier.h"

#include <QDBusConnection>

// org.freedesktop.Notifications on the session bus. The service has no
// permission model: notifications are available when a service answers.
class DBusNotifier : public Notifier
{
    Q_OBJECT

public:
    static inline const QString serviceName = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");
    static inline const QString interfaceName = QStringLiteral("org.freedesktop.Notifications");

    // Talks over bus (the session bus by default) in the name of appName.
    explicit DBusNotifier(const QString &appName = QStringLiteral("Lirabel"),
        const QDBusConnection &bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);

    void checkAvailable(QObject *context, Answer answer) override;
    void show(const NotificationContent &content, QObject *context, Answer answer) override;

private:
    void send(const QDBusMessage &message, QObject *context, Answer answer);

    QString m_appName;
    QDBusConnection m_bus;
};
