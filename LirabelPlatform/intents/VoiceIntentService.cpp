/*
 * Publishes the voice commands on a bus connection and answers them through an injected function.
 * The adaptor hands each call to perform(), which delays the reply and passes on a callback that
 * sends it. registerOn() must succeed first: without a stored connection, perform() does nothing.
 */
#include "LirabelPlatform/intents/VoiceIntentService.h"

#include "LirabelPlatform/intents/VoiceIntentAdaptor.h"

QString VoiceIntentService::serviceName()
{
    return QStringLiteral("org.lirabel.Lirabel.VoiceIntents");
}

QString VoiceIntentService::objectPath()
{
    return QStringLiteral("/org/lirabel/Lirabel/VoiceIntents");
}

QString VoiceIntentService::interfaceName()
{
    return QStringLiteral("org.lirabel.Lirabel.VoiceIntents");
}

VoiceIntentService::VoiceIntentService(Perform perform, QObject *parent)
    : QObject(parent)
    , m_perform(std::move(perform))
{
    // Owned by its parent, the adaptor must exist before registerOn(), which exports the object's
    // adaptors.
    new VoiceIntentAdaptor(this);
}

VoiceIntentService::~VoiceIntentService()
{
    if (m_connection) {
        m_connection->unregisterService(serviceName());
        m_connection->unregisterObject(objectPath());
    }
}

bool VoiceIntentService::registerOn(QDBusConnection connection)
{
    if (!connection.isConnected()
        || !connection.registerObject(objectPath(), this, QDBusConnection::ExportAdaptors))
        return false;
    // Without the name the object is withdrawn again, so a refusal leaves nothing registered.
    if (!connection.registerService(serviceName())) {
        connection.unregisterObject(objectPath());
        return false;
    }
    m_connection = connection;
    return true;
}

void VoiceIntentService::perform(VoiceCommand command, const QDBusMessage &call) const
{
    if (!m_connection)
        return;
    call.setDelayedReply(true);
    // Captures the connection and the message by value, so that the answer can be sent after
    // perform() has returned.
    auto reply = [connection = *m_connection, call](
                     const QString &answer) { connection.send(call.createReply(answer)); };
    if (m_perform)
        m_perform(command, reply);
    else
        reply(voiceCommandNotRunningAnswer());
}
