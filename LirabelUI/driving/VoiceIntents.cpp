#include "LirabelUI/driving/VoiceIntents.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelUI/driving/LirabelIntentBridge.h"

namespace VoiceIntents {
namespace {

std::optional<QString> currentTitle(const LirabelIntentBridge &bridge)
{
    const auto title = bridge.handlers().nowPlayingTitle;
    return title ? title() : std::nullopt;
}

} // namespace

QString nothingPlayingAnswer()
{
    // Lirabel runs (it is the one answering): only the playing screen is missing.
    return QStringLiteral("Rien n'est en lecture dans Lirabel. Ouvre un livre, puis redemande-moi.");
}

QString resume(const LirabelIntentBridge &bridge)
{
    // Copies: a handler may replace the bridge's contents while it runs.
    const LirabelIntentBridge::Handlers handlers = bridge.handlers();
    if (!handlers.resume)
        return nothingPlayingAnswer();
    // Listening already under way goes on untouched.
    if (!(handlers.isListening && handlers.isListening()))
        handlers.resume();
    if (const auto title = currentTitle(bridge))
        return L10n::string(QStringLiteral("C'est reparti : %1$@."), *title);
    return L10n::string(QStringLiteral("C'est reparti."));
}

QString pause(const LirabelIntentBridge &bridge)
{
    const LirabelIntentBridge::Handlers handlers = bridge.handlers();
    if (!handlers.pause)
        return nothingPlayingAnswer();
    // An answer says what happened: nothing was playing, nothing paused.
    if (handlers.isListening && !handlers.isListening())
        return L10n::string(QStringLiteral("Rien n'est en lecture : il n'y a rien à mettre en pause."));
    handlers.pause();
    return L10n::string(QStringLiteral("En pause."));
}

QString next(const LirabelIntentBridge &bridge)
{
    const LirabelIntentBridge::Handlers handlers = bridge.handlers();
    if (!handlers.next)
        return nothingPlayingAnswer();
    const bool wasLast = handlers.hasNext && !handlers.hasNext();
    handlers.next();
    if (wasLast)
        return L10n::string(QStringLiteral("C'était le dernier : il n'y a rien après."));
    if (const auto title = currentTitle(bridge))
        return L10n::string(QStringLiteral("Au suivant : %1$@."), *title);
    return QStringLiteral("Il n'y a rien dans la file. Ouvre un livre d'abord.");
}

QString previous(const LirabelIntentBridge &bridge)
{
    const LirabelIntentBridge::Handlers handlers = bridge.handlers();
    if (!handlers.previous)
        return nothingPlayingAnswer();
    if (handlers.canGoBack && !handlers.canGoBack())
        return L10n::string(QStringLiteral("Rien n'est en lecture : je ne peux pas revenir en arrière."));
    handlers.previous();
    return L10n::string(QStringLiteral("Je reviens en arrière."));
}

QString perform(VoiceCommand command, const LirabelIntentBridge &bridge)
{
    switch (command) {
    case VoiceCommand::resume:
        return resume(bridge);
    case VoiceCommand::pause:
        return pause(bridge);
    case VoiceCommand::next:
        return next(bridge);
    case VoiceCommand::previous:
        break;
    }
    return previous(bridge);
}

} // namespace VoiceIntents
