#pragma once

#include "LirabelUI/stats/ReadingCalendar.h"
#include "LirabelUI/stats/ReadingStatsSnapshot.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimeZone>

#include <optional>

class ReadingStatsWriter;

// The reading time of every day and the daily goal, kept in
// "Lirabel/Stats/reading.json", with the figures the screens show. One
// instance per process: whoever composes the application owns it and lends
// it to the reading clocks, the statistics screen and the review prompt, so
// no second instance can write over its seconds or its goal. Lives on the
// GUI thread; saving happens on a worker.
class ReadingStatsStore : public QObject
{
    Q_OBJECT
    Q_PROPERTY(qint64 todaySeconds READ todaySeconds NOTIFY statsChanged)
    Q_PROPERTY(bool goalMetToday READ goalMetToday NOTIFY statsChanged)
    Q_PROPERTY(double todayProgress READ todayProgress NOTIFY statsChanged)
    Q_PROPERTY(int streak READ streak NOTIFY statsChanged)
    Q_PROPERTY(qint64 totalSeconds READ totalSeconds NOTIFY statsChanged)
    Q_PROPERTY(int readingDayCount READ readingDayCount NOTIFY statsChanged)
    Q_PROPERTY(int booksFinishedThisYear READ booksFinishedThisYear NOTIFY statsChanged)

public:
    // The streak counts back at most this many days.
    static constexpr int streakWindow = 400;

    // Loads the file of root ("Lirabel/Stats" under Application Support when
    // empty), creating the folder if it can. Never fails and writes nothing;
    // an undecodable file reads as the default goal with no days and is
    // moved aside before the first save.
    explicit ReadingStatsStore(const QString &root = QString(), QTimeZone zone = QTimeZone::systemTimeZone(),
        ReadingCalendar::Clock now = ReadingCalendar::systemClock(), QObject *parent = nullptr);
    // Waits for the last save to reach the disk.
    ~ReadingStatsStore() override;

    QString root() const { return m_root; }
    QString filePath() const;
    QTimeZone timeZone() const { return m_zone; }
    // The current moment of the store's clock.
    QDateTime now() const { return m_now(); }
    // Today's key, computed afresh from the clock.
    QString todayKey() const;

    const QHash<QString, ReadingDay> &days() const { return m_contents.days; }
    const ReadingGoal &goal() const { return m_contents.goal; }
    // Stores the goal; a goal different in any field notifies and saves.
    void setGoal(const ReadingGoal &goal);

    // Adds seconds to the day of at (now when absent) and saves; nothing for
    // 0 or less. The day's total stops at the largest qint64.
    void record(qint64 seconds, const std::optional<QDateTime> &at = std::nullopt);
    // Adds the book to the finished books of the day of at (now when absent)
    // and saves; nothing when that day lists it already.
    void markFinished(qint64 bookID, const std::optional<QDateTime> &at = std::nullopt);

    qint64 todaySeconds() const;
    // The goal is enabled and today's seconds reach it.
    bool goalMetToday() const;
    // Today's seconds over the goal, 0 to 1; 0 while the goal is disabled.
    double todayProgress() const;
    // Days in a row that met the goal, an unmet today passed over; at most 400.
    int streak() const;
    // The last count days, oldest first and today last, 0 seconds where
    // nothing was recorded.
    QList<ReadingDay> recentDays(int count) const;
    // Distinct books marked finished on a day of the current year.
    int booksFinishedThisYear() const;
    qint64 totalSeconds() const;
    // Days with more than 0 seconds.
    int readingDayCount() const;

    // Queues the whole state for writing. False when an undecodable file is
    // in the way and could not be moved aside (it is then never replaced).
    bool save();
    // Blocks until the queued saves are on disk; for shutdown and tests.
    void waitForSaved();
    // The reason the last save failed; cleared by a save that succeeds.
    std::optional<QString> saveError() const { return m_saveError; }

signals:
    void daysChanged();
    void goalChanged();
    // Any figure may have changed (days or goal).
    void statsChanged();
    // A save reached the disk.
    void saved();
    // A save did not reach the disk; message in French for the user.
    void saveFailed(const QString &message);

private:
    QString dayKeyFor(const std::optional<QDateTime> &at) const;
    void setSaveError(const std::optional<QString> &message);

    QString m_root;
    QTimeZone m_zone;
    ReadingCalendar::Clock m_now;
    ReadingStatsSnapshot m_contents;
    bool m_fileInTheWay = false; // undecodable and not yet kept aside
    bool m_fileUnreadable = false; // never written over while it is there
    std::optional<QString> m_saveError;
    ReadingStatsWriter *m_writer = nullptr;

    // Notes that the record of a day changed: today's own seconds leave the
    // run of the days before it as it was.
    void dayChanged(const QString &key);

    // The library toolbar reads the streak and the finished-book count on
    // every repaint, and the clock records today's seconds every 30 s: the
    // run of met days before today and the year's count are kept until a
    // change reaches them (another day, the goal, a marking, a new day).
    struct PastRun {
        QDate today;
        quint64 revision = 0;
        int days = 0;
    };
    struct YearCount {
        QString year;
        quint64 revision = 0;
        int count = 0;
    };
    quint64 m_pastRevision = 0;
    quint64 m_booksRevision = 0;
    mutable std::optional<PastRun> m_pastRun;
    mutable std::optional<YearCount> m_finishedThisYear;
};
