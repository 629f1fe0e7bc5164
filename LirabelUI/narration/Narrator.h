#pragma once

#include "LirabelUI/core/NarrationSegment.h"
#include "LirabelUI/core/NarrationVoice.h"
#include "LirabelUI/narration/NarrationState.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

// Something that narrates a list of segments: the speech narrator or the
// audio-file narrator. Lives on the GUI thread; a new narrator is idle.
class Narrator : public QObject
{
    Q_OBJECT
    Q_PROPERTY(NarrationState state READ state NOTIFY stateChanged)

public:
    using QObject::QObject;
    // Gives the audio output back.
    ~Narrator() override;

    // The current state; stateChanged is emitted each time it becomes a different value.
    const NarrationState &state() const { return m_state; }

    // Index, in the narrator's list, of the segment being narrated (0 before any start).
    virtual int currentIndex() const = 0;

    // Speed factor, 1.0 being normal speed; a new value applies at once.
    virtual double rate() const = 0;
    virtual void setRate(double rate) = 0;

    // Voice chosen for the whole narration; a segment's own voice takes precedence.
    virtual std::optional<QString> voiceIdentifier() const = 0;
    virtual void setVoiceIdentifier(const std::optional<QString> &identifier) = 0;

    // The voices this narrator can speak with (empty for audio files).
    virtual QList<NarrationVoice> voices() const = 0;

    // Starts at the segment the locator designates, else at the first one;
    // with no segments the state becomes finished.
    virtual void start(const std::optional<QString> &locator) = 0;

    // From speaking, stops the sound and reports paused on the same utterance.
    virtual void pause() = 0;

    // From speaking, silences the sound at once and reports paused: another
    // narration takes the output and must not be heard over this one's last
    // word. The speech narrator says its sentence again from its start on
    // resume; others go on where they stopped, as after pause().
    virtual void pauseAtOnce() { pause(); }

    // From paused, goes on where it stopped and reports speaking.
    virtual void resume() = 0;

    // Stops at once and reports idle; the narrator may be started again.
    virtual void stop() = 0;

    // Goes to the following segment; after the last one reports finished.
    virtual void next() = 0;

    // Goes back (a segment for speech, 30 seconds for audio files).
    virtual void previous() = 0;

    // Whether sound is heard now: the output is open and plays this narration
    // (speaking is the narrator's intent; this is what comes out).
    virtual bool isSounding() const { return state().isSpeaking(); }

    // The locator of exactly where the narration stands now, when finer than
    // the state's (an audiobook's is rounded down to 5 s); none otherwise.
    virtual std::optional<QString> exactLocator() const { return std::nullopt; }

    // Whether skip() and seek() do anything.
    virtual bool supportsSeeking() const = 0;

    // Moves by that many seconds, backwards when negative.
    virtual void skip(double seconds) = 0;

    // Moves to that time from the start of the current part.
    virtual void seek(double seconds) = 0;

    // Adds segments after the last one without interrupting; false when this
    // narrator keeps a fixed list (the caller then plays them afterwards).
    virtual bool appendSegments(const QList<NarrationSegment> &segments)
    {
        Q_UNUSED(segments);
        return false;
    }

signals:
    // Emitted on the GUI thread whenever the state changes to a different value.
    void stateChanged(const NarrationState &state);

protected:
    // Stores the state and emits stateChanged only when it differs from the old one.
    void setState(const NarrationState &state);

private:
    NarrationState m_state;
};
