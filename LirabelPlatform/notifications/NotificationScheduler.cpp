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
    for (int offset = 0; offset < 3; ++offset) {
        const QDate date = first.addDays(offset);
        if (request.skipDate && *request.skipDate == date)
            continue;
        // A time that does not exist that day (clocks put forward) comes
        // out moved past the gap, which is when the wall clock shows it.
        const QDateTime candidate(date, time, m_zone);
        if (candidate.isValid() && candidate > after)
            return candidate;
    }
    return {};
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
    const qint64 wait = std::clamp<qint64>(m_now().msecsTo(soonest), 0, maximumWaitMs);
    m_timer->start(static_cast<int>(wait));
}
