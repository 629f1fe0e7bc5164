/*
 * Forwards each D-Bus slot to the service with its command and the incoming message. The empty
 * string returned is not the answer: once registered, perform() marks the call as delayed and the
 * text goes out through its callback.
 */
#include "LirabelPlatform/intents/VoiceIntentAdaptor.h"

#include "LirabelPlatform/intents/VoiceIntentService.h"

VoiceIntentAdaptor::VoiceIntentAdaptor(VoiceIntentService *service)
    : QDBusAbstractAdaptor(service)
    , m_service(service)
{
}

QString VoiceIntentAdaptor::Resume(const QDBusMessage &call)
{
    m_service->perform(VoiceCommand::resume, call);
    return {};
}

QString VoiceIntentAdaptor::Pause(const QDBusMessage &call)
{
    m_service->perform(VoiceCommand::pause, call);
    return {};
}

QString VoiceIntentAdaptor::Next(const QDBusMessage &call)
{
    m_service->perform(VoiceCommand::next, call);
    return {};
}

QString VoiceIntentAdaptor::Previous(const QDBusMessage &call)
{
    m_service->perform(VoiceCommand::previous, call);
    return {};
}
