#include "LirabelUI/driving/DrivingIntentHandlers.h"

#include "LirabelUI/driving/DrivingMode.h"

#include <QPointer>

LirabelIntentBridge::Handlers drivingIntentHandlers(DrivingMode *mode)
{
    const QPointer<DrivingMode> guarded(mode);
    LirabelIntentBridge::Handlers handlers;
    handlers.resume = [guarded] {
        if (guarded)
            guarded->togglePlayPause();
    };
    handlers.pause = [guarded] {
        if (guarded)
            guarded->pause();
    };
    handlers.next = [guarded] {
        if (guarded)
            guarded->next();
    };
    handlers.previous = [guarded] {
        if (guarded)
            guarded->previous();
    };
    handlers.isListening = [guarded] { return guarded && guarded->state().isSpeaking(); };
    // A mode gone (the application quitting) tells nothing of where it stood.
    handlers.hasNext = [guarded] { return !guarded || guarded->hasNext(); };
    handlers.canGoBack = [guarded] { return !guarded || guarded->canGoBack(); };
    handlers.nowPlayingTitle = [guarded]() -> std::optional<QString> {
        return guarded ? guarded->nowPlayingTitle() : std::nullopt;
    };
    return handlers;
}
