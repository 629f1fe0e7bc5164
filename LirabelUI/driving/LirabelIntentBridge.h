#pragma once

#include "LirabelPlatform/intents/VoiceIntentHandlers.h"

// Where the voice intents reach whatever plays: the screen that plays installs
// its operations here and clears them when it goes. Each installation carries
// its owner, so a screen's clear() never removes what another screen installed
// after it. GUI thread only.
class LirabelIntentBridge
{
public:
    // Identifies the screen that installed the handlers (its address).
    using Owner = const void *;
    using Handlers = VoiceIntentHandlers;

    // The one bridge of the process, empty at launch.
    static LirabelIntentBridge &shared();

    // Replaces every handler with those of owner; the last writer wins.
    void install(Owner owner, Handlers handlers);

    // Removes the handlers when owner installed them; nothing otherwise.
    void clear(Owner owner);

    // True when a resume handler is installed.
    bool isConfigured() const { return bool(m_handlers.resume); }

    const Handlers &handlers() const { return m_handlers; }
    Owner owner() const { return m_owner; }

private:
    Handlers m_handlers;
    Owner m_owner = nullptr;
};
