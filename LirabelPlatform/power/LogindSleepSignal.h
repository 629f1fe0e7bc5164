#pragma once

#include "LirabelPlatform/power/SleepSignal.h"

// logind's PrepareForSleep on the system bus. Without a system bus or
// logind it stays silent: nothing else depends on it.
class LogindSleepSignal : public SleepSignal
{
    Q_OBJECT

public:
    explicit LogindSleepSignal(QObject *parent = nullptr);

    // True when the system bus was reached and the signal is being followed.
    bool isConnected() const { return m_connected; }

private slots:
    void prepareForSleep(bool start);

private:
    bool m_connected = false;
};
