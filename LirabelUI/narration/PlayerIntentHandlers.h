#pragma once

#include "LirabelPlatform/intents/VoiceIntentHandlers.h"

#include <QString>

class NarrationPlayer;

// The voice commands over a narration player: resume plays (a pause goes on,
// anything else starts at the saved position), pause pauses what speaks, next
// and previous move its narrator; the title is what is heard, else
// fallbackTitle. Each says what it did, and does nothing once the player is gone.
VoiceIntentHandlers playerIntentHandlers(NarrationPlayer *player, const QString &fallbackTitle);
