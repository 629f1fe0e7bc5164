#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

// Writes the small files of the reading places (position files, the list of
// places owed to servers, the servers' clocks) on one worker thread, so no
// write ever waits on the disk in the GUI thread. Writes run in the order
// they were asked for, but for one asked to go first; a file asked for again
// before its turn is written once, with the latest content (a burst of page
// turns costs one write).
// What waits is seen by readers of the same file (waiting()), and quitting
// waits for all of it (drain()). Safe from any thread.
class FileWriteQueue
{
public:
    // The queue of the process.
    static FileWriteQueue &shared();

    FileWriteQueue();
    // Writes what waits, then ends the worker.
    ~FileWriteQueue();

    // When a write runs among those waiting.
    enum class Turn {
        // After every write asked for before it (or in the place the file
        // was first asked for).
        inOrder,
        // Before every write waiting: a list naming files is on disk before
        // any of the files it names, whatever ends the process.
        first,
    };

    // Queues write for path; write runs on the worker and does the whole
    // write (its rules, its reports). contents, when given, is what path
    // will hold: readers see it until the write has run.
    void submit(const QString &path, std::function<void()> write, std::optional<QByteArray> contents = {},
        Turn turn = Turn::inOrder);

    // The files waiting, in the order they will be written.
    QStringList waitingFiles() const;

    // The contents queued for path and not yet written; none when nothing waits.
    std::optional<QByteArray> waiting(const QString &path) const;

    // Waits until every write asked for so far has run; false when timeout
    // passed first.
    bool drain(std::chrono::milliseconds timeout = std::chrono::seconds(10));

private:
    struct Job {
        std::function<void()> write;
        std::optional<QByteArray> contents;
    };
    void run();

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    QStringList m_order;
    QHash<QString, Job> m_jobs;
    // The job being written, still seen by readers.
    QString m_runningPath;
    std::optional<QByteArray> m_runningContents;
    bool m_running = false;
    bool m_stopping = false;
    std::thread m_worker;
};
