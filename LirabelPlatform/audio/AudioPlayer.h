#pragma once

#include "LirabelPlatform/audio/AudioFailure.h"

#include <QObject>
#include <QString>
#include <QUrl>

// Plays one audio file at a time for the audio-file narrator. Lives on the
// GUI thread; every signal arrives there. Times are seconds in the file.
class AudioPlayer : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~AudioPlayer() override = default;

    // Replaces the current item by the file, paused at its start.
    virtual void load(const QUrl &file) = 0;
    // Removes the current item and stops all sound.
    virtual void unload() = 0;
    // Whether an item is loaded (it may still be opening).
    virtual bool hasItem() const = 0;

    // The playback time of the item, 0 before it is known.
    virtual double currentTime() const = 0;
    // The item's duration, NaN until it is known.
    virtual double duration() const = 0;

    // Seeks exactly (no tolerance) to the time; seekCompleted reports the end.
    virtual void seek(double seconds) = 0;

    // Plays at the speed (pitch kept), or pauses.
    virtual void play(double speed) = 0;
    virtual void pause() = 0;
    // Whether the player plays (it is not paused and stands inside its item).
    virtual bool isPlaying() const = 0;
    // Whether sound comes out now: an audio output is open and plays the item.
    virtual bool isSounding() const { return isPlaying(); }
    // Sets the speed used now and by later play() calls while playing.
    virtual void setSpeed(double speed) = 0;

    // Output volume, 0 to 1.
    virtual float volume() const = 0;
    virtual void setVolume(float volume) = 0;

signals:
    // About every 0.25 s while playing.
    void periodicTick();
    // The player paused or started for any reason, its own or another's.
    void playingChanged(bool playing);
    // Playback reached the end of the current item (the player paused there).
    void itemDidEnd();
    // The most recent seek finished; target is the time it was asked for.
    void seekCompleted(double target);
    // The current item cannot be played (the player has no item any more);
    // reason is the engine's own text.
    void itemFailed(AudioFailure failure, const QString &reason);
};
