// The push of queued positions to the server and the pull back from it. The
// client blocks, so each exchange runs on a worker; results come back to the
// GUI thread with the store as context and are dropped once it is gone. A
// push outlives its store (PendingPositionSender); a pull does not.
#include "LirabelUI/core/ReadingLocationStore.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelPlatform/concurrency/WhenFinished.h"
#include "LirabelUI/core/JsonFile.h"
#include "LirabelUI/core/PendingPositionSender.h"
#include "LirabelUI/core/StoreNotices.h"
#include "LirabelUI/core/UnsentPositions.h"

#include <QDir>

#include <QFuture>
#include <QTimer>
#include <QtConcurrent>

#include <algorithm>

ReadingLocationStore::ReadingLocationStore(CalibreKit::CalibreClient client,
    const ServerCapabilities &capabilities, const std::optional<QString> &libraryID, const QString &root,
    std::chrono::milliseconds debounce, QObject *parent)
    : ReadingLocationStore(capabilities, libraryID, root, debounce, parent)
{
    // calibre-server files positions under the account: without one it takes
    // the pushes and never gives them back, so nothing is sent.
    m_canSync = capabilities.positionSync && client.server().credentials.has_value();
    m_source = LibrarySource::of(client, libraryID);
    m_client = std::move(client);
    makeSourceFolder();
}

CalibreKit::ReadingPosition ReadingLocationStore::wirePosition(
    const ReadingLocation &location, const QString &format, const QString &device)
{
    CalibreKit::ReadingPosition position;
    position.device = device;
    // calibre-server requires "cfi" and "pos_frac" and reads an empty "cfi"
    // as "delete": the locator travels there, never empty, with when it was read.
    position.cfi = ServerPlace::locationText(location);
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
        batch.append({ it.key(), it.value() });
    m_pending.clear();
    emit pendingChanged();
    m_sending = true;

    // The batch is sent even if the store goes meanwhile; its failures then
    // stay unsent, the files hold them and the unsent list names them.
    whenFinished(
        PendingPositionSender::shared().send(*m_client, m_libraryID, deviceName(), batch, settlement(batch)),
        this, [this, batch](const PendingPositionSender::Outcome &outcome) {
            QList<Key> refused;
            for (const auto &entry : outcome.refused)
                refused << entry.first;
            dropRefused(refused);
            finishFlush(outcome.failed);
            if (!outcome.failed.isEmpty()) {
                m_lastPushFailure = outcome.failure;
                emit pushFailed();
            }
        });
}

