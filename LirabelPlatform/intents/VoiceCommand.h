#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The four voice commands the running application answers on the session bus.
enum class VoiceCommand { resume, pause, next, previous };

// The command-line names, in the order above.
const QStringList &voiceCommandNames();

// The command named exactly so; nothing for any other text.
std::optional<VoiceCommand> voiceCommandFromName(const QString &name);

// The D-Bus method of a command ("Resume", "Pause", "Next", "Previous").
QString voiceCommandMethod(VoiceCommand command);

// The answer given when no instance of the application can act on a command.
QString voiceCommandNotRunningAnswer();
