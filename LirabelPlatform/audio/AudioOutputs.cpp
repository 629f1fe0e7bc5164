/*
 * Keeps the set of outputs now producing sound and signals the new count only when it changes, so
 * repeating the same report stays quiet.
 */
#include "LirabelPlatform/audio/AudioOutputs.h"

AudioOutputs &AudioOutputs::shared()
{
    static AudioOutputs *outputs = new AudioOutputs; // lives as long as the process
    return *outputs;
}

void AudioOutputs::setSounding(const void *output, bool sounding)
{
    const qsizetype before = m_sounding.size();
    if (sounding)
        m_sounding.insert(output);
    else
        m_sounding.remove(output);
    if (m_sounding.size() != before)
        emit soundingChanged(int(m_sounding.size()));
}
