/*
 * Follows elapsed time from a reading clock into the seconds a real store has recorded. A started
 * clock keeps an open interval, which is credited by a tick, a stop, a sleep signal or the clock's
 * destruction. If more than ten minutes have passed since the last activity, the open interval
 * counts only up to that activity and the clock stops; new activity starts it again. The store and
 * the clock read the same movable moment, so advancing it is how time passes.
 */
#include "LirabelPlatform/power/SleepSignal.h"
#include "LirabelUI/stats/ReadingClock.h"
#include "tests/stats/StatsFixture.h"
#include "tests/support/TestRegistry.h"

#include <QSignalSpy>
#include <QtTest>

// The clock runs on a moment the test moves; ticks are called by the test,
// as the 30-second timer would.
class ReadingClockTests : public QObject
{
    Q_OBJECT

    struct Rig {
        // The order counts: the store is built from the fixture and the clock from both.
        // Destruction runs the other way, so a clock still running can credit its time while the
        // store exists.
        StatsFixture f;
        std::unique_ptr<ReadingStatsStore> store = f.makeStore();
        SleepSignal sleep;
        ReadingClock clock { store.get(), [this] { return f.clock; }, &sleep };

        // Works in milliseconds, so that fractions of a second reach the rounding under test.
        void advance(double seconds) { f.clock = f.clock.addMSecs(qint64(seconds * 1000)); }
        qint64 credited() const { return store->totalSeconds(); }
    };

private slots:
    void startTwiceSetsTheDatesOnce()
    {
        Rig r;
        r.clock.start();
        const QDateTime started = r.f.clock;
        r.advance(5);
        r.clock.start();
        QVERIFY(r.clock.isRunning());
        QVERIFY(r.clock.isTicking());
        QCOMPARE(r.clock.startedAt(), started);
        // A second start() does not count as activity either.
        QCOMPARE(r.clock.lastActivity(), started);
    }

    void stopWhenStoppedRecordsNothing()
    {
        Rig r;
        // None of the three calls may open an interval on a clock that was not started.
        r.clock.stop();
        r.clock.tick();
        r.clock.flush();
        QVERIFY(!r.clock.isRunning());
        QCOMPARE(r.credited(), 0);
    }

    void stopCreditsRoundedSeconds_data()
    {
        QTest::addColumn<double>("after");
        QTest::addColumn<qint64>("credited");
        QTest::newRow("10.2 s") << 10.2 << qint64(10);
        // Less than half a second rounds to zero, so nothing is credited.
        QTest::newRow("0.4 s") << 0.4 << qint64(0);
        QTest::newRow("29.5 s rounds up") << 29.5 << qint64(30);
        QTest::newRow("29.49 s rounds down") << 29.49 << qint64(29);
    }

    void stopCreditsRoundedSeconds()
    {
        QFETCH(double, after);
        QFETCH(qint64, credited);
        Rig r;
        r.clock.start();
        r.advance(after);
        r.clock.stop();
        QCOMPARE(r.credited(), credited);
        QVERIFY(!r.clock.isRunning());
        QVERIFY(!r.clock.isTicking());
        QVERIFY(!r.clock.startedAt());
        QVERIFY(r.clock.lastActivity()); // kept across stops
    }

    void ticksCreditEachInterval()
    {
        Rig r;
        r.clock.start();
        for (int i = 0; i < 3; ++i) {
            r.advance(29);
            // Activity must not restart the interval: the tick one second later would then credit
            // 1 second a round, 3 in all instead of 90.
            r.clock.noteActivity();
            r.advance(1);
            r.clock.tick();
        }
        QCOMPARE(r.credited(), 90);
        QVERIFY(r.clock.isRunning());
    }

    void quietReadingIsCreditedUpToTheIdleLimit()
    {
        Rig r;
        r.clock.start();
        // Eighteen ticks of 30 seconds make 540. Each tick credits its own interval, although the
        // last activity is still the start.
        for (int i = 0; i < 18; ++i) { // nine quiet minutes
            r.advance(30);
            r.clock.tick();
        }
        QCOMPARE(r.credited(), 540);
        r.advance(30);
        r.clock.tick(); // 9.5 min
        r.advance(30);
        r.clock.tick(); // exactly 10 min: still reading
        QCOMPARE(r.credited(), 600);
        QVERIFY(r.clock.isRunning());
        r.advance(30);
        // 630 seconds without activity. The 600 already credited are kept, as the idle rule takes
        // back only the interval still open.
        r.clock.tick(); // past the limit: stops, the last 30 s are dropped
        QCOMPARE(r.credited(), 600);
        QVERIFY(!r.clock.isRunning());
        QVERIFY(!r.clock.isTicking());

        // Activity on a stopped clock starts it again from this moment, so 12 seconds are added to
        // the 600.
        r.clock.noteActivity(); // a fresh interval
        r.advance(12);
        r.clock.stop();
        QCOMPARE(r.credited(), 612);
    }

