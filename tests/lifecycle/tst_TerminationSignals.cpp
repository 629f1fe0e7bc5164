#include "LirabelPlatform/lifecycle/TerminationSignals.h"
#include "tests/support/TestRegistry.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QtTest>

#include <csignal>

namespace {

using Handler = void (*)(int);

Handler currentHandler(int signal)
{
    struct sigaction action {
    };
    ::sigaction(signal, nullptr, &action);
    return action.sa_handler;
}

} // namespace

// The signals that end a process by default arrive as a Qt signal on the
// watcher's thread instead, and the process goes on.
class TerminationSignalsTests : public QObject
{
    Q_OBJECT

private slots:
    void eachSignalArrivesOnTheWatchersThread_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }
    void eachSignalArrivesOnTheWatchersThread()
    {
        QFETCH(int, signal);
        TerminationSignals watcher;
        QVERIFY(watcher.isWatching());
        QSignalSpy received(&watcher, &TerminationSignals::received);
        QCOMPARE(::raise(signal), 0);
        QCOMPARE(::raise(signal), 0);
        QTRY_COMPARE(received.count(), 2);
        QCOMPARE(received.at(0).at(0).toInt(), signal);
        QCOMPARE(received.at(1).at(0).toInt(), signal);
    }

    // Caught while the application object is being made, before any event
    // loop: the watcher made later still hears it.
    void aSignalCaughtBeforeTheWatcherArrivesWithIt()
    {
        QVERIFY(TerminationSignals::catchFromNow());
        QCOMPARE(::raise(SIGTERM), 0);
        TerminationSignals watcher;
        QVERIFY(watcher.isWatching());
        QSignalSpy received(&watcher, &TerminationSignals::received);
        QTRY_COMPARE(received.count(), 1);
        QCOMPARE(received.at(0).at(0).toInt(), int(SIGTERM));
    }

    // Started under "nohup" (SIGHUP ignored) or as a shell's background job
    // (SIGINT ignored): the signal stays ignored, the others are caught.
    void aSignalIgnoredOnEntryStaysIgnored_data()
    {
        QTest::addColumn<int>("ignored");
        QTest::newRow("SIGHUP") << int(SIGHUP);
        QTest::newRow("SIGINT") << int(SIGINT);
    }
    void aSignalIgnoredOnEntryStaysIgnored()
    {
        QFETCH(int, ignored);
        struct sigaction before {
        };
        ::sigaction(ignored, nullptr, &before);
        const auto restore = qScopeGuard([&] { ::sigaction(ignored, &before, nullptr); });
        ::signal(ignored, SIG_IGN);
        {
            TerminationSignals watcher;
            QVERIFY(watcher.isWatching());
            QVERIFY(currentHandler(ignored) == SIG_IGN);
            QSignalSpy received(&watcher, &TerminationSignals::received);
            QCOMPARE(::raise(ignored), 0);
            QCOMPARE(::raise(SIGTERM), 0);
            QTRY_VERIFY(!received.isEmpty());
            QCOMPARE(received.at(0).at(0).toInt(), int(SIGTERM));
        }
        QVERIFY(currentHandler(ignored) == SIG_IGN);
    }

    void theFormerActionsComeBackWhenTheWatcherGoes()
    {
        const Handler before = currentHandler(SIGTERM);
        {
            TerminationSignals watcher;
            QVERIFY(watcher.isWatching());
            QVERIFY(currentHandler(SIGTERM) != before);
            // One watcher at a time: a second one leaves the first in place.
            TerminationSignals second;
            QVERIFY(!second.isWatching());
        }
        QVERIFY(currentHandler(SIGTERM) == before);
    }
};
LIRABEL_TEST(TerminationSignalsTests);

#include "tst_TerminationSignals.moc"
