/*
 * Runs file writes one at a time on a worker thread, keeping one waiting job per path. submit
 * files the job in m_jobs and its path in m_order; run takes both out together and writes without
 * the lock. Until the write ends, waiting() still answers from the running fields. One mutex
 * guards all this state, m_wake rouses the worker and m_idle those who drain.
 */
#include "LirabelUI/core/FileWriteQueue.h"

#include <QCoreApplication>

#include <atomic>

namespace {

// The writes use what other statics hold (the folders' indexes, the notices,
// the texts), made after the queue and so gone before it at exit: what waits
// is written while the application object still stands, never after.
void drainWhenTheApplicationEnds()
{
    static std::atomic_bool registered = false;
    // The application is checked before the flag is set, so a call made too early does not use up
    // the single registration; shared() tries again each time.
    if (registered.load() || !QCoreApplication::instance() || registered.exchange(true))
        return;
    qAddPostRoutine([] { FileWriteQueue::shared().drain(); });
}

} // namespace

FileWriteQueue &FileWriteQueue::shared()
{
    static FileWriteQueue queue;
    drainWhenTheApplicationEnds();
    return queue;
}

// The thread starts at once and uses the other members, so m_worker must stay the last one
// declared.
FileWriteQueue::FileWriteQueue()
    : m_worker([this] { run(); })
{
}

FileWriteQueue::~FileWriteQueue()
{
    {
        // Set under the lock, or the worker could miss the wake-up between testing its condition
        // and going to sleep, and join would hang.
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_worker.join();
}

void FileWriteQueue::submit(
    const QString &path, std::function<void()> write, std::optional<QByteArray> contents, Turn turn)
{
    {
        const std::lock_guard lock(m_mutex);
        // A path already waiting moves to the front; in the ordinary turn it keeps its place and
        // only its job is replaced. Of two jobs sent first, the later one runs before the earlier.
        if (turn == Turn::first) {
            m_order.removeOne(path);
            m_order.prepend(path);
        } else if (!m_jobs.contains(path)) {
            m_order.append(path);
        }
        m_jobs.insert(path, Job { std::move(write), std::move(contents) });
    }
    m_wake.notify_one();
}

QStringList FileWriteQueue::waitingFiles() const
{
    const std::lock_guard lock(m_mutex);
    return m_order;
}

std::optional<QByteArray> FileWriteQueue::waiting(const QString &path) const
{
    const std::lock_guard lock(m_mutex);
    // The queued job is asked before the running one because its contents are newer.
    if (const auto job = m_jobs.constFind(path); job != m_jobs.cend() && job->contents)
        return job->contents;
    if (m_running && m_runningPath == path)
        return m_runningContents;
    return std::nullopt;
}

// Writes submitted during the wait are waited for too. A job must not call this: its own write
// counts as running, so the wait would last until the timeout.
bool FileWriteQueue::drain(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    return m_idle.wait_for(lock, timeout, [this] { return m_order.isEmpty() && !m_running; });
}

void FileWriteQueue::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_order.isEmpty(); });
        // Stopping still writes what waits: it is the user's reading.
        if (m_order.isEmpty())
            return;
        // Taken from the queue and recorded as running under the same lock, so readers see no gap
        // between the two.
        const QString path = m_order.takeFirst();
        Job job = m_jobs.take(path);
        m_running = true;
        m_runningPath = path;
        m_runningContents = job.contents;
        lock.unlock();
        // The lock is released so that submitting never waits on the disk. The job must catch its
        // own exceptions: one escaping the thread would end the process.
        if (job.write)
            job.write();
        lock.lock();
        m_running = false;
        m_runningPath.clear();
        m_runningContents.reset();
        if (m_order.isEmpty())
            m_idle.notify_all();
    }
}
