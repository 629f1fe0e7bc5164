#include "LirabelUI/library/LocalImportQueue.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QPromise>
#include <QThreadPool>

#include <memory>
#include <utility>

LocalImportQueue::LocalImportQueue(Context context, Record record, std::stop_token stop, QObject *parent)
    : QObject(parent)
    , m_context(std::move(context))
    , m_record(std::move(record))
    , m_stop(std::move(stop))
{
}

void LocalImportQueue::discard(const PreparedLocalImport &prepared)
{
    const QString copy = prepared.stagingPath.isEmpty() ? prepared.copyPath : prepared.stagingPath;
    if (QFileInfo(copy).isDir())
        QDir(copy).removeRecursively();
    else if (!copy.isEmpty())
        QFile::remove(copy);
    if (!prepared.coverPath.isEmpty())
        QFile::remove(prepared.coverPath);
}

LocalImportEvents LocalImportQueue::events(quint64 generation)
{
    QPointer<LocalImportQueue> self(this);
    // Looked at only on the GUI thread, through the application object,
    // which outlives the queue; a late event of an ended import changes nothing.
    const auto post = [](auto work) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
    };
    LocalImportEvents events;
    events.known = [self, generation, post](const LocalBook &book) {
        post([self, generation, book] {
            if (self)
                self->showImporting(generation, book);
        });
    };
    // One step per hundredth of the file, so a big copy does not flood the GUI thread.
    auto posted = std::make_shared<qint64>(-1);
    events.progress = [self, generation, post, posted](qint64 copied, qint64 total) {
        const qint64 step = total > 0 ? copied * 100 / total : 100;
        if (step == *posted)
            return;
        *posted = step;
        post([self, generation, copied, total] {
            if (self)
                self->showProgress(generation, copied, total);
        });
    };
    return events;
}

void LocalImportQueue::showImporting(quint64 generation, const LocalBook &book)
{
    if (generation != m_generation || !m_running)
        return;
    const qint64 copied = m_importing ? m_importing->copied : 0;
    m_importing = ImportingBook { book, copied, book.byteCount };
    emit importingBookChanged();
}

void LocalImportQueue::showProgress(quint64 generation, qint64 copied, qint64 total)
{
    if (generation != m_generation || !m_running)
        return;
    if (!m_importing) {
        // Progress may come before the book is known: it is kept for its card.
        m_importing = ImportingBook { LocalBook(), copied, total };
        return;
    }
    m_importing->copied = copied;
    m_importing->total = total;
    if (m_importing->book.id != 0)
        emit importProgressChanged();
}

void LocalImportQueue::endImporting()
{
    const bool shown = m_importing && m_importing->book.id != 0;
    m_importing.reset();
    if (shown)
        emit importingBookChanged();
}

QFuture<LocalBook> LocalImportQueue::enqueue(Work work)
{
    auto promise = std::make_shared<QPromise<LocalBook>>();
    promise->start();
    QFuture<LocalBook> future = promise->future();
    m_waiting.push_back([this, promise, work = std::move(work)]() {
        QPointer<LocalImportQueue> self(this);
        const LocalImportContext context = m_context();
        const std::stop_token stop = m_stop;
        const LocalImportEvents events = this->events(++m_generation);
        QThreadPool::globalInstance()->start([self, promise, work, context, stop, events]() {
            std::optional<PreparedLocalImport> prepared;
            std::exception_ptr error;
            try {
                prepared = work(context, stop, events);
            } catch (...) {
                error = std::current_exception();
            }
            // The library may be destroyed on the GUI thread at any moment:
            // it is looked at only there, through the application object,
            // which outlives it.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, promise, prepared, error]() {
                    if (!self) {
                        if (prepared)
                            discard(*prepared);
                        return;
                    }
                    try {
                        if (error)
                            std::rethrow_exception(error);
                        promise->addResult(self->m_record(*prepared));
                    } catch (...) {
                        promise->setException(std::current_exception());
                    }
                    // In the same turn as the record: its card takes the
                    // importing one's place with no frame between.
                    self->endImporting();
                    promise->finish();
                    self->startNext();
                },
                Qt::QueuedConnection);
        });
    });
    return future;
}

void LocalImportQueue::resume()
{
    if (!m_running)
        startNext();
}

void LocalImportQueue::startNext()
{
    if (m_waiting.empty()) {
        m_running = false;
        return;
    }
    m_running = true;
    const std::function<void()> next = std::move(m_waiting.front());
    m_waiting.pop_front();
    next();
}
