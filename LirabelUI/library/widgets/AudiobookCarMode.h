#pragma once

#include "LirabelPlatform/intents/VoiceIntentHandlers.h"
#include "LirabelUI/core/NarrationSegment.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

struct LibraryBook;
class QWidget;

// What the audiobook screen needs of the driving mode: its queue, its player's
// speed, its car screen and the operations the voice commands reach. The
// application hands the screen one over its shared driving mode.
class AudiobookCarMode
{
public:
    virtual ~AudiobookCarMode() = default;

    // Gives the driving mode's player the speed (also an equal one).
    virtual void setRate(double rate) = 0;

    // Rebuilds the queue from the book's digests and the audiobook itself;
    // segments gives the chapters as they were when the car mode was asked for.
    virtual void buildQueue(const LibraryBook &book, std::function<QList<NarrationSegment>()> segments) = 0;

    // The number of items the queue holds.
    virtual int itemCount() const = 0;

    // Plays the current queue item.
    virtual void start() = 0;

    // Shows the car screen over parent; closed runs once when it has gone.
    virtual void present(QWidget *parent, std::function<void()> closed) = 0;

    // The voice commands while the car screen is shown: they act on the driving mode.
    virtual VoiceIntentHandlers intentHandlers() = 0;
};
