#include "tests/support/TestRegistry.h"

#include <QtTest>

#include <csignal>
#include <thread>

// A suite that crashes, run as every suite is run: the crash must end the run
// at once, with its signal, and not wait for CTest's time-out (QtTest's crash
// handler would attach a debugger to print the stack, which can take minutes
// on a large suite under load).
class CrashingSuite : public QObject
{
    Q_OBJECT

private slots:
    // On a worker, as a continuation of a background job would crash.
    void crashes()
    {
        std::thread worker([] { std::raise(SIGSEGV); });
        worker.join();
    }
};

LIRABEL_TEST(CrashingSuite);

#include "tst_CrashingSuite.moc"
