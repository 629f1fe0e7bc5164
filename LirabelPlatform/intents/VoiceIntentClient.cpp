/*
 * Checks that the service name has an owner on the bus, then sends one blocking method call and
 * returns its text. A missing instance, an error reply and a timeout all give the same empty
 * result.
 */
#include "LirabelPlatform/intents/VoiceIntentClient.h"

#include "LirabelPlatform/intents/VoiceIntentService.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

namespace VoiceIntentClient {

std::optional<QString> call(VoiceCommand command, QDBusConnection connection, int timeoutMs)
{
    if (!connection.isConnected())
        return std::nullopt;
    // Never start an instance through bus activation: only a running one answers.
    const QDBusConnectionInterface *bus = connection.interface();
    if (!bus || !bus->isServiceRegistered(VoiceIntentService::serviceName()).value())
        return std::nullopt;
    QDBusMessage message = QDBusMessage::createMethodCall(VoiceIntentService::serviceName(),
        VoiceIntentService::objectPath(), VoiceIntentService::interfaceName(), voiceCommandMethod(command));
    // The instance may quit between the check above and this call, and the bus could otherwise
    // start a new one.
    message.setAutoStartService(false);
    const QDBusReply<QString> reply = connection.call(message, QDBus::Block, timeoutMs);
    if (!reply.isValid())
        return std::nullopt;
    return reply.value();
}

} // namespace VoiceIntentClient
