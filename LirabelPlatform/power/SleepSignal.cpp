/*
 * Turns the flag given to deliver() into one of two signals.
 */
#include "LirabelPlatform/power/SleepSignal.h"

SleepSignal::SleepSignal(QObject *parent)
    : QObject(parent)
{
}

void SleepSignal::deliver(bool goingToSleep)
{
    if (goingToSleep)
        emit aboutToSleep();
    else
        emit wokeUp();
}
