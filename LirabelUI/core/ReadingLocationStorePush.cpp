// The push of queued positions to the server and the pull back from it. The
// client blocks, so each exchange runs on a worker; results come back to the
// GUI thread with the store as context and are dropped once it is gone. A
// push outlives its store (PendingPositionSender); a pull does not.
#include "LirabelUI/core/ReadingLocationStore.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelPlatform/concurrency/WhenFinished.h"
#include "LirabelUI/core/JsonFile.h"
#include "LirabelUI/core/PendingPositionSender.h"
#include "LirabelUI/core/ServerPositionMarks.h"
#include "LirabelUI/core/StoreNotices.h"
#include "LirabelUI/core/UnsentPositions.h"

#include <QDir>

#include <QFuture>
#include <QSysInfo>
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
    QDir().mkpath(sourceFolder());
    if (m_canSync)
        m_marks = ServerPositionMarks::inFolder(sourceFolder());
}

QString ReadingLocationStore::deviceName()
{
    const QString name = QSysInfo::machineHostName();
    return name.isEmpty() ? QStringLiteral("Mac") : name;
}

CalibreKit::ReadingPosition ReadingLocationStore::wirePosition(
    const ReadingLocation &location, const QString &format)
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
        batch.append({ it.key(), it.value() });
    m_pending.clear();
    emit pendingChanged();
    m_sending = true;

    // The batch is sent even if the store goes meanwhile; its failures then
    // stay unsent, the files hold them and the unsent list names them.
    whenFinished(PendingPositionSender::shared().send(*m_client, m_libraryID, batch, settlement()), this,
        [this, batch](const PendingPositionSender::Outcome &outcome) {
            QList<Key> refused;
            for (const auto &entry : outcome.refused)
                refused << entry.first;
            dropRefused(refused);
            finishFlush(outcome.failed);
            if (!outcome.failed.isEmpty())
                emit pushFailed();
        });
}

