#pragma once

#include <QDBusConnection>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <functional>

// A notification service of the test's own, registered as
// org.freedesktop.Notifications on the private test session bus over a
// connection of its own: it keeps what it receives and when.
class NotificationService : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Received {
        QString appName;
        QString summary;
        QString body;
        QStringList actions;
        int expireTimeout = 0;
        QDateTime at;
    };

    // at() of each notification is read from clock.
    explicit NotificationService(
        std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); });
    ~NotificationService() override;

    // Takes the service name; false when the bus refused it.
    bool registerOnBus();

    const QList<Received> &received() const { return m_received; }

public slots:
    uint Notify(const QString &appName, uint replacesId, const QString &appIcon, const QString &summary,
        const QString &body, const QStringList &actions, const QVariantMap &hints, int expireTimeout);
    QStringList GetCapabilities();
    QString GetServerInformation(QString &vendor, QString &version, QString &specVersion);
    void CloseNotification(uint id);

signals:
    void notified();

private:
    QDBusConnection m_bus;
    std::function<QDateTime()> m_clock;
    QList<Received> m_received;
};
