/*
 * Keeps at most one daily reading reminder pending in the scheduler, under a fixed identifier.
 * schedule() removes the old request, asks the notifier whether notifications can be shown, and
 * adds a new request only if no later call has raised m_generation meanwhile. rearm() feeds it
 * from the statistics store, and follow() calls rearm() when the day's goal becomes met.
 */
#include "LirabelUI/stats/GoalReminder.h"

#include "LirabelPlatform/notifications/Notifier.h"
#include "LirabelUI/stats/ReadingStatsStore.h"

#include "LirabelLocalization/L10n.h"

GoalReminder::GoalReminder(NotificationScheduler *scheduler, Notifier *notifier, QObject *parent)
    : QObject(parent)
    , m_scheduler(scheduler)
    , m_notifier(notifier)
{
}

NotificationContent GoalReminder::content(const ReadingGoal &goal)
{
    return { L10n::string(QStringLiteral("Objectif de lecture")),
        L10n::string(QStringLiteral("%1$@ minutes aujourd'hui. Il est encore temps."), goal.minutesPerDay) };
}

void GoalReminder::cancel()
{
    // Makes a schedule() still waiting for the notifier out of date; without this its answer would
    // bring the reminder back after the cancel.
    ++m_generation;
    m_scheduler->remove(identifier);
}

void GoalReminder::isAuthorized(QObject *context, std::function<void(bool)> answer)
{
    m_notifier->checkAvailable(context, std::move(answer));
}

void GoalReminder::requestAuthorization(QObject *context, std::function<void(bool)> answer)
{
    isAuthorized(context, std::move(answer));
}

void GoalReminder::schedule(const ReadingGoal &goal, bool goalMetToday, std::function<void()> done)
{
    const quint64 generation = ++m_generation;
    m_scheduler->remove(identifier);
    // Shared by both paths below: done runs first, then the signal.
    auto settle = [this, done = std::move(done)] {
        if (done)
            done();
        emit scheduled();
    };
    if (!goal.isEnabled || !goal.hasReminderTime()) {
        // Settled on the next turn, like every other outcome.
        QMetaObject::invokeMethod(this, settle, Qt::QueuedConnection);
        return;
    }
    m_notifier->checkAvailable(this, [this, generation, goal, goalMetToday, settle](bool available) {
        if (generation == m_generation && available) {
            NotificationScheduler::DailyRequest request { content(goal), static_cast<int>(*goal.reminderHour),
                static_cast<int>(*goal.reminderMinute), std::nullopt };
            const QDateTime now = m_scheduler->now();
            const QDate today = now.toTimeZone(m_scheduler->timeZone()).date();
            const QDateTime todaysTime = NotificationScheduler::wallClockMoment(
                today, QTime(request.hour, request.minute), m_scheduler->timeZone());
            // Met before today's reminder: nothing tonight, and the reminder
            // comes again tomorrow and every day after.
            if (goalMetToday && todaysTime.isValid() && todaysTime > now)
                request.skipDate = today;
            m_scheduler->add(identifier, request);
        }
        // Outside the condition, so a superseded or unavailable request still runs its done.
        settle();
    });
}

void GoalReminder::rearm(const ReadingStatsStore &stats, std::function<void()> done)
{
    schedule(stats.goal(), stats.goalMetToday(), std::move(done));
}

void GoalReminder::follow(ReadingStatsStore *stats)
{
    // The starting point for spotting a change: a goal already met now does not count as newly
    // met.
    m_followedGoalMet = stats->goalMetToday();
    connect(stats, &ReadingStatsStore::statsChanged, this, [this, stats] {
        const bool met = stats->goalMetToday();
        const bool newlyMet = met && !m_followedGoalMet;
        m_followedGoalMet = met;
        // Without a pending reminder nothing is rearmed, so reading does not bring back a
        // cancelled one.
        if (newlyMet && m_scheduler->pending(identifier))
            rearm(*stats);
    });
}
