#include "LirabelUI/core/ServerTimeLine.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelUI/core/FileWriteQueue.h"
#include "LirabelUI/core/JsonFile.h"

#include <QJsonObject>
#include <QLocale>

#include <algorithm>
#include <cmath>

#include <time.h>

namespace {
// A new measure is written only when it moves the kept offset by more than
// this: the "Date" field counts whole seconds.
constexpr qint64 rewriteThresholdMs = 2000;

QString clocksData()
{
    return L10n::string(QStringLiteral("Heure des serveurs"));
}

std::optional<QHash<QString, qint64>> decodeOffsets(const QJsonDocument &document)
{
    if (!document.isObject())
        return std::nullopt;
    QHash<QString, qint64> offsets;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const double value = it.value().toDouble(std::nan(""));
        if (!std::isfinite(value) || std::fabs(value) > 1e15)
            return std::nullopt;
        offsets.insert(it.key(), qint64(std::llround(value)));
    }
    return offsets;
}
} // namespace

ServerTimeLine::Clocks ServerTimeLine::Clocks::system()
{
    // steady_clock stops while the computer sleeps: every reading after a
    // suspend would be dated when it fell asleep.
    const auto boot = [] {
        timespec now {};
        ::clock_gettime(CLOCK_BOOTTIME, &now);
        return SteadyTime(std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec));
    };
    return { [] { return QDateTime::currentDateTimeUtc(); }, boot };
}

ServerTimeLine::ServerTimeLine(QString file, Clocks clocks)
    : m_file(std::move(file))
    , m_clocks(std::move(clocks))
{
    load();
}

void ServerTimeLine::load()
{
    if (m_file.isEmpty())
        return;
    // A measure still on its way to the disk is the latest one.
    if (const auto waiting = FileWriteQueue::shared().waiting(m_file)) {
        if (const auto offsets = decodeOffsets(QJsonDocument::fromJson(*waiting)))
            m_wallOffsets = *offsets;
        return;
    }
    if (const auto offsets = JsonFile::loadStoreFile(m_file, clocksData(), decodeOffsets, &m_unwritable))
        m_wallOffsets = *offsets;
}

qint64 ServerTimeLine::steadyMs(SteadyTime time) const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

void ServerTimeLine::observe(
    const QString &origin, const QDateTime &serverTime, SteadyTime sentAt, SteadyTime receivedAt)
{
    if (!serverTime.isValid() || origin.isEmpty() || receivedAt < sentAt)
        return;
    const qint64 server = serverTime.toMSecsSinceEpoch();
    // The field counts whole seconds, stamped between the request and the reply.
    const Bounds measured { server - steadyMs(receivedAt), server + 999 - steadyMs(sentAt) };
    {
        const std::lock_guard lock(m_mutex);
        Bounds bounds = measured;
        if (const auto known = m_bounds.constFind(origin); known != m_bounds.cend()) {
            const Bounds narrowed { std::max(known->low, measured.low),
                std::min(known->high, measured.high) };
            // Bounds that no longer meet: the server's clock was set; start over.
            if (narrowed.low <= narrowed.high)
                bounds = narrowed;
        }
        m_bounds.insert(origin, bounds);
        const qint64 wallOffset
            = bounds.middle() + steadyMs(m_clocks.steady()) - m_clocks.wall().toMSecsSinceEpoch();
        const auto kept = m_wallOffsets.constFind(origin);
        if (kept != m_wallOffsets.cend() && std::llabs(*kept - wallOffset) <= rewriteThresholdMs)
            return;
        m_wallOffsets.insert(origin, wallOffset);
        // Queued while the lock is held: two threads' measures reach the
        // file in the order they were taken, the latest last.
        save(m_wallOffsets);
    }
}

void ServerTimeLine::save(const QHash<QString, qint64> &offsets) const
{
    // A file that could not be read is never written over.
    if (m_file.isEmpty() || m_unwritable)
        return;
    QJsonObject object;
    for (auto it = offsets.cbegin(); it != offsets.cend(); ++it)
        object.insert(it.key(), double(it.value()));
    const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Compact);
    // The reply that measured it may be on the GUI thread: the disk waits on the queue's worker.
    FileWriteQueue::shared().submit(
        m_file, [path = m_file, bytes] { JsonFile::writeOrReport(path, bytes, clocksData()); }, bytes);
}

QDateTime ServerTimeLine::now(const QString &origin) const
{
    std::optional<Bounds> bounds;
    qint64 offset = 0;
    {
        const std::lock_guard lock(m_mutex);
        if (const auto found = m_bounds.constFind(origin); found != m_bounds.cend())
            bounds = *found;
        else
            offset = m_wallOffsets.value(origin, 0);
    }
    if (bounds)
        return QDateTime::fromMSecsSinceEpoch(steadyMs(m_clocks.steady()) + bounds->middle(), Qt::UTC);
    return m_clocks.wall().toUTC().addMSecs(offset);
}

std::optional<QDateTime> ServerTimeLine::parseHttpDate(const QString &field)
{
    // "Sun, 06 Nov 1994 08:49:37 GMT", the form every server sends.
    QString text = field.trimmed();
    if (!text.endsWith(QLatin1String(" GMT")))
        return std::nullopt;
    text.chop(4);
    // Date and time read apart: read together they are a local time, which
    // the hour a clock skips in spring does not have.
    const qsizetype space = text.lastIndexOf(QLatin1Char(' '));
    const QDate date = QLocale::c().toDate(text.left(space), QStringLiteral("ddd, dd MMM yyyy"));
    const QTime time = QLocale::c().toTime(text.mid(space + 1), QStringLiteral("HH:mm:ss"));
    if (space < 0 || !date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, Qt::UTC);
}
