#pragma once

#include <QString>

#include <optional>

// What the system's media controls show for the current narration.
struct MediaSessionInfo {
    QString title;
    std::optional<QString> artist;
    std::optional<QString> album;        // the chapter or sentence being played
    double playbackRate = 0;             // 0 while not playing
    double chosenRate = 1;               // the speed set, also while paused
    std::optional<double> duration;      // seconds; absent for a live stream
    std::optional<double> elapsed;       // seconds into the current part
    std::optional<double> defaultRate;   // 1 when the part has a duration
    bool isLiveStream = false;           // no position to show (speech)
    std::optional<QString> artworkFile;  // a local image file

    bool operator==(const MediaSessionInfo &) const = default;
};
