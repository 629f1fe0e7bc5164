#include "LirabelUI/narration/Narrator.h"

#include "LirabelUI/narration/AudioFocus.h"

Narrator::~Narrator()
{
    AudioFocus::shared().release(this);
}

void Narrator::setState(const NarrationState &state)
{
    if (m_state == state)
        return;
    // The output is taken before this narrator's first word: the other falls silent first.
    if (state.isSpeaking() && !m_state.isSpeaking())
        AudioFocus::shared().take(this);
    m_state = state;
    if (!m_state.isSpeaking())
        AudioFocus::shared().release(this);
    emit stateChanged(m_state);
}
