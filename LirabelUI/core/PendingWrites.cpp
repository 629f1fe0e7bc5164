/*
 * Announces a flush through one process-wide object; connected slots do the writing.
 */
#include "LirabelUI/core/PendingWrites.h"

Q_GLOBAL_STATIC(PendingWrites, processPendingWrites)

PendingWrites *PendingWrites::instance()
{
    return processPendingWrites();
}

void PendingWrites::flushAll()
{
    emit instance()->flushRequested();
}
