#include "LirabelUI/core/ReadingLocationStore.h"

// The push of queued positions to the server is built here, beside the
// client it needs; a device-only store never reaches it.
void ReadingLocationStore::schedulePush()
{
}