    void wakingFromSleepCreditsOnlyUpToTheLastActivity()
    {
        Rig r;
        r.clock.start();
        r.advance(30);
        r.clock.tick(); // flushed 30 s
        r.advance(20);
        r.clock.noteActivity();
        r.advance(3600); // the computer slept; no tick ran
        r.clock.tick();
        // 30 seconds from the tick and 20 up to the last activity. The hour after that is dropped.
        QCOMPARE(r.credited(), 50);
        QVERIFY(!r.clock.isRunning());
    }

    // Whatever ends an interval after a long idle stretch applies the idle
    // rule first, so the idle time itself is never credited.
    void idleTimeIsNeverCredited_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("runningAfter");
        QTest::newRow("stop") << "stop" << false;
        QTest::newRow("flush") << "flush" << false;
        QTest::newRow("activity starts afresh") << "noteActivity" << true;
    }

    void idleTimeIsNeverCredited()
    {
        QFETCH(QString, operation);
        QFETCH(bool, runningAfter);
        Rig r;
        r.clock.start();
        r.advance(10);
        r.clock.noteActivity();
        r.advance(2 * 3600);
        if (operation == "stop")
            r.clock.stop();
        else if (operation == "flush")
            r.clock.flush();
        else
            r.clock.noteActivity();
        // Ten seconds up to the activity, and nothing of the two hours, whichever call ended the
        // interval.
        QCOMPARE(r.credited(), 10);
        QCOMPARE(r.clock.isRunning(), runningAfter);
        if (runningAfter) {
            // The new interval begins at the present moment, not at the earlier activity, so five
            // more seconds bring the total to 15.
            QCOMPARE(r.clock.startedAt(), r.f.clock);
            r.advance(5);
            r.clock.stop();
            QCOMPARE(r.credited(), 15);
        }
    }

    void sleepStopsTheClockAndCreditsThePendingInterval()
    {
        Rig r;
        r.clock.start();
        r.advance(42);
        // Attached after start(), so it counts the change made by the sleep signal alone.
        QSignalSpy running(&r.clock, &ReadingClock::isRunningChanged);
        r.sleep.deliver(true);
        // The whole interval counts although nothing was noted during it, because 42 seconds are
        // well within the idle limit.
        QCOMPARE(r.credited(), 42);
        QVERIFY(!r.clock.isRunning());
        QCOMPARE(running.count(), 1);
        r.advance(3600);
        r.sleep.deliver(false); // waking does not start it: the reader does
        QVERIFY(!r.clock.isRunning());
        QCOMPARE(r.credited(), 42);
    }

    void anIntervalAcrossMidnightGoesToTheDayThatEndsIt()
    {
        Rig r;
        // Ten seconds before midnight in Paris; twenty seconds later it is 00:00:10 on 6 March.
        r.f.clock = QDateTime(QDate(2026, 3, 5), QTime(23, 59, 50), r.f.zone);
        r.clock.start();
        r.advance(20);
        r.clock.tick();
        // The interval is not split at midnight: all 20 seconds go to the 6th, and the 5th gets no
        // entry.
        QCOMPARE(r.store->days().value("2026-03-06").seconds, 20);
        QVERIFY(!r.store->days().contains("2026-03-05"));
    }

    void aClockReleasedWhileRunningCreditsItsTime()
    {
        StatsFixture f;
        auto store = f.makeStore();
        {
            // The inner block ends the clock's life before the store's, without a stop(). The
            // sleep signal is left out here, as it is optional.
            ReadingClock clock(store.get(), [&f] { return f.clock; });
            clock.start();
            f.clock = f.clock.addSecs(20);
        }
        QCOMPARE(store->totalSeconds(), 20);
    }

    void aClockOutlivingItsStoreRecordsNothing()
    {
        StatsFixture f;
        auto store = f.makeStore();
        ReadingClock clock(store.get(), [&f] { return f.clock; });
        clock.start();
        // The store goes first, while the clock is running. The later stop() must do without it
        // and still leave the clock stopped.
        store.reset();
        f.clock = f.clock.addSecs(30);
        clock.stop();
        QVERIFY(!clock.isRunning());
    }
};
LIRABEL_TEST(ReadingClockTests);

#include "tst_ReadingClock.moc"
