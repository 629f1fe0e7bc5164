/*
 * Wraps a narration player in a set of callbacks that voice commands can run at any later time.
 * Each callback holds its own weak pointer to the player and tests it on every call, so the set
 * may outlive the player. The commands check that a narrator exists before they act and answer
 * with an outcome, while the remaining callbacks only read the player's state.
 */
#include "LirabelUI/narration/PlayerIntentHandlers.h"

#include "LirabelUI/narration/NarrationPlayer.h"
#include "LirabelUI/narration/Narrator.h"

#include <QPointer>

namespace {

using Outcome = VoiceIntentHandlers::Outcome;

// The start of the first segment: nothing before it to go back to.
bool atTheStart(const NarrationPlayer &player)
{
    // In segment 0, an elapsed time of 0.3 counts as the start and 0.5 does not. Without an
    // utterance or a known elapsed time the answer is false, so previous still reaches the
    // narrator.
    const Narrator *narrator = player.narrator();
    const NarrationState::Utterance *utterance = player.state().utterance();
    return narrator && narrator->currentIndex() == 0 && utterance && utterance->elapsed
        && *utterance->elapsed < 0.5;
}

} // namespace

VoiceIntentHandlers playerIntentHandlers(NarrationPlayer *player, const QString &fallbackTitle)
{
    const QPointer<NarrationPlayer> guarded(player);
    VoiceIntentHandlers handlers;
    handlers.resume = [guarded] {
        if (!guarded || !guarded->narrator())
            return Outcome::nothingLoaded;
        guarded->play(true);
        return Outcome::done;
    };
    handlers.pause = [guarded] {
        // A narrator that is loaded but not speaking also answers nothingLoaded, so pause is sent
        // only to running speech.
        if (!guarded || !guarded->narrator() || !guarded->state().isSpeaking())
            return Outcome::nothingLoaded;
        guarded->narrator()->pause();
        return Outcome::done;
    };
    // With 10 segments, index 8 still moves on, while index 9 answers atEdge and leaves the
    // narrator untouched.
    handlers.next = [guarded] {
        if (!guarded || !guarded->narrator())
            return Outcome::nothingLoaded;
        // The last segment has nothing after it: it goes on rather than stop unannounced.
        if (guarded->narrator()->currentIndex() + 1 >= guarded->segmentCount())
            return Outcome::atEdge;
        guarded->narrator()->next();
        return Outcome::done;
    };
    handlers.previous = [guarded] {
        if (!guarded || !guarded->narrator())
            return Outcome::nothingLoaded;
        if (atTheStart(*guarded))
            return Outcome::atEdge;
        guarded->narrator()->previous();
        return Outcome::done;
    };
    handlers.isListening = [guarded] { return guarded && guarded->state().isSpeaking(); };
    handlers.isSounding
        = [guarded] { return guarded && guarded->narrator() && guarded->narrator()->isSounding(); };
    handlers.nowPlayingTitle = [guarded, fallbackTitle]() -> std::optional<QString> {
        if (guarded) {
            if (const NarrationState::Utterance *utterance = guarded->state().utterance())
                return utterance->text;
        }
        return fallbackTitle;
    };
    handlers.failure = [guarded]() -> std::optional<QString> {
        if (!guarded || guarded->state().kind() != NarrationState::Kind::failed)
            return std::nullopt;
        return guarded->state().failureMessage();
    };
    return handlers;
}
