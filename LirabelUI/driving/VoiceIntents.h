#pragma once

#include "LirabelPlatform/intents/VoiceCommand.h"

#include <QString>

#include <chrono>
#include <functional>

class LirabelIntentBridge;

// The four voice intents: each acts through the bridge and answers with the
// sentence to speak, saying what actually happened. Run on the GUI thread.
namespace VoiceIntents {

// Receives the answer, at once or once the sound has started or failed.
using Answer = std::function<void(const QString &answer)>;

// How long resuming waits to hear the sound it started before saying it did not come.
inline constexpr std::chrono::milliseconds soundWait { 10000 };

// The answer when nothing playing has installed its operations.
QString nothingPlayingAnswer();

// Carries out the command on what the bridge holds now and hands the answer to answer.
void perform(VoiceCommand command, const LirabelIntentBridge &bridge, Answer answer,
    std::chrono::milliseconds wait = soundWait);

} // namespace VoiceIntents
