/*
 * Holds the reading statistics in memory and answers questions about them. The constructor loads
 * the file; each change then updates m_contents, raises the revisions that its caches depend on,
 * emits its signals and calls save(), which hands the snapshot to the writer. The writer's result
 * comes back through its written signal and sets or clears the save error. streak() and
 * booksFinishedThisYear() keep their last result and recompute it when the date or a revision no
 * longer matches. A file that could not be read or set aside blocks saving, but not changes in
 * memory.
 */
#include "LirabelUI/stats/ReadingStatsStore.h"

#include "LirabelUI/core/JsonFile.h"
#include "LirabelUI/core/StoragePaths.h"
#include "LirabelUI/stats/ReadingStatsFile.h"
#include "LirabelUI/stats/ReadingStatsWriter.h"
#include "LirabelUI/stats/StatsJson.h"

#include "LirabelLocalization/L10n.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <algorithm>

namespace {
// What the file holds, as the user is told about it.
QString statisticsData()
{
    return L10n::string(QStringLiteral("Statistiques de lecture"));
}
} // namespace

ReadingStatsStore::ReadingStatsStore(
    const QString &root, QTimeZone zone, ReadingCalendar::Clock now, QObject *parent)
    : QObject(parent)
    , m_root(root.isEmpty() ? StoragePaths::applicationSupportFolder(QStringLiteral("Stats")) : root)
    , m_zone(std::move(zone))
    , m_now(now ? std::move(now) : ReadingCalendar::systemClock())
{
    // The folder has to exist before the writer first puts a file in it.
    QDir().mkpath(m_root);
    ReadingStatsFile::ReadResult loaded = ReadingStatsFile::read(filePath());
    const QString data = statisticsData();
    if (loaded.status == ReadingStatsFile::Status::Unreadable) {
        m_fileUnreadable = true;
        JsonFile::reportUnreadable(filePath(), data, loaded.failure);
    }
    // Years of history are never replaced silently: the file that did not
    // decode goes aside now, so the user learns where it is, or nothing is
    // written at all.
    m_fileInTheWay = loaded.status == ReadingStatsFile::Status::Undecodable
        && JsonFile::keepAside(filePath(), data).isEmpty();
    m_contents = std::move(loaded.contents);
    m_writer = new ReadingStatsWriter(filePath(), this);
    connect(m_writer, &ReadingStatsWriter::written, this, [this](bool ok, const QString &error) {
        if (ok) {
            setSaveError(std::nullopt);
            emit saved();
        } else {
            setSaveError(L10n::string(
                QStringLiteral("Les statistiques de lecture n'ont pas pu être enregistrées : %1$@"), error));
        }
    });
}

ReadingStatsStore::~ReadingStatsStore()
{
    // Lets a snapshot submitted just before closing be dealt with before the store goes away.
    m_writer->waitForIdle();
}

QString ReadingStatsStore::filePath() const
{
    return QDir(m_root).filePath(ReadingStatsFile::fileName);
}

QString ReadingStatsStore::todayKey() const
{
    return ReadingCalendar::dayKey(m_now(), m_zone);
}

QString ReadingStatsStore::dayKeyFor(const std::optional<QDateTime> &at) const
{
    return ReadingCalendar::dayKey(at ? *at : m_now(), m_zone);
}

void ReadingStatsStore::setGoal(const ReadingGoal &goal)
{
    if (goal == m_contents.goal)
        return;
    m_contents.goal = goal;
    // Past days are measured against the goal, so the run kept by streak() is out of date.
    ++m_pastRevision;
    emit goalChanged();
    emit statsChanged();
    save();
}

void ReadingStatsStore::record(qint64 seconds, const std::optional<QDateTime> &at)
{
    if (seconds <= 0)
        return;
    const QString key = dayKeyFor(at);
    // Creates an empty record when the day has none yet, which is why its key is set next.
    ReadingDay &day = m_contents.days[key];
    day.day = key;
    day.seconds = StatsJson::saturatingAdd(day.seconds, seconds);
    // Comes before the signals, so that a listener asking for the streak does not get the old run.
    dayChanged(key);
    emit daysChanged();
    emit statsChanged();
    save();
}

void ReadingStatsStore::markFinished(qint64 bookID, const std::optional<QDateTime> &at)
{
    const QString key = dayKeyFor(at);
    // Looked up without creating anything, so marking a book twice on one day adds no record,
    // emits nothing and saves nothing. The check covers that day only; the same book can be listed
    // again under another day.
    auto existing = m_contents.days.constFind(key);
    if (existing != m_contents.days.cend() && existing->finishedBooks.contains(bookID))
        return;
    ReadingDay &day = m_contents.days[key];
    day.day = key;
    day.finishedBooks.append(bookID);
    // Added seconds leave the year's count valid, so record() does not raise this one.
    ++m_booksRevision;
    dayChanged(key);
    emit daysChanged();
    emit statsChanged();
    save();
}

qint64 ReadingStatsStore::todaySeconds() const
{
    const auto today = m_contents.days.constFind(todayKey());
    return today == m_contents.days.cend() ? 0 : today->seconds;
}

bool ReadingStatsStore::goalMetToday() const
{
    return m_contents.goal.isEnabled && todaySeconds() >= m_contents.goal.secondsPerDay();
}

