#pragma once

#include <QObject>

// Tells when the computer is about to sleep and when it woke up. This base
// reports only what is handed to deliver(): tests drive it directly, and
// LogindSleepSignal feeds it from the system bus.
class SleepSignal : public QObject
{
    Q_OBJECT

public:
    explicit SleepSignal(QObject *parent = nullptr);

    // Reports a change: true before the computer sleeps, false after it wakes.
    void deliver(bool goingToSleep);

signals:
    void aboutToSleep();
    void wokeUp();
};
