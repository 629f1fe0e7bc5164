#pragma once

#include "LirabelUI/core/NarrationSegment.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

struct LibraryBook;
class QWidget;

// What the audiobook screen needs of the driving mode: its queue, its player's
// speed, its car screen and the commands the voice shortcuts send it. The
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

    // The voice-shortcut commands while the car screen is shown.
    virtual bool isSpeaking() const = 0;
    virtual void toggle() = 0;
    virtual void stop() = 0;
    virtual void skipForward() = 0;
    virtual void skipBackward() = 0;
    // Pauses what car mode plays, to resume at the same place.
    virtual void pause() { stop(); }
    // Whether skipForward() and skipBackward() have somewhere to go.
    virtual bool hasNext() const { return true; }
    virtual bool canGoBack() const { return true; }

    // What plays now, as the voice answers name it (the chapter heard of an
    // audiobook), none outside the queue.
    virtual std::optional<QString> currentTitle() const = 0;
};
