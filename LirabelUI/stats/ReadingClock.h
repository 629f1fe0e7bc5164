#pragma once

#include "LirabelUI/stats/ReadingCalendar.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <optional>

class QTimer;
class ReadingStatsStore;
class SleepSignal;

// Counts the time the user spends reading in the reader and credits it to
// the statistics store in whole seconds: every 30 s while the user shows
// signs of life, up to ten quiet minutes, never the idle time beyond them
// nor a sleep of the computer. One per open reader. Lives on the GUI thread.
class ReadingClock : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged)

public:
    static constexpr std::chrono::seconds tickInterval { 30 };
    static constexpr std::chrono::seconds idleLimit { 600 };

    // A stopped clock crediting stats (kept for the clock's lifetime). When
    // a sleep signal is given, the clock stops before the computer sleeps.
    explicit ReadingClock(ReadingStatsStore *stats,
        ReadingCalendar::Clock now = ReadingCalendar::systemClock(), SleepSignal *sleep = nullptr,
        QObject *parent = nullptr);
    // Credits what is pending, as stop() does.
    ~ReadingClock() override;

    bool isRunning() const { return m_running; }
    std::optional<QDateTime> startedAt() const { return m_startedAt; }
    std::optional<QDateTime> lastActivity() const { return m_lastActivity; }
    void setLastActivity(const QDateTime &moment) { m_lastActivity = moment; }
    // True while the periodic tick is armed.
    bool isTicking() const;

    // Starts counting; nothing when already running.
    void start();
    // The user did something: notes the moment and starts the clock if stopped.
    void noteActivity();
    // The periodic check: stops past the idle limit, else credits the interval.
    void tick();
    // Credits the seconds since the interval began and begins a new one.
    void flush();
    // Credits what is pending and stops.
    void stop();

signals:
    void isRunningChanged(bool running);

private:
    // Past the idle limit, credits up to the last activity only and stops;
    // true when it stopped the clock.
    bool stopIfIdle();
    void halt();
    // Records the rounded span when it is at least one second.
    void credit(const QDateTime &from, const QDateTime &to);

    QPointer<ReadingStatsStore> m_stats;
    ReadingCalendar::Clock m_now;
    QTimer *m_ticker = nullptr;
    bool m_running = false;
    std::optional<QDateTime> m_startedAt;
    std::optional<QDateTime> m_lastActivity;
};
