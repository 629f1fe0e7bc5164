#include "tests/support/WorkerDrain.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThreadPool>

bool drainWorkers(QThreadPool *pool, int timeoutMs)
{
    if (!pool)
        pool = QThreadPool::globalInstance();
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (!pool->waitForDone(int(deadline.remainingTime())))
            return false;
        // Results are posted to the GUI thread; their handlers may post or start more.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        if (pool->activeThreadCount() == 0) {
            QCoreApplication::sendPostedEvents();
            if (pool->activeThreadCount() == 0)
                return true;
        }
    }
    return false;
}
