#pragma once

#include <QString>

#include <functional>
#include <optional>

// What the voice commands act on: the operations of whatever plays, as the
// screen that plays installs them, and what the answers need to say what
// actually happened. An absent operation is one that screen does not offer.
struct VoiceIntentHandlers {
    // What an operation did.
    enum class Outcome {
        done, // it acted: started, paused or moved
        nothingLoaded, // there was nothing to act on (nothing plays or is paused, an empty queue)
        atEdge, // nothing after (or before) what plays: nothing moved
        stopped, // nothing after what played: listening stopped
    };

    std::function<Outcome()> resume;
    std::function<Outcome()> pause;
    std::function<Outcome()> next;
    std::function<Outcome()> previous;
    // Whether a narration plays (it may not be heard yet).
    std::function<bool()> isListening;
    // Whether its sound is heard now (the output open and playing).
    std::function<bool()> isSounding;
    // The title of what plays now, or none.
    std::function<std::optional<QString>()> nowPlayingTitle;
    // Why what was asked to play cannot be heard (no audio output…), none when nothing failed.
    std::function<std::optional<QString>()> failure;
};
