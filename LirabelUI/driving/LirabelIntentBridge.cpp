/*
 * Keeps one set of handlers with its owner's address; install overwrites both, and clear empties
 * them only for that owner.
 */
#include "LirabelUI/driving/LirabelIntentBridge.h"

LirabelIntentBridge &LirabelIntentBridge::shared()
{
    static LirabelIntentBridge bridge;
    return bridge;
}

void LirabelIntentBridge::install(Owner owner, Handlers handlers)
{
    m_handlers = std::move(handlers);
    m_owner = owner;
}

void LirabelIntentBridge::clear(Owner owner)
{
    if (owner != m_owner)
        return;
    m_handlers = {};
    m_owner = nullptr;
}
