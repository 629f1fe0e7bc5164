// The push of queued positions to the server and the pull back from it. The
// client blocks, so each exchange runs on a worker; results come back to the
// GUI thread with the store as context and are dropped once it is gone. A
// push outlives its store (PendingPositionSender); a pull does not.
#include "LirabelUI/core/ReadingLocationStore.h"

#include "LirabelPlatform/concurrency/WhenFinished.h"
#include "LirabelUI/core/PendingPositionSender.h"
#include "LirabelUI/core/UnsentPositions.h"

#include <QFuture>
#include <QSysInfo>
#include <QTimer>
#include <QtConcurrent>

#include <algorithm>

ReadingLocationStore::ReadingLocationStore(CalibreKit::CalibreClient client, const ServerCapabilities &capabilities,
                                           const std::optional<QString> &libraryID, const QString &root,
                                           std::chrono::milliseconds debounce, QObject *parent)
    : ReadingLocationStore(capabilities, libraryID, root, debounce, parent)
{
    // calibre-server files positions under the account: without one it takes
    // the pushes and never gives them back, so nothing is sent.
    m_canSync = capabilities.positionSync && client.server().credentials.has_value();
    m_client = std::move(client);
}

QString ReadingLocationStore::deviceName()
{
    const QString name = QSysInfo::machineHostName();
    return name.isEmpty() ? QStringLiteral("Mac") : name;
}

CalibreKit::ReadingPosition ReadingLocationStore::wirePosition(const ReadingLocation &location, const QString &format)
{
    CalibreKit::ReadingPosition position;
    position.device = deviceName();
    // calibre-server requires "cfi" and "pos_frac" and reads an empty "cfi"
    // as "delete": the locator travels there too, never empty.
    position.cfi = location.locator;
    position.pos = CalibreKit::JSONValue(location.locator);
    position.posFrac = location.progression.value_or(0.0);
    position.bookFormat = format;
    return position;
}

void ReadingLocationStore::setPushScheduled(bool scheduled)
{
    if (m_pushScheduled == scheduled)
        return;
    m_pushScheduled = scheduled;
    emit pushTaskChanged();
}

void ReadingLocationStore::schedulePush()
{
    if (m_pushScheduled) {
        // A later save neither restarts nor extends the wait; one made while
        // the scheduled push sends gets a push of its own afterwards.
        if (m_sending)
            m_savedWhileSending = true;
        return;
    }
    if (!m_pushTimer) {
        m_pushTimer = new QTimer(this);
        m_pushTimer->setSingleShot(true);
        m_pushTimer->setTimerType(Qt::PreciseTimer);
        connect(m_pushTimer, &QTimer::timeout, this, &ReadingLocationStore::pushTimerFired);
    }
    ++m_pushGeneration;
    m_pushTimer->start(m_debounce);
    setPushScheduled(true);
}

void ReadingLocationStore::pushTimerFired()
{
    m_timerFlushGeneration = m_pushGeneration;
    m_savedWhileSending = false;
    flush();
}

void ReadingLocationStore::flushNow()
{
    if (m_pushTimer)
        m_pushTimer->stop();
    // Whatever the scheduled task still does, it no longer owns the schedule.
    ++m_pushGeneration;
    setPushScheduled(false);
    flush();
}

void ReadingLocationStore::flush()
{
    if (m_sending) {
        m_flushRequested = true;
        return;
    }
    if (!m_client || m_pending.isEmpty()) {
        finishFlush({});
        return;
    }
    startFlush();
}

void ReadingLocationStore::startFlush()
{
    Entries batch;
    for (auto it = m_pending.constBegin(); it != m_pending.constEnd(); ++it)
        batch.append({it.key(), it.value()});
    m_pending.clear();
    emit pendingChanged();
    m_sending = true;

    // The batch is sent even if the store goes meanwhile; its failures then
    // stay unsent, the files hold them and the unsent list names them.
    whenFinished(PendingPositionSender::shared().send(*m_client, m_libraryID, batch), this,
        [this, batch](const Entries &failed) {
            settleSent(batch, failed);
            finishFlush(failed);
        });
}

void ReadingLocationStore::handOverPending()
{
    if (!m_client || m_pending.isEmpty())
        return;
    Entries entries;
    for (auto it = m_pending.constBegin(); it != m_pending.constEnd(); ++it)
        entries.append({it.key(), it.value()});
    PendingPositionSender::shared().takeOver(*m_client, m_libraryID, entries);
}

void ReadingLocationStore::finishFlush(const Entries &failed)
{
    m_sending = false;
    bool restored = false;
    for (const auto &[key, location] : failed) {
        if (!m_pending.contains(key)) {
            m_pending.insert(key, location);
            restored = true;
        }
    }
    if (restored)
        emit pendingChanged();
    if (m_flushRequested) {
        m_flushRequested = false;
        if (!m_pending.isEmpty() && m_client) {
            startFlush();
            return;
        }
    }
    if (m_timerFlushGeneration) {
        const bool current = *m_timerFlushGeneration == m_pushGeneration;
        m_timerFlushGeneration.reset();
        // A stale task never clears the schedule of a newer one.
        if (current) {
            setPushScheduled(false);
            if (m_savedWhileSending) {
                m_savedWhileSending = false;
                schedulePush();
            }
        }
    }
    emit flushFinished();
}

