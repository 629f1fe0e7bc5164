#pragma once

#include "LirabelUI/core/widgets/AskingCheckBox.h"

#include <QDialog>
#include <QPointer>
#include <QTime>

class GoalReminder;
class QCheckBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QTimeEdit;
class QToolButton;
class ReadingChartView;
class ReadingStatsStore;
class SpokenAnnouncement;

// The "Lecture" sheet: today's reading against the goal with the streak, the
// goal and its reminder, the last fifteen days and the totals. It borrows
// the store and the reminder and keeps only two pieces of screen state: the
// reminder time shown and whether notifications turned out unavailable.
class ReadingStatsView : public QDialog
{
    Q_OBJECT

public:
    static constexpr int minimumMinutes = 5;
    static constexpr int maximumMinutes = 240;
    static constexpr int minutesStep = 5;

    ReadingStatsView(ReadingStatsStore *stats, GoalReminder *reminder, QWidget *parent = nullptr);

    QTime reminderTime() const { return m_reminderTime; }
    bool permissionRefused() const { return m_permissionRefused; }

    // The controls, for tests and the screenshot tool.
    QCheckBox *goalToggle() const { return m_goalToggle; }
    QCheckBox *reminderToggle() const { return m_reminderToggle; }
    QToolButton *fewerMinutesButton() const { return m_fewer; }
    QToolButton *moreMinutesButton() const { return m_more; }
    QTimeEdit *reminderTimeEdit() const { return m_timeEdit; }
    ReadingChartView *chart() const { return m_chart; }

private:
    QGroupBox *buildToday();
    QGroupBox *buildGoal();
    QGroupBox *buildChart();
    QGroupBox *buildTotals();

    // Redraws everything from the store.
    void refresh();
    void setGoalEnabled(bool on);
    void stepMinutes(int direction);
    void askForReminder();
    void answered(bool allowed);
    void turnReminderOff();
    void reminderTimeEdited(const QTime &time);
    void storeReminderTime(const QTime &time);
    void reschedule();
    // The sheet's figures in words: today, the totals, the days read lately.
    QString spokenSummary() const;

    QPointer<ReadingStatsStore> m_stats;
    QPointer<GoalReminder> m_reminder;
    SpokenAnnouncement *m_announcement;
    QTime m_reminderTime;
    bool m_permissionRefused = false;
    // Reminders asked for whose answer has not come yet.
    int m_answersAwaited = 0;

    QGroupBox *m_today = nullptr;
    QLabel *m_todayMinutes = nullptr;
    QLabel *m_goalReachedIcon = nullptr;
    QLabel *m_goalReached = nullptr;
    QProgressBar *m_progress = nullptr;
    QWidget *m_streakRow = nullptr;
    QLabel *m_streak = nullptr;

    QCheckBox *m_goalToggle = nullptr;
    QWidget *m_goalDetails = nullptr;
    QLabel *m_minutesLabel = nullptr;
    QToolButton *m_fewer = nullptr;
    QToolButton *m_more = nullptr;
    AskingCheckBox *m_reminderToggle = nullptr;
    QWidget *m_reminderDetails = nullptr;
    QTimeEdit *m_timeEdit = nullptr;
    QWidget *m_refusedRow = nullptr;
    QLabel *m_refused = nullptr;

    ReadingChartView *m_chart = nullptr;
    QLabel *m_totalTime = nullptr;
    QLabel *m_dayCount = nullptr;
    QLabel *m_booksFinished = nullptr;
    QLabel *m_saveError = nullptr;
};
