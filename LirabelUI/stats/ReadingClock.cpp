/*
 * Measures reading as a chain of intervals, each running from m_startedAt to the moment it is
 * credited. The ticker calls tick(), which flushes the current interval into the store and opens
 * the next. tick(), noteActivity(), flush() and stop() go through stopIfIdle() first, so a quiet
 * spell past the limit ends the clock instead of being credited.
 */
#include "LirabelUI/stats/ReadingClock.h"

#include "LirabelPlatform/power/SleepSignal.h"
#include "LirabelUI/stats/ReadingStatsStore.h"

#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// The span in whole seconds, halves rounded away from zero.
qint64 roundedSeconds(const QDateTime &from, const QDateTime &to)
{
    const double seconds = static_cast<double>(from.msecsTo(to)) / 1000.0;
    return static_cast<qint64>(std::round(std::clamp(seconds, -9.0e15, 9.0e15)));
}

} // namespace

ReadingClock::ReadingClock(
    ReadingStatsStore *stats, ReadingCalendar::Clock now, SleepSignal *sleep, QObject *parent)
    : QObject(parent)
    , m_stats(stats)
    , m_now(now ? std::move(now) : ReadingCalendar::systemClock())
    , m_ticker(new QTimer(this))
{
    m_ticker->setInterval(tickInterval);
    connect(m_ticker, &QTimer::timeout, this, &ReadingClock::tick);
    if (sleep)
        connect(sleep, &SleepSignal::aboutToSleep, this, &ReadingClock::stop);
}

ReadingClock::~ReadingClock()
{
    // A reader that goes away without stopping still gets its time.
    stop();
}

bool ReadingClock::isTicking() const
{
    return m_ticker->isActive();
}

void ReadingClock::start()
{
    if (m_running)
        return;
    const QDateTime now = m_now();
    m_startedAt = now;
    m_lastActivity = now;
    m_running = true;
    m_ticker->start();
    emit isRunningChanged(true);
}

void ReadingClock::noteActivity()
{
    // Must come before m_lastActivity moves: the quiet time is measured from the old value, and a
    // gap of eleven minutes would otherwise pass for reading. After such a gap the clock has
    // halted, and start() below opens a new interval.
    stopIfIdle();
    m_lastActivity = m_now();
    if (!m_running)
        start();
}

void ReadingClock::tick()
{
    if (!m_running || !m_lastActivity)
        return;
    if (!stopIfIdle())
        flush();
}

void ReadingClock::flush()
{
    if (!m_startedAt || stopIfIdle())
        return;
    credit(*m_startedAt, m_now());
    m_startedAt = m_now();
}

void ReadingClock::stop()
{
    if (stopIfIdle())
        return;
    flush();
    halt();
}

bool ReadingClock::stopIfIdle()
{
    if (!m_running || !m_lastActivity)
        return false;
    const std::chrono::milliseconds idle { m_lastActivity->msecsTo(m_now()) };
    if (idle <= idleLimit)
        return false;
    // Ticks during the quiet minutes may already have moved m_startedAt past the last activity.
    // The span is then negative and credit() drops it; what those ticks credited stays.
    if (m_startedAt)
        credit(*m_startedAt, *m_lastActivity);
    halt();
    return true;
}

void ReadingClock::halt()
{
    m_ticker->stop();
    m_startedAt.reset();
    if (!m_running)
        return;
    m_running = false;
    emit isRunningChanged(false);
}

void ReadingClock::credit(const QDateTime &from, const QDateTime &to)
{
    const qint64 seconds = roundedSeconds(from, to);
    if (seconds > 0 && m_stats)
        m_stats->record(seconds);
}