void ReadingLocationStore::handOverPending()
{
    if (!m_client || m_pending.isEmpty())
        return;
    Entries entries;
    for (auto it = m_pending.constBegin(); it != m_pending.constEnd(); ++it)
        entries.append({ it.key(), it.value() });
    PendingPositionSender::shared().takeOver(
        *m_client, m_libraryID, deviceName(), entries, settlement(entries));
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

void ReadingLocationStore::resolve(
    qint64 bookID, const QString &format, std::function<void(const ServerAnswer &)> done)
{
    const QString normalized = normalizedFormat(format);
    if (!m_canSync || !m_client || bookID <= 0 || !isAcceptedFormat(normalized)) {
        if (done)
            done({});
        return;
    }
    const CalibreKit::CalibreClient client = *m_client;
    const std::optional<QString> libraryID = m_libraryID;
    // Stopped when the store goes, or when the server is too slow for a
    // book that is being read meanwhile.
    auto stop = std::make_shared<std::stop_source>();
    const std::stop_token storeGone = m_stop.source.get_token();
    auto relay = std::make_shared<std::stop_callback<std::function<void()>>>(
        storeGone, std::function<void()>([stop] { stop->request_stop(); }));
    auto *timeout = new QTimer(this);
    timeout->setSingleShot(true);
    connect(timeout, &QTimer::timeout, timeout, [stop, timeout] {
        stop->request_stop();
        timeout->deleteLater();
    });
    timeout->start(pullTimeout);
    const Key key { bookID, normalized };
    const quint64 savesBefore = m_saves.value(key);
    const auto pull = QtConcurrent::run([client, libraryID, key, token = stop->get_token(), relay] {
        return ask(client, libraryID, key, token);
    });
    whenFinished(pull, this, [this, key, savesBefore, done, stop, timeout](const SlotRecord &record) {
        const bool late = stop->stop_requested();
        if (!late)
            timeout->deleteLater();
        ServerAnswer answer;
        if (!late && record.answered) {
            const bool turnedSince = m_saves.value(key) != savesBefore;
            answer = settle(key, location(key.bookID, key.format), record.latest, turnedSince);
        }
        if (done)
            done(answer);
    });
}

ReadingLocationStore::SlotRecord ReadingLocationStore::ask(const CalibreKit::CalibreClient &client,
    const std::optional<QString> &libraryID, const Key &key, std::stop_token stop)
{
    SlotRecord record { key, false, false, std::nullopt, std::nullopt };
    try {
        record.latest = ServerPlace::latest(client.readingPositions(key.bookID, key.format, libraryID, stop));
        record.answered = true;
    } catch (...) {
        record.refused = PendingPositionSender::isRefusedForGood(std::current_exception());
    }
    return record;
}

ReadingLocationStore::ServerAnswer ReadingLocationStore::settle(const Key &key,
    std::optional<ReadingLocation> local, const std::optional<ServerPlace> &server, bool turnedSince)
{
    if (const auto queued = m_pending.constFind(key); queued != m_pending.cend())
        local = *queued;
    const bool owed = isOwed(key);
    ServerAnswer answer { PlaceConflict::decide(local, server, m_computer, { owed, turnedSince }), server,
        std::nullopt, server && m_computer.wrote(*server) };
    switch (answer.verdict) {
    case PlaceConflict::Verdict::adoptServer: {
        // This computer's place is not lost: the file keeps it as the way
        // back. A file that cannot be written (told) does not stop the
        // reader from going on at the later place.
        writeFile(filePath(key.bookID, key.format), StoredPlace { server->location, local });
        answer.replaced = local;
        if (m_pending.remove(key))
            emit pendingChanged();
        if (m_unsent && m_source)
            m_unsent->forget(*m_source, key);
        emit placeMoved(key.bookID);
        break;
    }
    case PlaceConflict::Verdict::same:
        if (!m_pending.contains(key) && m_unsent && m_source)
            m_unsent->forget(*m_source, key);
        break;
    case PlaceConflict::Verdict::localStands:
    case PlaceConflict::Verdict::offerServer:
        // Owed and not queued (saved while the server was away): sent now.
        if (owed && local && !m_pending.contains(key))
            queueForPush(key, *local);
        break;
    }
    return answer;
}

bool ReadingLocationStore::isOwed(const Key &key) const
{
    return m_pending.contains(key) || (m_unsent && m_source && m_unsent->contains(*m_source, key));
}

void ReadingLocationStore::setUnsent(std::shared_ptr<UnsentPositions> unsent)
{
    m_unsent = std::move(unsent);
}

void ReadingLocationStore::dropRefused(const QList<Key> &refused)
{
    if (refused.isEmpty())
        return;
    for (const Key &key : refused) {
        if (m_unsent && m_source)
            m_unsent->forget(*m_source, key);
    }
    // Told once a session: the notices drop a sentence already shown.
    StoreNotices::post(L10n::string(QStringLiteral(
        "Le serveur ne connaît plus certains livres : leur position de lecture reste sur cet ordinateur.")));
}

PendingPositionSender::Reached ReadingLocationStore::settlement(const Entries &batch) const
{
    if (!m_unsent || !m_source)
        return {};
    // The slot leaves the list only if no save listed it again since the
    // push was made: that newer place is still owed.
    QHash<Key, quint64> generations;
    for (const auto &entry : batch)
        generations.insert(entry.first, m_unsent->generation(*m_source, entry.first));
    return [unsent = m_unsent, source = *m_source, generations](const Key &key, const ReadingLocation &) {
        unsent->forget(source, key, generations.value(key));
    };
}

void ReadingLocationStore::sendUnsent()
{
    if (!m_canSync || !m_client || !m_unsent || !m_source)
        return;
    const QList<Key> keys = m_unsent->keys(*m_source);
    if (keys.isEmpty())
        return;
    const CalibreKit::CalibreClient client = *m_client;
    const std::optional<QString> libraryID = m_libraryID;
    const std::stop_token stop = m_stop.source.get_token();
    // The files are read on the worker too: hundreds of them would hold up the GUI thread.
    QStringList paths;
    // Owed to the server, each file is its place's only copy: named now, in
    // case it does not read.
    QList<std::optional<QString>> books;
    for (const Key &key : keys) {
        paths << (isAcceptedFormat(key.format) ? filePath(key.bookID, key.format) : QString());
        books << onlyCopyOf(key, m_source);
    }
    const auto asked = QtConcurrent::run([client, libraryID, stop, keys, paths, books] {
        SlotRecords records;
        for (qsizetype i = 0; i < keys.size(); ++i) {
            SlotRecord record = ask(client, libraryID, keys.at(i), stop);
            if (!paths.at(i).isEmpty())
                record.local = readPlace(paths.at(i), [book = books.at(i)] { return book; });
            records.append(record);
        }
        return records;
    });
    whenFinished(asked, this, [this](const SlotRecords &records) { reconcileUnsent(records); });
}

void ReadingLocationStore::reconcileUnsent(const SlotRecords &records)
{
    QList<Key> refused;
    const int pendingBefore = pendingCount();
    for (const SlotRecord &record : records) {
        if (record.refused)
            refused << record.key;
        // A save made meanwhile is queued already and goes out with its push.
        if (!record.answered || m_pending.contains(record.key) || !isAcceptedFormat(record.key.format))
            continue;
        const std::optional<ReadingLocation> local
            = record.local ? std::optional(record.local->location) : std::nullopt;
        if (!record.latest && !local) {
            m_unsent->forget(*m_source, record.key);
            continue;
        }
        settle(record.key, local, record.latest, false);
    }
    dropRefused(refused);
    if (pendingCount() > pendingBefore)
        flushNow();
}
