#include "LirabelPlatform/intents/VoiceIntentAdaptor.h"

#include "LirabelPlatform/intents/VoiceIntentService.h"

VoiceIntentAdaptor::VoiceIntentAdaptor(VoiceIntentService *service)
    : QDBusAbstractAdaptor(service)
    , m_service(service)
{
}

QString VoiceIntentAdaptor::Resume()
{
    return m_service->perform(VoiceCommand::resume);
}

QString VoiceIntentAdaptor::Pause()
{
    return m_service->perform(VoiceCommand::pause);
}

QString VoiceIntentAdaptor::Next()
{
    return m_service->perform(VoiceCommand::next);
}

QString VoiceIntentAdaptor::Previous()
{
    return m_service->perform(VoiceCommand::previous);
}