void ReadingLocationStore::handOverPending()
{
    if (!m_client || m_pending.isEmpty())
        return;
    Entries entries;
    for (auto it = m_pending.constBegin(); it != m_pending.constEnd(); ++it)
        entries.append({ it.key(), it.value() });
    PendingPositionSender::shared().takeOver(*m_client, m_libraryID, entries, settlement());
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
    qint64 bookID, const QString &format, std::function<void(std::optional<ReadingLocation>)> done)
{
    const QString normalized = normalizedFormat(format);
    if (!m_canSync || !m_client || !m_marks || bookID <= 0 || !isAcceptedFormat(normalized)) {
        if (done)
            done(std::nullopt);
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
    const auto pull = QtConcurrent::run([client, libraryID, key, token = stop->get_token(), relay] {
        return ask(client, libraryID, key, token);
    });
    whenFinished(pull, this, [this, bookID, normalized, done, stop, timeout](const ServerAnswer &answer) {
        const bool late = stop->stop_requested();
        if (!late)
            timeout->deleteLater();
        if (late) {
            if (done)
                done(std::nullopt);
            return;
        }
        adoptServerPlace(bookID, normalized, answer, done);
    });
}

ReadingLocationStore::ServerAnswer ReadingLocationStore::ask(const CalibreKit::CalibreClient &client,
    const std::optional<QString> &libraryID, const Key &key, std::stop_token stop)
{
    ServerAnswer answer { key, false, false, std::nullopt };
    try {
        answer.latest = latestOnServer(client.readingPositions(key.bookID, key.format, libraryID, stop));
        answer.answered = true;
    } catch (...) {
        answer.refused = PendingPositionSender::isRefusedForGood(std::current_exception());
    }
    return answer;
}

void ReadingLocationStore::adoptServerPlace(qint64 bookID, const QString &normalized,
    const ServerAnswer &answer, const std::function<void(std::optional<ReadingLocation>)> &done)
{
    std::optional<ReadingLocation> adopted;
    const Key key { bookID, normalized };
    if (answer.answered && answer.latest) {
        const std::optional<ReadingLocation> local = location(bookID, normalized);
        const ServerPositionMarks::Record record { answer.latest->device, answer.latest->location.locator,
            answer.latest->epoch };
        const bool newToUs = ServerPositionMarks::isNewToUs(
            record, m_marks->mark(key), local ? std::optional(local->locator) : std::nullopt);
        // A place saved here and not yet pushed is the reader's latest word
        // on this computer: it stands, and its push follows.
        if (newToUs && !isWaitingForPush(key)) {
            if (writeFile(filePath(bookID, normalized), answer.latest->location))
                adopted = answer.latest->location;
        }
        if (newToUs == adopted.has_value())
            rememberServerRecord(key, *answer.latest);
    }
    if (done)
        done(adopted);
}

bool ReadingLocationStore::isWaitingForPush(const Key &key) const
{
    return m_pending.contains(key) || (m_unsent && m_source && m_unsent->contains(*m_source, key));
}

void ReadingLocationStore::rememberServerRecord(const Key &key, const ServerPlace &place)
{
    if (m_marks)
        m_marks->remember(key, { place.device, place.location.locator, place.epoch });
}

std::optional<ReadingLocationStore::ServerPlace> ReadingLocationStore::latestOnServer(
    const QList<CalibreKit::ReadingPosition> &positions)
{
    static const QDateTime distantPast(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
    std::optional<ServerPlace> latest;
    for (const CalibreKit::ReadingPosition &position : positions) {
        const auto locator = position.locator();
        if (!locator)
            continue;
        const ServerPlace candidate { { *locator, position.posFrac,
                                          position.storedAt().value_or(distantPast) },
            position.device, position.epoch };
        // The server's epochs all come from its one clock.
        const double order = candidate.epoch.value_or(-1.0);
        if (!latest || order > latest->epoch.value_or(-1.0))
            latest = candidate;
    }
    return latest;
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

PendingPositionSender::Reached ReadingLocationStore::settlement() const
{
    return [unsent = m_unsent, marks = m_marks, source = m_source, folder = sourceFolder()](
               const Key &key, const ReadingLocation &pushed) {
        // The server's record of this slot is now ours: a later different
        // one was read elsewhere.
        if (marks)
            marks->remember(key, { deviceName(), pushed.locator, std::nullopt });
        // A newer save of the slot, already in its file, is still owed.
        const JsonFile::ReadResult file
            = JsonFile::read(QDir(folder).filePath(fileName(key.bookID, key.format)));
        const bool stillThere = file.status == JsonFile::ReadStatus::Ok && file.document.isObject()
            && ReadingLocation::fromJson(file.document.object()) == pushed;
        if (unsent && source && stillThere)
            unsent->forget(*source, key);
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
    const auto asked = QtConcurrent::run([client, libraryID, stop, keys] {
        ServerAnswers answers;
        for (const Key &key : keys)
            answers.append(ask(client, libraryID, key, stop));
        return answers;
    });
    whenFinished(asked, this, [this](const ServerAnswers &answers) { reconcileUnsent(answers); });
}

void ReadingLocationStore::reconcileUnsent(const ServerAnswers &answers)
{
    bool queued = false;
    QList<Key> refused;
    for (const ServerAnswer &answer : answers) {
        if (answer.refused)
            refused << answer.key;
        // A save made meanwhile is queued already and goes out with its push.
        if (!answer.answered || m_pending.contains(answer.key) || !isAcceptedFormat(answer.key.format))
            continue;
        const std::optional<ReadingLocation> local = readFile(filePath(answer.key.bookID, answer.key.format));
        if (!local) {
            m_unsent->forget(*m_source, answer.key);
        } else if (answer.latest && answer.latest->location.locator == local->locator) {
            rememberServerRecord(answer.key, *answer.latest);
            m_unsent->forget(*m_source, answer.key);
        } else {
            // Saved here after the server's record was last met: what the
            // reader did last on this computer is sent, whatever the
            // server got meanwhile (no clock can tell which came later).
            m_pending.insert(answer.key, *local);
            queued = true;
        }
    }
    dropRefused(refused);
    if (!queued)
        return;
    emit pendingChanged();
    flushNow();
}
