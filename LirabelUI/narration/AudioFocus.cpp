#include "LirabelUI/narration/AudioFocus.h"

#include "LirabelUI/narration/Narrator.h"

AudioFocus &AudioFocus::shared()
{
    static AudioFocus focus;
    return focus;
}

void AudioFocus::take(Narrator *narrator)
{
    Narrator *previous = m_owner;
    m_owner = narrator;
    // Paused, not stopped: the listener finds it where it was, its play
    // button waiting. Silenced at once, not at its word's end: the new voice
    // waits for that silence before it is heard.
    if (previous && previous != narrator)
        previous->pauseAtOnce();
}

void AudioFocus::release(const Narrator *narrator)
{
    if (m_owner == narrator)
        m_owner = nullptr;
}
