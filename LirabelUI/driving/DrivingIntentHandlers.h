#pragma once

#include "LirabelUI/driving/LirabelIntentBridge.h"

class DrivingMode;

// The bridge handlers that act on driving mode: resume toggles play and pause,
// pause stops, next and previous move, and the title is the current item's.
// Each does nothing once the mode is gone.
LirabelIntentBridge::Handlers drivingIntentHandlers(DrivingMode *mode);
