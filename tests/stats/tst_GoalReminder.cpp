/*
 * Puts goals into a reminder and reads back what the scheduler holds and what the fake notifier
 * has shown. schedule() answers later, through the scheduled signal, so the tests wait for that
 * signal before they look at the next delivery. The scheduler reads the time from a variable of
 * the test, which stands still until a test changes it. A delivery is provoked by moving that
 * variable and calling deliverDue().
 */
#include "LirabelPlatform/notifications/FakeNotifier.h"
#include "LirabelPlatform/notifications/NotificationScheduler.h"
#include "LirabelUI/stats/GoalReminder.h"
#include "LirabelUI/stats/ReadingStatsStore.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestRegistry.h"

#include <QSignalSpy>
#include <QtTest>

namespace {
const QTimeZone paris { QByteArrayLiteral("Europe/Paris") };

// Days are in March 2026: on(5, 21) is 5 March at 21:00 in Paris, whatever the zone of the
// machine.
QDateTime on(int day, int hour, int minute = 0, int second = 0)
{
    return QDateTime(QDate(2026, 3, day), QTime(hour, minute, second), paris);
}
} // namespace

// The reminder over a fake notification service and a scheduler on a clock
// the test moves; delivery is driven by calling the scheduler directly.
class GoalReminderTests : public QObject
{
    Q_OBJECT

    struct Rig {
        // The order of the members matters: the scheduler points to the notifier and the reminder
        // to both, so each is built after what it uses and destroyed before it. The scheduler's
        // clock captures this, so a Rig has to stay where it was built.
        QDateTime now = on(5, 10);
        FakeNotifier notifier;
        NotificationScheduler scheduler { &notifier, [this] { return now; }, paris };
        GoalReminder reminder { &scheduler, &notifier };

