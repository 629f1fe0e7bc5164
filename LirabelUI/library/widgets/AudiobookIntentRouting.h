#pragma once

#include "LirabelPlatform/intents/VoiceIntentHandlers.h"

#include <functional>
#include <optional>

// Installs the audiobook screen's voice-command handlers in the application's
// bridge, replacing the previous ones; nullopt clears them.
using AudiobookIntentRouting = std::function<void(const std::optional<VoiceIntentHandlers> &)>;