void ReadingLocationStore::resolve(qint64 bookID, const QString &format,
                                   std::function<void(std::optional<ReadingLocation>)> done)
{
    if (!m_canSync || !m_client) {
        if (done)
            done(std::nullopt);
        return;
    }
    const QString normalized = normalizedFormat(format);
    const CalibreKit::CalibreClient client = *m_client;
    const std::optional<QString> libraryID = m_libraryID;
    const std::stop_token stop = m_stop.source.get_token();
    const auto pull = QtConcurrent::run([client, libraryID, stop, bookID, normalized] {
        try {
            return client.readingPositions(bookID, normalized, libraryID, stop);
        } catch (...) {
            return QList<CalibreKit::ReadingPosition>();
        }
    });
    whenFinished(
        pull, this, [this, bookID, normalized, done](const QList<CalibreKit::ReadingPosition> &positions) {
            const std::optional<ReadingLocation> server = latestOnServer(positions);
            std::optional<ReadingLocation> result;
            if (server) {
                const auto local = location(bookID, normalized);
                if (serverWins(*server, local)) {
                    if (isAcceptedFormat(normalized))
                        writeFile(filePath(bookID, normalized), *server);
                    result = server;
                } else {
                    result = local;
                }
            }
            if (done)
                done(result);
        });
}

std::optional<ReadingLocation> ReadingLocationStore::latestOnServer(
    const QList<CalibreKit::ReadingPosition> &positions)
{
    static const QDateTime distantPast(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
    std::optional<ReadingLocation> latest;
    for (const CalibreKit::ReadingPosition &position : positions) {
        const auto locator = position.locator();
        if (!locator)
            continue;
        const ReadingLocation candidate { *locator, position.posFrac,
            position.storedAt().value_or(distantPast) };
        if (!latest || candidate.updatedAt > latest->updatedAt)
            latest = candidate;
    }
    return latest;
}

bool ReadingLocationStore::serverWins(
    const ReadingLocation &server, const std::optional<ReadingLocation> &local)
{
    return !local || server.updatedAt > local->updatedAt;
}

void ReadingLocationStore::setUnsent(std::shared_ptr<UnsentPositions> unsent)
{
    m_unsent = std::move(unsent);
}

void ReadingLocationStore::settleSent(const Entries &sent, const Entries &failed)
{
    if (!m_unsent)
        return;
    for (const auto &[key, location] : sent) {
        const bool reached = std::none_of(
            failed.cbegin(), failed.cend(), [&key](const auto &entry) { return entry.first == key; });
        // A newer save of the slot, queued or in its file, is still owed.
        if (reached && !m_pending.contains(key) && readFile(filePath(key.bookID, key.format)) == location)
            m_unsent->forget(key);
    }
}

void ReadingLocationStore::sendUnsent()
{
    if (!m_canSync || !m_client || !m_unsent)
        return;
    const QList<Key> keys = m_unsent->keys();
    if (keys.isEmpty())
        return;
    const CalibreKit::CalibreClient client = *m_client;
    const std::optional<QString> libraryID = m_libraryID;
    const std::stop_token stop = m_stop.source.get_token();
    const auto ask = QtConcurrent::run([client, libraryID, stop, keys] {
        ServerAnswers answers;
        for (const Key &key : keys) {
            ServerAnswer answer { key, false, std::nullopt };
            try {
                answer.latest
                    = latestOnServer(client.readingPositions(key.bookID, key.format, libraryID, stop));
                answer.answered = true;
            } catch (...) {
                // Asked again at the next connection or start.
            }
            answers.append(answer);
        }
        return answers;
    });
    whenFinished(ask, this, [this](const ServerAnswers &answers) { reconcileUnsent(answers); });
}

void ReadingLocationStore::reconcileUnsent(const ServerAnswers &answers)
{
    bool queued = false;
    for (const ServerAnswer &answer : answers) {
        // A save made meanwhile is queued already and goes out with its push.
        if (!answer.answered || m_pending.contains(answer.key) || !isAcceptedFormat(answer.key.format))
            continue;
        const QString path = filePath(answer.key.bookID, answer.key.format);
        const std::optional<ReadingLocation> local = readFile(path);
        if (!local) {
            m_unsent->forget(answer.key);
        } else if (answer.latest && answer.latest->locator == local->locator) {
            m_unsent->forget(answer.key);
        } else if (answer.latest && serverWins(*answer.latest, local)) {
            // Read further on another device since: that place stands.
            if (writeFile(path, *answer.latest))
                m_unsent->forget(answer.key);
        } else {
            m_pending.insert(answer.key, *local);
            queued = true;
        }
    }
    if (!queued)
        return;
    emit pendingChanged();
    flushNow();
}
