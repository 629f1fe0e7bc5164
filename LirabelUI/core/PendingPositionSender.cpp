/*
 * Pushes reading positions in batches on a single worker thread. Each batch carries its own copies
 * of what it needs and sorts its failures into those worth retrying and those refused for good.
 * One stop source serves all batches, so once finish or the destructor triggers it, the sender
 * cannot be used for further pushes.
 */
#include "LirabelUI/core/PendingPositionSender.h"

#include "LirabelPlatform/concurrency/Cancellation.h"

#include "CalibreKit/CalibreError.h"

#include <QCoreApplication>
#include <QPointer>
#include <QtConcurrent>

#include <algorithm>
#include <climits>

namespace {
// Once stopped, a request aborts within its transport's next progress check.
constexpr int cancelledGraceMs = 2000;
} // namespace

PendingPositionSender::PendingPositionSender(QObject *parent)
    : QObject(parent)
{
    // One worker: the pushes of one book and format reach the server in the
    // order they were made, whichever store made them.
    m_pool.setMaxThreadCount(1);
}

PendingPositionSender::~PendingPositionSender()
{
    // Stopping comes before waiting; otherwise the wait would last until every queued batch had
    // been sent.
    m_stop.request_stop();
    m_pool.waitForDone();
}

PendingPositionSender &PendingPositionSender::shared()
{
    // Made again should the application be gone and a store still push.
    static QPointer<PendingPositionSender> instance;
    // The pointer clears itself when the application deletes its child, so a later call never uses
    // a dead sender.
    if (!instance) {
        QCoreApplication *application = QCoreApplication::instance();
        instance = new PendingPositionSender(application);
        if (application) {
            PendingPositionSender *sender = instance;
            QObject::connect(
                application, &QCoreApplication::aboutToQuit, sender, [sender] { sender->finish(quitWait); });
        }
    }
    return *instance;
}

bool PendingPositionSender::isRefusedForGood(const std::exception_ptr &error)
{
    try {
        // Rethrowing is the way to inspect an exception_ptr; anything but these two kinds counts
        // as worth retrying.
        std::rethrow_exception(error);
    } catch (const CalibreKit::CalibreError &calibre) {
        return calibre.kind() == CalibreKit::CalibreError::Kind::notFound
            || calibre.kind() == CalibreKit::CalibreError::Kind::forbidden;
    } catch (...) {
        return false;
    }
}

QFuture<PendingPositionSender::Outcome> PendingPositionSender::send(const CalibreKit::CalibreClient &client,
    const std::optional<QString> &libraryID, const QString &device, const Entries &entries, Reached reached)
{
    const std::stop_token stop = m_stop.get_token();
    // Everything is captured by value, since the calling store may be gone before the worker gets
    // here.
    return QtConcurrent::run(&m_pool, [client, libraryID, device, entries, stop, reached] {
        Outcome outcome;
        for (const auto &[key, location] : entries) {
            try {
                // Checked before each entry, so after a stop the remaining ones go to failed
                // without a request and the batch ends quickly.
                throwIfCancelled(stop);
                client.setReadingPosition(key.bookID, key.format,
                    ReadingLocationStore::wirePosition(location, key.format, device), libraryID, stop);
                if (reached)
                    reached(key, location);
            } catch (...) {
                // One entry's failure does not end the batch; the next is still tried. An
                // exception from reached lands here too.
                const std::exception_ptr failure = std::current_exception();
                if (isRefusedForGood(failure)) {
                    outcome.refused.append({ key, location });
                } else {
                    outcome.failed.append({ key, location });
                    outcome.failure = failure;
                }
            }
        }
        return outcome;
    });
}

void PendingPositionSender::takeOver(const CalibreKit::CalibreClient &client,
    const std::optional<QString> &libraryID, const QString &device, const Entries &entries, Reached reached)
{
    if (!entries.isEmpty())
        send(client, libraryID, device, entries, std::move(reached));
}

bool PendingPositionSender::finish(std::chrono::milliseconds timeout)
{
    // A negative timeout would mean waiting without limit to the pool, so it becomes 0.
    const bool done
        = m_pool.waitForDone(int(std::clamp<std::chrono::milliseconds::rep>(timeout.count(), 0, INT_MAX)));
    // Requested even when all is done, so batches sent later are cancelled as well.
    m_stop.request_stop();
    // Bounded, so a request slow to abort cannot hold up quitting; the result stays false even if
    // the worker ends in this time.
    if (!done)
        m_pool.waitForDone(cancelledGraceMs);
    return done;
}