        // Returns once the call is settled, which is signalled even when nothing ends up pending.
        // A timeout leaves this helper alone: the test is marked failed but carries on.
        void schedule(const ReadingGoal &goal, bool met)
        {
            QSignalSpy settled(&reminder, &GoalReminder::scheduled);
            reminder.schedule(goal, met);
            QTRY_COMPARE_WITH_TIMEOUT(settled.count(), 1, 5000);
        }
        std::optional<QDateTime> next() const { return scheduler.nextDelivery(GoalReminder::identifier); }
        // Fit only for a moment when something is due: it waits for the notifier to show more than
        // before and fails after five seconds if nothing comes.
        void deliverAt(const QDateTime &moment)
        {
            now = moment;
            const qsizetype before = notifier.shown().size();
            scheduler.deliverDue();
            QTRY_VERIFY_WITH_TIMEOUT(notifier.shown().size() > before, 5000);
        }
    };

private slots:
    void nothingIsPendingWithoutAGoalOrATime_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("hour");
        QTest::addColumn<int>("minute");
        // In these rows -1 stands for a part of the time that is not set.
        QTest::newRow("goal off, time set") << false << 21 << 0;
        QTest::newRow("hour without minute") << true << 21 << -1;
        QTest::newRow("minute without hour") << true << -1 << 0;
    }

    void nothingIsPendingWithoutAGoalOrATime()
    {
        QFETCH(bool, enabled);
        QFETCH(int, hour);
        QFETCH(int, minute);
        Rig r;
        // A valid reminder is put in place first, so the last check proves that the second call
        // removes it, not just that it adds none.
        r.schedule(ReadingGoal::make(true, 20, 21, 0), false);
        QVERIFY(r.next());
        r.schedule(ReadingGoal::make(enabled, 20, hour < 0 ? std::nullopt : std::optional<qint64>(hour),
                       minute < 0 ? std::nullopt : std::optional<qint64>(minute)),
            false);
        QVERIFY(!r.next());
    }

    void noServiceMeansNothingPendingAndARefusal()
    {
        Rig r;
        r.schedule(ReadingGoal::make(true, 20, 21, 0), false);
        r.notifier.setAvailable(false);
        // The same goal again, now without a service: the call has to clear what the first one
        // left pending.
        r.schedule(ReadingGoal::make(true, 20, 21, 0), false);
        QVERIFY(!r.next());
        // Empty until the callback runs, which tells an answer still to come from a refusal.
        std::optional<bool> answer;
        r.reminder.requestAuthorization(this, [&](bool allowed) { answer = allowed; });
        QTRY_VERIFY(answer.has_value());
        QCOMPARE(*answer, false);
    }

    void whenTheReminderComes_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<bool>("met");
        QTest::addColumn<QDateTime>("first");
        QTest::newRow("not met: tonight") << on(5, 10) << false << on(5, 21);
        QTest::newRow("met in the morning: tomorrow") << on(5, 10) << true << on(6, 21);
        QTest::newRow("met after the time: tomorrow, as every day") << on(5, 22) << true << on(6, 21);
        // The limit case: at 21:00 sharp with the goal met, this evening's delivery is skipped as
        // well.
        QTest::newRow("met at exactly the time") << on(5, 21) << true << on(6, 21);
        QTest::newRow("not met, one minute before") << on(5, 20, 59) << false << on(5, 21);
    }

    void whenTheReminderComes()
    {
        QFETCH(QDateTime, now);
        QFETCH(bool, met);
        QFETCH(QDateTime, first);
        Rig r;
        // Set before schedule(), so that the first delivery is worked out from this moment.
        r.now = now;
        r.schedule(ReadingGoal::make(true, 30, 21, 0), met);
        QCOMPARE(r.next(), first);
        const auto request = r.scheduler.pending(GoalReminder::identifier);
        QVERIFY(request);
        QCOMPARE(request->content.title, QStringLiteral("Objectif de lecture"));
        QCOMPARE(request->content.body, QStringLiteral("30 minutes aujourd'hui. Il est encore temps."));
    }

    // A day whose goal was met early skips its delivery only: the reminder
    // keeps coming on the days after.
    void theDailyReminderGoesOnAfterASkippedDay()
    {
        Rig r;
        // The goal is met on 5 March, so the first delivery is on the 6th.
        r.schedule(ReadingGoal::make(true, 20, 21, 0), true);
        r.deliverAt(on(6, 21));
        QCOMPARE(r.next(), on(7, 21));
        // Thirty seconds late, yet the next one is at 21:00:00: it follows the time of the goal,
        // not the moment of the last delivery.
        r.deliverAt(on(7, 21, 0, 30));
        QCOMPARE(r.next(), on(8, 21));
        QCOMPARE(r.notifier.shown().size(), 2);
    }

    void aLongSleepDeliversOnceThenFollowsTheClock()
    {
        Rig r;
        r.schedule(ReadingGoal::make(true, 20, 21, 0), false);
        // The evenings of 5, 6, 7 and 8 March have gone by, and the four missed deliveries become
        // one. The next is that same evening.
        r.deliverAt(on(9, 8));
        QCOMPARE(r.notifier.shown().size(), 1);
        QCOMPARE(r.next(), on(9, 21));
    }

    // Wall-clock times on the days the clocks change: a skipped time comes
    // at the first minute after the gap, a doubled one at its first passage.
    void theDaysTheClocksChange_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<int>("hour");
        QTest::addColumn<int>("minute");
        QTest::addColumn<qint64>("expectedUtc");
        // In Paris the clocks jump from 02:00 to 03:00 that night, so 02:30 does not exist. The
        // reminder comes at 03:00 local time, which is 01:00 UTC.
        QTest::newRow("spring gap") << QDateTime(QDate(2026, 3, 28), QTime(22, 0), paris) << 2 << 30
                                    << QDateTime(QDate(2026, 3, 29), QTime(1, 0), Qt::UTC).toSecsSinceEpoch();
        // 02:30 comes twice that night: first in summer time, at 00:30 UTC, then in winter time,
        // at 01:30 UTC.
        QTest::newRow("autumn repeat") << QDateTime(QDate(2026, 10, 24), QTime(22, 0),
            paris) << 2 << 30 << QDateTime(QDate(2026, 10, 25), QTime(0, 30), Qt::UTC).toSecsSinceEpoch();
    }

    void theDaysTheClocksChange()
    {
        QFETCH(QDateTime, now);
        QFETCH(int, hour);
        QFETCH(int, minute);
        QFETCH(qint64, expectedUtc);
        Rig r;
        r.now = now;
        r.schedule(ReadingGoal::make(true, 20, hour, minute), false);
        QVERIFY(r.next());
        // Compared as absolute seconds, because both passages of a doubled time read the same on
        // the wall clock.
        QCOMPARE(r.next()->toSecsSinceEpoch(), expectedUtc);
    }

    // Reading that meets the goal before the reminder's time skips tonight's
    // reminder, without waiting for the user to open the statistics.
    void meetingTheGoalWhileReadingSkipsTonight()
    {
        Rig r;
        TestEnvironment environment;
        // The store reads the same variable as the scheduler, so both agree on which day is today.
        ReadingStatsStore store(environment.path("Stats"), paris, [&r] { return r.now; });
        store.setGoal(ReadingGoal::make(true, 20, 21, 0));
        r.reminder.follow(&store);
        r.schedule(store.goal(), store.goalMetToday());
        QCOMPARE(r.next(), on(5, 21));
        // Ten minutes of twenty: the goal is not met and tonight's reminder stays.
        store.record(600);
        QCOMPARE(r.next(), on(5, 21));
        QSignalSpy settled(&r.reminder, &GoalReminder::scheduled);
        // The total reaches 1200 seconds, exactly the goal. The store's change alone makes the
        // reminder schedule again, since the test does not call schedule() here.
        store.record(600);
        QVERIFY(settled.wait(5000));
        QCOMPARE(r.next(), on(6, 21));
        store.record(60); // met already: nothing more to do
        QCOMPARE(r.next(), on(6, 21));
    }

    void cancelRemovesThePendingReminder()
    {
        Rig r;
        r.schedule(ReadingGoal::make(true, 20, 21, 0), false);
        // Takes effect at once: no signal is awaited before the check.
        r.reminder.cancel();
        QVERIFY(!r.next());
    }

    // The latest call wins even when an earlier one is still waiting for
    // the service's answer; a cancel meanwhile leaves nothing pending.
    void aNewerCallSupersedesOneStillWaiting()
    {
        Rig r;
        QSignalSpy settled(&r.reminder, &GoalReminder::scheduled);
        // Called directly, because the rig's own schedule() waits for each answer and would never
        // leave two calls open together.
        r.reminder.schedule(ReadingGoal::make(true, 20, 7, 0), false);
        r.reminder.schedule(ReadingGoal::make(true, 45, 21, 0), false);
        QTRY_COMPARE(settled.count(), 2);
        // At 10:00 on the 5th, the superseded 7:00 goal would have given 6 March. Both calls are
        // signalled, but the second one's time and text remain.
        QCOMPARE(r.next(), on(5, 21));
        QCOMPARE(r.scheduler.pending(GoalReminder::identifier)->content.body,
            QStringLiteral("45 minutes aujourd'hui. Il est encore temps."));

        r.reminder.schedule(ReadingGoal::make(true, 20, 22, 0), false);
        r.reminder.cancel();
        // The cancelled call still signals that it is settled, so waiting for the third signal
        // makes sure that its late answer has not brought the reminder back.
        QTRY_COMPARE(settled.count(), 3);
        QVERIFY(!r.next());
    }
};
LIRABEL_TEST(GoalReminderTests);

#include "tst_GoalReminder.moc"
