#include "Lirabel/IntentCommand.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelPlatform/intents/VoiceIntentClient.h"
#include "LirabelPlatform/intents/VoiceIntentService.h"
#include "LirabelUI/driving/LirabelIntentBridge.h"
#include "LirabelUI/driving/VoiceIntents.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstring>

namespace IntentCommand {
namespace {

// The value of "--intent NAME" or "--intent=NAME"; an empty text when the
// option has no value; nothing when the option is absent.
std::optional<QString> intentArgument(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--intent") == 0)
            return i + 1 < argc ? QString::fromLocal8Bit(argv[i + 1]) : QString();
        if (std::strncmp(argv[i], "--intent=", 9) == 0)
            return QString::fromLocal8Bit(argv[i] + 9);
    }
    return std::nullopt;
}

} // namespace

std::optional<int> run(int argc, char **argv)
{
    const auto name = intentArgument(argc, argv);
    if (!name)
        return std::nullopt;
    const auto command = voiceCommandFromName(*name);
    if (!command) {
        // Only the four names are ever sent; anything else stops here.
        QTextStream(stderr) << L10n::string(QStringLiteral("Commande inconnue. Utilise : --intent %1$@"),
                                   voiceCommandNames().join(QLatin1Char('|')))
                            << '\n';
        return 2;
    }
    QCoreApplication app(argc, argv);
    const auto answer = VoiceIntentClient::call(*command);
    QTextStream(stdout) << answer.value_or(voiceCommandNotRunningAnswer()) << '\n';
    return 0;
}

bool offerVoiceIntents(QObject *parent, QDBusConnection bus)
{
    auto *service = new VoiceIntentService(
        [](VoiceCommand command, std::function<void(const QString &)> answer) {
            VoiceIntents::perform(command, LirabelIntentBridge::shared(), std::move(answer));
        },
        parent);
    return service->registerOn(bus);
}

} // namespace IntentCommand
