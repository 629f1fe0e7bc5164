/*
 * Takes the place of a real player in tests and makes no sound. The overridden methods store what
 * the code under test asks for in public fields, and the helpers after them act as the audio
 * system, changing that state and emitting the signals. Nothing moves by itself: play() does not
 * advance the clock, and seek() only notes the target until completeSeek() is called.
 */
#pragma once

#include "LirabelPlatform/audio/AudioPlayer.h"

#include <cmath>
#include <limits>

// An audio player whose clock and file lengths the test sets by hand.
class FakeAudioPlayer : public AudioPlayer
{
    Q_OBJECT

public:
    QUrl item;
    bool loaded = false;
    double time = 0;
    // NaN means the length is not known; reachEnd() then leaves the clock where it is.
    double fileDuration = std::numeric_limits<double>::quiet_NaN();
    bool playing = false;
    double speed = 1;
    float level = 1;
    QList<double> seeks;
    int loads = 0;

    void load(const QUrl &file) override
    {
        item = file;
        loaded = true;
        time = 0;
        ++loads;
    }
    void unload() override
    {
        loaded = false;
        item.clear();
        setPlayingState(false);
    }
    bool hasItem() const override { return loaded; }
    double currentTime() const override { return time; }
    double duration() const override { return fileDuration; }
    void seek(double seconds) override { seeks.append(seconds); }
    void play(double s) override
    {
        speed = s;
        setPlayingState(true);
    }
    void pause() override { setPlayingState(false); }
    bool isPlaying() const override { return playing; }
    void setSpeed(double s) override { speed = s; }
    float volume() const override { return level; }
    void setVolume(float v) override { level = v; }

    // Completes the last seek: the clock jumps there.
    void completeSeek()
    {
        // The list is not emptied, so calling this twice reports the same seek again.
        if (seeks.isEmpty())
            return;
        time = seeks.last();
        emit seekCompleted(seeks.last());
    }
    // Playback moved on to this file time.
    void advanceTo(double seconds)
    {
        time = seconds;
        emit periodicTick();
    }
    // Someone else paused the output.
    void pauseFromOutside() { setPlayingState(false); }
    void reachEnd()
    {
        time = std::isfinite(fileDuration) ? fileDuration : time;
        setPlayingState(false);
        emit itemDidEnd();
    }
    void fail(AudioFailure failure = AudioFailure::unplayable)
    {
        // Cleared before the signals go out, so a handler already sees hasItem() as false.
        loaded = false;
        setPlayingState(false);
        emit itemFailed(failure, "unreadable");
    }

private:
    void setPlayingState(bool p)
    {
        // Only a real change is announced: pausing twice emits playingChanged() once.
        if (playing == p)
            return;
        playing = p;
        emit playingChanged(p);
    }
};