double ReadingStatsStore::todayProgress() const
{
    const qint64 goalSeconds = m_contents.goal.secondsPerDay();
    if (!m_contents.goal.isEnabled || goalSeconds <= 0)
        return 0.0;
    // With a goal of 1200 seconds, 900 gives 0.75 and 1800 is capped at 1.
    return std::min(1.0, static_cast<double>(todaySeconds()) / static_cast<double>(goalSeconds));
}

void ReadingStatsStore::dayChanged(const QString &key)
{
    // The kept run covers the days before today only. Leaving it alone for today's changes spares
    // streak() a new walk at each periodic credit.
    if (key != todayKey())
        ++m_pastRevision;
}

int ReadingStatsStore::streak() const
{
    if (!m_contents.goal.isEnabled)
        return 0;
    const qint64 goalSeconds = m_contents.goal.secondsPerDay();
    const QDate today = m_now().toTimeZone(m_zone).date();
    // The date is compared as well as the revision, since at midnight yesterday joins the past
    // without any record changing.
    if (!m_pastRun || m_pastRun->today != today || m_pastRun->revision != m_pastRevision) {
        int run = 0;
        // One key rewritten in place for each day back: no text built per day.
        QString key = ReadingCalendar::dayKey(today);
        // Starts at yesterday and stops at the first missing or unmet day, so the run is at most
        // streakWindow - 1.
        for (int offset = 1; offset < streakWindow; ++offset) {
            const QDate date = today.addDays(-offset);
            if (!date.isValid())
                continue;
            // The in-place write refuses years outside 0-9999; the key is then built anew.
            if (!ReadingCalendar::writeDayKey(date, key.data()))
                key = ReadingCalendar::dayKey(date);
            const auto day = m_contents.days.constFind(key);
            if (day == m_contents.days.cend() || day->seconds < goalSeconds)
                break;
            ++run;
        }
        m_pastRun = PastRun { today, m_pastRevision, run };
    }
    // An unmet today is passed over; a met one adds itself to the run.
    return m_pastRun->days + (todaySeconds() >= goalSeconds ? 1 : 0);
}

QList<ReadingDay> ReadingStatsStore::recentDays(int count) const
{
    QStringList keys = ReadingCalendar::lastDays(count, m_now(), m_zone);
    QList<ReadingDay> result;
    result.reserve(keys.size());
    // lastDays() lists the newest first; walking it backwards returns the oldest first. A day
    // without a record still gets an entry of 0 seconds, so the list has no gaps.
    for (auto key = keys.crbegin(); key != keys.crend(); ++key) {
        const auto day = m_contents.days.constFind(*key);
        result.append(day == m_contents.days.cend() ? ReadingDay { *key, 0, {} } : *day);
    }
    return result;
}

int ReadingStatsStore::booksFinishedThisYear() const
{
    const QString year = todayKey().left(4);
    if (m_finishedThisYear && m_finishedThisYear->year == year
        && m_finishedThisYear->revision == m_booksRevision)
        return m_finishedThisYear->count;
    // A set, because a book marked finished on two days of the year counts once.
    QSet<qint64> books;
    for (const ReadingDay &day : m_contents.days) {
        if (day.day.startsWith(year)) {
            for (qint64 id : day.finishedBooks)
                books.insert(id);
        }
    }
    m_finishedThisYear = YearCount { year, m_booksRevision, static_cast<int>(books.size()) };
    return m_finishedThisYear->count;
}

qint64 ReadingStatsStore::totalSeconds() const
{
    qint64 total = 0;
    // The sum stops at the largest value instead of overflowing, which would be undefined for a
    // signed integer.
    for (const ReadingDay &day : m_contents.days)
        total = StatsJson::saturatingAdd(total, day.seconds);
    return total;
}

int ReadingStatsStore::readingDayCount() const
{
    // A day that only lists finished books has 0 seconds and is not counted.
    return static_cast<int>(std::count_if(m_contents.days.cbegin(), m_contents.days.cend(),
        [](const ReadingDay &day) { return day.seconds > 0; }));
}

bool ReadingStatsStore::save()
{
    // The block lasts as long as the file is there. Once it is gone nothing can be overwritten,
    // and saving resumes with what is in memory.
    if (m_fileUnreadable && QFile::exists(filePath())) {
        setSaveError(
            L10n::string(QStringLiteral("Le fichier des statistiques de lecture n'a pas pu être lu ; "
                                        "il est laissé tel quel et n'est pas remplacé.")));
        return false;
    }
    m_fileUnreadable = false;
    if (m_fileInTheWay) {
        // Setting the file aside is tried again at each save. Saving goes on if that works or if
        // the file has disappeared meanwhile.
        if (JsonFile::keepAside(filePath(), statisticsData()).isEmpty() && QFile::exists(filePath())) {
            setSaveError(
                L10n::string(QStringLiteral("Le fichier des statistiques de lecture est illisible et n'a pas "
                                            "pu être mis de côté ; il n'est pas remplacé.")));
            return false;
        }
        m_fileInTheWay = false;
    }
    m_writer->submit(m_contents);
    // True means the snapshot was handed over, not that it is on disk; that news comes with saved
    // or saveFailed.
    return true;
}

void ReadingStatsStore::waitForSaved()
{
    m_writer->waitForIdle();
}

void ReadingStatsStore::setSaveError(const std::optional<QString> &message)
{
    const bool failed = message.has_value();
    // Stored before the signal goes out, so listeners find it up to date. Clearing the error emits
    // nothing here.
    m_saveError = message;
    if (failed)
        emit saveFailed(*message);
}
