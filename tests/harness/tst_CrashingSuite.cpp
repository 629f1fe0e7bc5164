#include "tests/support/TestRegistry.h"

#include <QtTest>

#include <csignal>

// A suite that crashes, run as every suite is run: the crash must end the run
// at once, with its signal, and not wait for CTest's time-out (QtTest's crash
// handler would attach a debugger to print the stack, which can hang).
class CrashingSuite : public QObject
{
    Q_OBJECT

private slots:
    void crashes() { std::raise(SIGSEGV); }
};

LIRABEL_TEST(CrashingSuite);

#include "tst_CrashingSuite.moc"
