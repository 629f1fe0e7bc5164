#pragma once

#include "LirabelPlatform/intents/VoiceCommand.h"

#include <QDBusConnection>
#include <QString>

#include <optional>

// Asks the running application, on the session bus, to carry out a voice command.
namespace VoiceIntentClient {

// The answer of the running instance; nothing when none answers within the timeout.
std::optional<QString> call(
    VoiceCommand command, QDBusConnection connection = QDBusConnection::sessionBus(), int timeoutMs = 20000);

} // namespace VoiceIntentClient
