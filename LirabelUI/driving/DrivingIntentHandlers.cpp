/*
 * Builds the callbacks through which the intent bridge drives and questions the driving mode. The
 * commands test the mode's state first, then call it and turn what they found into an Outcome,
 * while the questions read its state and change nothing. They share one guarded pointer and no
 * other state.
 */
#include "LirabelUI/driving/DrivingIntentHandlers.h"

#include "LirabelUI/driving/DrivingMode.h"
#include "LirabelUI/narration/NarrationPlayer.h"
#include "LirabelUI/narration/Narrator.h"

#include <QPointer>

namespace {

using Outcome = LirabelIntentBridge::Handlers::Outcome;

} // namespace

LirabelIntentBridge::Handlers drivingIntentHandlers(DrivingMode *mode)
{
    // The handlers can outlive the mode. The guarded pointer then turns null, so commands answer
    // nothingLoaded and questions answer false or none.
    const QPointer<DrivingMode> guarded(mode);
    LirabelIntentBridge::Handlers handlers;
    handlers.resume = [guarded] {
        if (!guarded || guarded->queue().isEmpty())
            return Outcome::nothingLoaded;
        // togglePlayPause() would pause speech under way, so a resume during speech leaves it
        // alone and still answers done.
        if (!guarded->state().isSpeaking())
            guarded->togglePlayPause();
        return Outcome::done;
    };
    handlers.pause = [guarded] {
        if (!guarded || !guarded->state().isSpeaking())
            return Outcome::nothingLoaded;
        guarded->pause();
        return Outcome::done;
    };
    handlers.next = [guarded] {
        if (!guarded || guarded->queue().isEmpty())
            return Outcome::nothingLoaded;
        if (guarded->hasNext()) {
            guarded->next();
            return Outcome::done;
        }
        // On the last item, next stops the mode: the answer says so when something was heard.
        const bool loaded = guarded->player()->narrator() != nullptr;
        // This call stops the player, which is why loaded is read before it.
        guarded->next();
        return loaded ? Outcome::stopped : Outcome::atEdge;
    };
    handlers.previous = [guarded] {
        if (!guarded || guarded->queue().isEmpty())
            return Outcome::nothingLoaded;
        // Tested first because previous() returns nothing that would tell an edge from a move.
        if (!guarded->canGoBack())
            return Outcome::atEdge;
        guarded->previous();
        return Outcome::done;
    };
    handlers.isListening = [guarded] { return guarded && guarded->state().isSpeaking(); };
    handlers.isSounding = [guarded] {
        return guarded && guarded->player()->narrator() && guarded->player()->narrator()->isSounding();
    };
    handlers.nowPlayingTitle = [guarded]() -> std::optional<QString> {
        return guarded ? guarded->nowPlayingTitle() : std::nullopt;
    };
    handlers.failure = [guarded]() -> std::optional<QString> {
        // A message is given for the failed state alone; in other states the answer is none.
        if (!guarded || guarded->state().kind() != NarrationState::Kind::failed)
            return std::nullopt;
        return guarded->state().failureMessage();
    };
    return handlers;
}
