#pragma once

#include "LirabelUI/core/ServerCapabilities.h"

// The capabilities of a server that keeps reading positions.
inline ServerCapabilities syncing()
{
    ServerCapabilities capabilities;
    capabilities.positionSync = true;
    return capabilities;
}
