#pragma once

#include <QObject>

// What the stores keep back to write later (a save deferred over a burst of
// page turns, a write waiting for its worker), written on request: when the
// desktop session is about to end (a logout asks the application to save
// its data, and may end the process without a quit) and when the
// application quits. Whatever keeps a write back connects to
// flushRequested() on the GUI thread and has written it when its slot returns.
class PendingWrites : public QObject
{
    Q_OBJECT

public:
    // The one of the process.
    static PendingWrites *instance();

    // Asks every holder to write what it keeps back; returns once each has.
    // GUI thread only.
    static void flushAll();

signals:
    void flushRequested();
};
