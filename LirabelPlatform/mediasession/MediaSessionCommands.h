#pragma once

#include <functional>

// What the media controls can ask for; an empty function is a command not offered.
struct MediaSessionCommands {
    std::function<void()> play;
    std::function<void()> pause;
    std::function<void()> toggle;
    std::function<void()> next;
    std::function<void()> previous;
    std::function<void(double seconds)> skip; // relative, negative for backwards
    std::function<void(double seconds)> seek; // to a time in the current part
};
