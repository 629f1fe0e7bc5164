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
    // Paused, not stopped: the listener finds it where it was, its play button waiting.
    if (previous && previous != narrator)
        previous->pause();
}

void AudioFocus::release(const Narrator *narrator)
{
    if (m_owner == narrator)
        m_owner = nullptr;
}
