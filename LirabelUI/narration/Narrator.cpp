#include "LirabelUI/narration/Narrator.h"

void Narrator::setState(const NarrationState &state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged(m_state);
}
