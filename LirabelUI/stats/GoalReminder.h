#pragma once

#include "LirabelPlatform/notifications/NotificationScheduler.h"
#include "LirabelUI/stats/ReadingGoal.h"

#include <QObject>

#include <functional>

class Notifier;
class ReadingStatsStore;

// The daily notification that reminds the user of the reading goal, at the
// time the user chose, under the one identifier "lirabel.goal.reminder".
// Keeps no state but a generation number: the schedule lives in the
// process's NotificationScheduler. Lives on the GUI thread.
class GoalReminder : public QObject
{
    Q_OBJECT

public:
    static inline const QString identifier = QStringLiteral("lirabel.goal.reminder");

    // Schedules through scheduler and asks notifier whether notifications
    // can be shown; neither is owned.
    GoalReminder(NotificationScheduler *scheduler, Notifier *notifier, QObject *parent = nullptr);

    // The title and body for a goal.
    static NotificationContent content(const ReadingGoal &goal);

    // Removes the pending reminder at once.
    void cancel();

    // Whether notifications can be shown; answered on the GUI thread while
    // context lives. Nobody is asked: the desktop has no permission to give.
    void isAuthorized(QObject *context, std::function<void(bool)> answer);
    // The same question where the user is asking for a reminder.
    void requestAuthorization(QObject *context, std::function<void(bool)> answer);

    // Replaces what is pending with what the goal calls for: nothing when the
    // goal is off, has no reminder time or notifications cannot be shown;
    // otherwise a daily reminder, whose delivery today is skipped when the
    // goal is met already and today's time is still ahead. A newer call
    // supersedes one still waiting for its answer. done runs when settled,
    // always on a later turn of the event loop.
    void schedule(const ReadingGoal &goal, bool goalMetToday, std::function<void()> done = {});

    // schedule() with the store's goal and today's state: at start-up and
    // after the user changes the goal.
    void rearm(const ReadingStatsStore &stats, std::function<void()> done = {});

    // Keeps the pending reminder in step with the store: when today's goal
    // becomes met while the reader counts, today's delivery is skipped, as
    // the statistics screen promises. Called once by whoever owns both.
    void follow(ReadingStatsStore *stats);

signals:
    // A schedule() has settled (its request added, or nothing to add).
    void scheduled();

private:
    NotificationScheduler *m_scheduler;
    Notifier *m_notifier;
    quint64 m_generation = 0;
    bool m_followedGoalMet = false;
};
