/*
 * Turns both requests into method calls on the notification service and gives them to send, which
 * reports a reply as true and an error or a closed bus as false. The content of the reply is not
 * looked at, so checkAvailable learns just that something answered.
 */
#include "LirabelPlatform/notifications/DBusNotifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QPointer>
#include <QVariantMap>

DBusNotifier::DBusNotifier(const QString &appName, const QDBusConnection &bus, QObject *parent)
    : Notifier(parent)
    , m_appName(appName)
    , m_bus(bus)
{
}

void DBusNotifier::checkAvailable(QObject *context, Answer answer)
{
    send(QDBusMessage::createMethodCall(
             serviceName, objectPath, interfaceName, QStringLiteral("GetServerInformation")),
        context, std::move(answer));
}

void DBusNotifier::show(const NotificationContent &content, QObject *context, Answer answer)
{
    QDBusMessage message
        = QDBusMessage::createMethodCall(serviceName, objectPath, interfaceName, QStringLiteral("Notify"));
    // app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout
    // (-1: the server's default). No hints: the server's default sound and urgency.
    message.setArguments(
        { m_appName, 0u, QString(), content.title, content.body, QStringList(), QVariantMap(), -1 });
    send(message, context, std::move(answer));
}

void DBusNotifier::send(const QDBusMessage &message, QObject *context, Answer answer)
{
    if (!m_bus.isConnected()) {
        // Queued so that the answer comes after the call has returned, as it does with a real
        // reply, and is dropped if context dies first.
        QMetaObject::invokeMethod(
            context, [answer = std::move(answer)] { answer(false); }, Qt::QueuedConnection);
        return;
    }
    // With context as parent, the watcher and the pending answer go when context does.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message), context);
    connect(watcher, &QDBusPendingCallWatcher::finished, context, [watcher, answer = std::move(answer)] {
        watcher->deleteLater();
        answer(!watcher->isError());
    });
}
