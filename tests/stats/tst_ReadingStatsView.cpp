/*
 * Drives the statistics screen as a user would and checks what follows in three places: the texts
 * shown, the goal in the store and the notification waiting in the scheduler. A test fills a Rig,
 * sets goal and readings, calls open(), then clicks. Changes to the store show at once, but
 * scheduling and the answer about notifications come later through the event loop, so those checks
 * come after settle() or a QTRY macro. Whether the notifier is available must be set before the
 * click that asks it.
 */
#include "LirabelPlatform/notifications/FakeNotifier.h"
#include "LirabelPlatform/notifications/NotificationScheduler.h"
#include "LirabelUI/stats/GoalReminder.h"
#include "LirabelUI/stats/widgets/ReadingChartView.h"
#include "LirabelUI/stats/widgets/ReadingStatsView.h"
#include "tests/stats/StatsFixture.h"
#include "tests/support/AccessibleEvents.h"
#include "tests/support/ScreenReaderEar.h"
#include "tests/support/TestRegistry.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTimeEdit>
#include <QToolButton>
#include <QtGui/private/qguiapplication_p.h>
#include <QtTest>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

// The screen over a real store and reminder, with a fake notification
// service and a scheduler on the fixture's clock.
class ReadingStatsViewTests : public QObject
{
    Q_OBJECT

    struct Rig {
        // The order of the fields matters: they are built from top to bottom and destroyed in
        // reverse. The scheduler and reminder hold pointers to fields above them, and the view,
        // which gets the store and the reminder, has to go first.
        StatsFixture f;
        std::unique_ptr<ReadingStatsStore> store = f.makeStore();
        FakeNotifier notifier;
        // The function captures this and reads the clock at the moment of the call, so a Rig has
        // to stay where it was built.
        NotificationScheduler scheduler { &notifier, [this] { return f.clock; }, f.zone };
        GoalReminder reminder { &scheduler, &notifier };
        std::unique_ptr<ReadingStatsView> view;

        void open() { view = std::make_unique<ReadingStatsView>(store.get(), &reminder); }
        std::optional<QDateTime> next() const { return scheduler.nextDelivery(GoalReminder::identifier); }
        QString pendingBody() const
        {
            const auto request = scheduler.pending(GoalReminder::identifier);
            return request ? request->content.body : QString();
        }
        // What a user can see: texts of labels and section titles that are shown.
        QStringList shown() const
        {
            // isVisibleTo asks whether a widget would be seen if the view were shown. isVisible
            // would be false throughout in the tests that open the view without showing it.
            QStringList texts;
            for (QGroupBox *box : view->findChildren<QGroupBox *>())
                if (box->isVisibleTo(view.get()))
                    texts << box->title();
            for (QLabel *label : view->findChildren<QLabel *>())
                if (label->isVisibleTo(view.get()) && !label->text().isEmpty())
                    texts << label->text();
            return texts;
        }
        void settle()
        {
            // The spy counts from here on, so settle() must directly follow the action that
            // schedules; a signal sent before the call would be missed and the wait would run out.
            QSignalSpy settled(&reminder, &GoalReminder::scheduled);
            QVERIFY(settled.wait(5000));
        }
    };

private slots:
    void aDisabledGoalShowsThreeSections()
    {
        Rig r;
        r.store->record(1500);
        r.open();
        const QStringList shown = r.shown();
        QVERIFY(!shown.contains("Aujourd'hui"));
        QVERIFY(shown.contains("Objectif quotidien"));
        QVERIFY(shown.contains("Quinze derniers jours"));
        QVERIFY(shown.contains("Depuis le début"));
        QVERIFY(r.view->goalToggle()->isVisibleTo(r.view.get()));
        QVERIFY(!r.view->reminderToggle()->isVisibleTo(r.view.get()));
        // The 25 minutes read would beat the default 20, but with the goal off no bar may be
        // marked as met.
        for (const auto &bar : r.view->chart()->bars())
            QVERIFY(bar.kind != ReadingChart::Bar::Kind::met);
        QVERIFY(shown.contains("25 min"));
        QVERIFY(shown.contains("1"));
    }

