/*
 * Maps each voice command to its command-line name and its D-Bus method by position: both lists
 * must keep the order of the enumerators, since the enum value serves as the index.
 */
#include "LirabelPlatform/intents/VoiceCommand.h"

const QStringList &voiceCommandNames()
{
    static const QStringList names { QStringLiteral("resume"), QStringLiteral("pause"),
        QStringLiteral("next"), QStringLiteral("previous") };
    return names;
}

std::optional<VoiceCommand> voiceCommandFromName(const QString &name)
{
    const qsizetype index = voiceCommandNames().indexOf(name);
    if (index < 0)
        return std::nullopt;
    // The index found is the enum value: "next" sits at 2, which is VoiceCommand::next.
    return VoiceCommand(index);
}

QString voiceCommandMethod(VoiceCommand command)
{
    static const QStringList methods { QStringLiteral("Resume"), QStringLiteral("Pause"),
        QStringLiteral("Next"), QStringLiteral("Previous") };
    return methods.at(int(command));
}

QString voiceCommandNotRunningAnswer()
{
    return QStringLiteral("Ouvre Lirabel une fois, puis redemande-moi.");
}
