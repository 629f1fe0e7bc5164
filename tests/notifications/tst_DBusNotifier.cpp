#include "LirabelPlatform/notifications/DBusNotifier.h"
#include "LirabelPlatform/notifications/NotificationScheduler.h"
#include "LirabelUI/stats/GoalReminder.h"
#include "tests/notifications/NotificationService.h"
#include "tests/support/TestRegistry.h"

#include <QSignalSpy>
#include <QTimeZone>
#include <QtTest>

#include <optional>

namespace {
std::optional<bool> available(Notifier &notifier, QObject *context)
{
    std::optional<bool> answer;
    notifier.checkAvailable(context, [&answer](bool ok) { answer = ok; });
    if (!QTest::qWaitFor([&answer] { return answer.has_value(); }, 5000))
        return std::nullopt;
    return answer;
}
} // namespace

// The real D-Bus path: our notifier and scheduler against a notification
// service of the test's own on the private session bus.
class DBusNotifierTests : public QObject
{
    Q_OBJECT

private slots:
    void unavailableWithoutAService()
    {
        DBusNotifier notifier;
        QCOMPARE(available(notifier, this), std::optional<bool>(false));
    }

    void availableOnceAServiceAnswers()
    {
        NotificationService service;
        QVERIFY(service.registerOnBus());
        DBusNotifier notifier;
        QCOMPARE(available(notifier, this), std::optional<bool>(true));
    }

    void showHandsTitleAndBodyToTheService()
    {
        NotificationService service;
        QVERIFY(service.registerOnBus());
        DBusNotifier notifier;
        std::optional<bool> taken;
        notifier.show(
            { "Objectif de lecture", "Une ligne <b>pas</b> du HTML" }, this, [&](bool ok) { taken = ok; });
        QTRY_VERIFY_WITH_TIMEOUT(taken.has_value(), 5000);
        QVERIFY(*taken);
        QCOMPARE(service.received().size(), 1);
        const NotificationService::Received &got = service.received().first();
        QCOMPARE(got.appName, QStringLiteral("Lirabel"));
        QCOMPARE(got.summary, QStringLiteral("Objectif de lecture"));
        QCOMPARE(got.body, QStringLiteral("Une ligne <b>pas</b> du HTML"));
        QVERIFY(got.actions.isEmpty());
        QCOMPARE(got.expireTimeout, -1);
    }

    void anAnswerForAGoneContextIsDropped()
    {
        NotificationService service;
        QVERIFY(service.registerOnBus());
        DBusNotifier notifier;
        bool called = false;
        {
            QObject context;
            notifier.show({ "t", "b" }, &context, [&](bool) { called = true; });
        }
        QTRY_COMPARE_WITH_TIMEOUT(service.received().size(), 1, 5000);
        // The reply follows the call on the same connection; one round trip
        // after it proves the reply has been handled.
        QCOMPARE(available(notifier, this), std::optional<bool>(true));
        QVERIFY(!called);
    }

    // The reminder scheduled for 21:00 reaches the service through the
    // scheduler's own timer once the clock it was given shows 21:00, and not
    // before. The clock stands at 20:59:59.6 until the test moves it, however
    // long the bus takes to answer meanwhile.
    void theGoalReminderArrivesAtItsTime()
    {
        const QTimeZone paris(QByteArrayLiteral("Europe/Paris"));
        const QDateTime due(QDate(2026, 3, 5), QTime(21, 0), paris);
        QDateTime now = due.addMSecs(-400);
        const auto clock = [&now] { return now; };

        NotificationService service(clock);
        QVERIFY(service.registerOnBus());
        DBusNotifier notifier;
        NotificationScheduler scheduler(&notifier, clock, paris);
        GoalReminder reminder(&scheduler, &notifier);
        QSignalSpy notified(&service, &NotificationService::notified);
        QSignalSpy scheduled(&reminder, &GoalReminder::scheduled);
        reminder.schedule(ReadingGoal::make(true, 30, 21, 0), false);
        QTRY_COMPARE_WITH_TIMEOUT(scheduled.count(), 1, 10000);
        QCOMPARE(scheduler.nextDelivery(GoalReminder::identifier), due);

        // Asked before its time, the scheduler shows nothing: one round trip
        // after it, anything sent would have reached the service.
        scheduler.deliverDue();
        QCOMPARE(available(notifier, this), std::optional<bool>(true));
        QVERIFY(service.received().isEmpty());

        now = due;
        QVERIFY(notified.wait(10000));
        QCOMPARE(service.received().size(), 1);
        const NotificationService::Received &got = service.received().first();
        QCOMPARE(got.summary, QStringLiteral("Objectif de lecture"));
        QCOMPARE(got.body, QStringLiteral("30 minutes aujourd'hui. Il est encore temps."));
        QCOMPARE(got.at, due);
        QCOMPARE(scheduler.nextDelivery(GoalReminder::identifier), due.addDays(1));
    }
};
LIRABEL_TEST(DBusNotifierTests);

#include "tst_DBusNotifier.moc"