    // Whole minutes are shown: 59 seconds are still 0, and 1200 seconds are exactly 20, which
    // already meets the goal.
    void todayAgainstTheGoal_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("met");
        QTest::newRow("59 seconds") << qint64(59) << "0 min sur 20" << false;
        QTest::newRow("exactly the goal") << qint64(1200) << "20 min sur 20" << true;
    }

    void todayAgainstTheGoal()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, line);
        QFETCH(bool, met);
        Rig r;
        r.store->setGoal(ReadingGoal::make(true, 20, std::nullopt, std::nullopt));
        r.store->record(seconds);
        r.open();
        const QStringList shown = r.shown();
        QVERIFY(shown.contains(line));
        QCOMPARE(shown.contains("Objectif atteint"), met);
        QCOMPARE(shown.contains("Série de 1 jour"), met); // the catalogue's singular
        // The bars end with today, so the last one carries its result.
        QCOMPARE(r.view->chart()->bars().last().kind,
            met ? ReadingChart::Bar::Kind::met : ReadingChart::Bar::Kind::partial);
    }

    void theScreenFollowsTheStore()
    {
        Rig r;
        r.store->setGoal(ReadingGoal::make(true, 20, std::nullopt, std::nullopt));
        r.open();
        QVERIFY(r.shown().contains("0 min sur 20"));
        // Nothing waits between this call and the check, so the view must refresh while record
        // runs. 600 of 1200 seconds is one half, and the bar shows it as 500.
        r.store->record(600);
        QVERIFY(r.shown().contains("10 min sur 20"));
        QCOMPARE(r.view->findChild<QProgressBar *>()->value(), 500);
    }

    void turningTheReminderOnStoresHalfPastEightThenSchedules()
    {
        Rig r;
        r.store->setGoal(ReadingGoal::make(true, 20, std::nullopt, std::nullopt));
        r.open();
        // With no time in the goal the screen proposes 20:30. The click stores that at once; the
        // notification is pending only after settle(), for today, as the clock has not reached
        // 20:30.
        QCOMPARE(r.view->reminderTime(), QTime(20, 30));
        r.view->reminderToggle()->click();
        QCOMPARE(r.store->goal().reminderHour, 20);
        QCOMPARE(r.store->goal().reminderMinute, 30);
        r.settle();
        QCOMPARE(r.next(), QDateTime(QDate(2026, 3, 5), QTime(20, 30), r.f.zone));
        QVERIFY(!r.view->permissionRefused());
    }

    void withoutANotificationServiceTheReminderTurnsBackOff()
    {
        Rig r;
        r.store->setGoal(ReadingGoal::make(true, 20, std::nullopt, std::nullopt));
        r.notifier.setAvailable(false);
        r.open();
        r.view->reminderToggle()->click();
        QTRY_VERIFY_WITH_TIMEOUT(r.view->permissionRefused(), 5000);
        QVERIFY(!r.store->goal().hasReminderTime());
        QVERIFY(!r.view->reminderToggle()->isChecked());
        QVERIFY(!r.next());
        // filter matches part of a text, so this asks for exactly one label that explains the
        // refusal.
        QVERIFY(r.shown().filter("L'objectif fonctionne quand même").size() == 1);

        r.notifier.setAvailable(true); // asking again, with a service now
        r.view->reminderToggle()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!r.view->permissionRefused(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(r.next().has_value(), 5000);
    }

    // Pressed, the reminder's box changes only as the desktop's answer has
    // it: a screen reader reads the box as it is when it gets to a change,
    // and a box ticked then unticked by a quick refusal was read twice as
    // off, the reason between. Refused, it stays off without a word, and
    // the reason is said once.
    void theReminderBoxChangesOnceAsTheAnswerHasIt_data()
    {
        QTest::addColumn<bool>("service");
        QTest::newRow("a notification service") << true;
        QTest::newRow("no notification service") << false;
    }
    void theReminderBoxChangesOnceAsTheAnswerHasIt()
    {
        QFETCH(bool, service);
        // As when a screen reader listens: the box tells its changes.
        QPlatformAccessibility *platform = QGuiApplicationPrivate::platformIntegration()->accessibility();
        QVERIFY(platform);
        // Turned on by hand so that widgets report changes with no screen reader running. The
        // guard turns it off again even when a failed check leaves the test early.
        platform->setActive(true);
        const auto quiet = qScopeGuard([platform] { platform->setActive(false); });
        Rig r;
        r.store->setGoal(ReadingGoal::make(true, 20, std::nullopt, std::nullopt));
        r.notifier.setAvailable(service);
        r.open();
        r.view->show();
        QVERIFY(QTest::qWaitForWindowExposed(r.view.get()));
        ScreenReaderEar ear;
        // Kept outside the block because the event counter lives inside it and has to be read
        // before it is destroyed.
        int told = 0;
        {
            const AccessibleEvents events(r.view->reminderToggle());
            r.view->reminderToggle()->click();
            // Both conditions are needed. Without a service the box is unticked from the start, so
            // the refusal is what the wait is for; with one, nothing is refused from the start and
            // the tick is what it waits for.
            QTRY_VERIFY_WITH_TIMEOUT(
                r.view->reminderToggle()->isChecked() == service && r.view->permissionRefused() == !service,
                5000);
            told = events.checkedChanges();
        }
        // With a service the box reports one change, from off to on. Without one it reports none,
        // and the explanation is heard once instead.
        QCOMPARE(told, service ? 1 : 0);
        QCOMPARE(r.store->goal().hasReminderTime(), service);
        QCOMPARE(ear.timesHeard(QStringLiteral("L'objectif fonctionne quand même")), service ? 0 : 1);
    }

    void theAnswerCountsEvenAfterTheSheetClosed()
    {
        Rig r;
        r.store->setGoal(ReadingGoal::make(true, 20, std::nullopt, std::nullopt));
        r.notifier.setAvailable(false);
        r.open();
        r.view->reminderToggle()->click();
        // The view goes while the answer is still to come. Taking the reminder time back out of
        // the goal must therefore not depend on the view being there.
        r.view.reset();
        QTRY_VERIFY_WITH_TIMEOUT(!r.store->goal().hasReminderTime(), 5000);
    }

    void turningTheReminderOffCancels()
    {
        Rig r;
        r.store->setGoal(ReadingGoal::make(true, 20, 21, 0));
        // Schedules a reminder before the screen opens, so that the click has something to cancel.
        r.reminder.rearm(*r.store);
        r.settle();
        r.open();
        QCOMPARE(r.view->reminderTimeEdit()->time(), QTime(21, 0));
        r.view->reminderToggle()->click();
        // No wait here: cancelling happens within the click, and both parts of the time leave the
        // goal with it.
        QVERIFY(!r.next());
        QVERIFY(!r.store->goal().reminderHour);
        QVERIFY(!r.store->goal().reminderMinute);
    }

    void theTimePickerStoresAndReschedules()
    {
        Rig r;
        r.store->setGoal(ReadingGoal::make(true, 20, 21, 0));
        r.open();
        r.view->reminderTimeEdit()->setTime(QTime(21, 15));
        QCOMPARE(r.store->goal().reminderHour, 21);
        QCOMPARE(r.store->goal().reminderMinute, 15);
        r.settle();
        QCOMPARE(r.next(), QDateTime(QDate(2026, 3, 5), QTime(21, 15), r.f.zone));
    }

    // The pending reminder names the minutes: a step reschedules it.
    void theStepperMovesByFiveAndUpdatesTheReminder()
    {
        Rig r;
        r.store->setGoal(ReadingGoal::make(true, 20, 21, 0));
        r.reminder.rearm(*r.store);
        r.settle();
        r.open();
        r.view->moreMinutesButton()->click();
        QCOMPARE(r.store->goal().minutesPerDay, 25);
        QVERIFY(r.shown().contains("25 minutes par jour"));
        r.settle();
        QCOMPARE(r.pendingBody(), QStringLiteral("25 minutes aujourd'hui. Il est encore temps."));
    }

    // A step is 5 minutes and stops at 240: 1 goes up to 6, and 238 goes to 240 rather than 243.
    // At 1 the button for fewer is disabled, so clicking it does nothing.
    void theStepperKeepsToItsRange_data()
    {
        QTest::addColumn<qint64>("start");
        QTest::addColumn<bool>("more");
        QTest::addColumn<qint64>("after");
        QTest::newRow("1 from a file cannot go down") << qint64(1) << false << qint64(1);
        QTest::newRow("1 from a file, up") << qint64(1) << true << qint64(6);
        QTest::newRow("238, up") << qint64(238) << true << qint64(240);
    }

    void theStepperKeepsToItsRange()
    {
        QFETCH(qint64, start);
        QFETCH(bool, more);
        QFETCH(qint64, after);
        Rig r;
        r.store->setGoal(ReadingGoal::make(true, start, std::nullopt, std::nullopt));
        r.open();
        (more ? r.view->moreMinutesButton() : r.view->fewerMinutesButton())->click();
        QCOMPARE(r.store->goal().minutesPerDay, after);
        // Each button is enabled while a step its way is left: at 6 both are, at 240 just the one
        // for fewer.
        QCOMPARE(r.view->moreMinutesButton()->isEnabled(), after < 240);
        QCOMPARE(r.view->fewerMinutesButton()->isEnabled(), after > 5);
    }

    void turningTheGoalOffRemovesTheReminderButKeepsItsTime()
    {
        Rig r;
        r.store->setGoal(ReadingGoal::make(true, 20, 21, 0));
        r.reminder.rearm(*r.store);
        r.settle();
        r.open();
        r.view->goalToggle()->click();
        // The scheduled signal also comes when the outcome is that nothing is pending. The hour
        // stays in the goal, which is how turning it on again brings the reminder back without a
        // new choice.
        r.settle();
        QVERIFY(!r.next());
        QCOMPARE(r.store->goal().reminderHour, 21);
        QVERIFY(!r.shown().contains("Aujourd'hui"));

        r.view->goalToggle()->click();
        r.settle();
        QVERIFY(r.next());
        QVERIFY(r.view->reminderToggle()->isChecked());
    }

    void everyControlHasAName()
    {
        Rig r;
        r.store->setGoal(ReadingGoal::make(true, 20, 21, 0));
        r.open();
        for (QWidget *widget : r.view->findChildren<QWidget *>()) {
            // Limited to the kinds of widget a user operates or reads a figure from, at any depth
            // in the view. The class name in the message tells which one lacks a name.
            if (qobject_cast<QAbstractButton *>(widget) || qobject_cast<QTimeEdit *>(widget)
                || qobject_cast<ReadingChartView *>(widget) || qobject_cast<QProgressBar *>(widget))
                QVERIFY2(!widget->accessibleName().isEmpty(), widget->metaObject()->className());
        }
    }
};
LIRABEL_TEST(ReadingStatsViewTests);

#include "tst_ReadingStatsView.moc"
