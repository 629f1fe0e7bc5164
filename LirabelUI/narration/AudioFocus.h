#pragma once

#include <QPointer>

class Narrator;

// The one owner of the process's audio output: the narrator that speaks.
// Every narrator takes the output when it starts to speak, and the one that
// had it falls silent at once, paused, whatever the way in (the reader, the
// audiobook player, the car screen, a digest, the voice preview, media keys,
// voice commands, MPRIS), so one narration at most is heard. GUI thread only.
class AudioFocus
{
public:
    static AudioFocus &shared();

    // narrator starts to speak: the narrator that spoke until now pauses at once.
    void take(Narrator *narrator);
    // narrator no longer speaks (paused, stopped, ended, failed or gone).
    void release(const Narrator *narrator);

    // The narrator that speaks, or nullptr.
    Narrator *owner() const { return m_owner; }

private:
    QPointer<Narrator> m_owner;
};
