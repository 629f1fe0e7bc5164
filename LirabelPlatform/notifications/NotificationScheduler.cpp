/*
 * Keeps one entry per identifier with its next due moment and wakes a single timer for the
 * soonest. add and remove change the hash and call arm; the timer runs deliverDue, which shows
 * what is due, moves those entries on through nextOccurrence and calls arm again. Time is read
 * through m_now, and wall times are resolved in m_zone by wallClockMoment.
 */
#include "LirabelPlatform/notifications/NotificationScheduler.h"

#include <QTimer>

#include <algorithm>

NotificationScheduler::NotificationScheduler(Notifier *notifier, Clock now, QTimeZone zone, QObject *parent)
    : QObject(parent)
    , m_notifier(notifier)
    , m_now(std::move(now))
    , m_zone(std::move(zone))
    , m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &NotificationScheduler::deliverDue);
}

NotificationScheduler::~NotificationScheduler() = default;

void NotificationScheduler::add(const QString &identifier, const DailyRequest &request)
{
    const QDateTime due = nextOccurrence(request, m_now());
    // An hour or minute out of range yields no due moment; an older request under this identifier
    // is then dropped as well.
    if (!due.isValid()) {
        m_entries.remove(identifier);
    } else {
        m_entries.insert(identifier, { request, due });
    }
    arm();
}

void NotificationScheduler::remove(const QString &identifier)
{
    m_entries.remove(identifier);
    arm();
}

std::optional<NotificationScheduler::DailyRequest> NotificationScheduler::pending(
    const QString &identifier) const
{
    const auto entry = m_entries.constFind(identifier);
    if (entry == m_entries.cend())
        return std::nullopt;
    return entry->request;
}

std::optional<QDateTime> NotificationScheduler::nextDelivery(const QString &identifier) const
{
    const auto entry = m_entries.constFind(identifier);
    if (entry == m_entries.cend())
        return std::nullopt;
    return entry->due;
}

void NotificationScheduler::deliverDue()
{
    const QDateTime now = m_now();
    for (auto entry = m_entries.begin(); entry != m_entries.end();) {
        if (entry->due > now) {
            ++entry;
            continue;
        }
        const QString identifier = entry.key();
        // The loop holds an iterator into m_entries, so it relies on the answer coming later: a
        // slot on delivered may call add or remove.
        m_notifier->show(
            entry->request.content, this, [this, identifier](bool ok) { emit delivered(identifier, ok); });
        // After a long sleep several days may have passed: one delivery, then
        // the next occurrence from now on.
        entry->due = nextOccurrence(entry->request, std::max(now, entry->due));
        if (!entry->due.isValid())
            entry = m_entries.erase(entry);
        else
            ++entry;
    }
    arm();
}

QDateTime NotificationScheduler::nextOccurrence(const DailyRequest &request, const QDateTime &after) const
{
    const QTime time(request.hour, request.minute);
    if (!time.isValid())
        return {};
    const QDate first = after.toTimeZone(m_zone).date();
    // Today's time may have passed and tomorrow may be skipped, hence three days: at 10:00 on the
    // 5th, a 09:00 request that skips the 6th lands on the 7th.
    for (int offset = 0; offset < 3; ++offset) {
        const QDate date = first.addDays(offset);
        if (request.skipDate && *request.skipDate == date)
            continue;
        const QDateTime candidate = wallClockMoment(date, time, m_zone);
        if (candidate.isValid() && candidate > after)
            return candidate;
    }
    return {};
}

QDateTime NotificationScheduler::wallClockMoment(QDate date, QTime time, const QTimeZone &zone)
{
    if (!date.isValid() || !time.isValid())
        return {};
    QDateTime moment(date, time, zone);
    // Clocks put forward: the first minute that exists after the gap.
    for (int minutes = 1; !moment.isValid() && minutes <= 180; ++minutes) {
        const QTime later = time.addSecs(minutes * 60);
        // addSecs wraps at midnight, so 23:30 plus 30 minutes gives 00:00, which would belong to
        // the next date.
        if (later < time)
            return {};
        moment = QDateTime(date, later, zone);
    }
    if (!moment.isValid())
        return {};
    // Clocks put back: the same wall time an hour earlier is the first one.
    const QDateTime earlier = moment.addSecs(-3600);
    // On an ordinary day an hour before 02:30 reads 01:30 and moment stands; in a repeated hour it
    // reads 02:30 again and the first pass is returned.
    if (earlier.date() == date && earlier.time() == moment.time())
        return earlier;
    return moment;
}

void NotificationScheduler::arm()
{
    m_timer->stop();
    if (m_entries.isEmpty())
        return;
    QDateTime soonest;
    for (const Entry &entry : std::as_const(m_entries)) {
        if (!soonest.isValid() || entry.due < soonest)
            soonest = entry.due;
    }
    // An overdue entry gives 0 and fires on the next turn of the event loop; one due in three
    // hours wakes after 60000 ms, finds nothing to show and is armed again.
    const qint64 wait = std::clamp<qint64>(m_now().msecsTo(soonest), 0, maximumWaitMs);
    m_timer->start(static_cast<int>(wait));
}
