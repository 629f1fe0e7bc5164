#pragma once

#include "LirabelPlatform/intents/VoiceCommand.h"

#include <QString>

class LirabelIntentBridge;

// The four voice intents: each acts through the bridge and answers with the
// sentence to speak. Run on the GUI thread.
namespace VoiceIntents {

// The answer when nothing playing has installed its operations.
QString nothingPlayingAnswer();

QString resume(const LirabelIntentBridge &bridge);
QString pause(const LirabelIntentBridge &bridge);
QString next(const LirabelIntentBridge &bridge);
QString previous(const LirabelIntentBridge &bridge);

// The intent of a command.
QString perform(VoiceCommand command, const LirabelIntentBridge &bridge);

} // namespace VoiceIntents
