#pragma once

#include <QString>

#include <functional>
#include <optional>

// The handlers the voice shortcuts call, as the audiobook screen routes them.
struct AudiobookIntentHandlers {
    std::function<void()> resume;
    std::function<void()> pause;
    std::function<void()> next;
    std::function<void()> previous;
    std::function<bool()> isListening;
    std::function<std::optional<QString>()> nowPlayingTitle;
    // Whether next and previous have somewhere to go (absent: unknown).
    std::function<bool()> hasNext;
    std::function<bool()> canGoBack;
};

// Installs the handlers in the application's voice-shortcut bridge, replacing
// the previous ones; nullopt clears all six.
using AudiobookIntentRouting = std::function<void(const std::optional<AudiobookIntentHandlers> &)>;
