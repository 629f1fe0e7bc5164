#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// A FIFO in a store's place, and a watch beside it: whoever opens the FIFO
// to read waits for a writer, so the watch plays one (it opens the other
// end, which only succeeds while a reader waits, and closes it at once).
// The test then goes on and counts how often someone was stuck there.
class WatchedFifo
{
public:
    explicit WatchedFifo(const QString &path)
        : m_path(path.toLocal8Bit())
    {
        m_made = ::mkfifo(m_path.constData(), 0600) == 0;
        m_watch = std::thread([this] {
            while (!m_stop) {
                const int fd = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) {
                    ++m_blockedReaders;
                    ::close(fd);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    }
    ~WatchedFifo()
    {
        m_stop = true;
        m_watch.join();
    }
    WatchedFifo(const WatchedFifo &) = delete;
    WatchedFifo &operator=(const WatchedFifo &) = delete;

    bool made() const { return m_made; }
    int blockedReaders() const { return m_blockedReaders; }
    bool stillThere() const
    {
        struct stat status {
        };
        return ::lstat(m_path.constData(), &status) == 0 && S_ISFIFO(status.st_mode);
    }

private:
    QByteArray m_path;
    bool m_made = false;
    std::atomic<bool> m_stop { false };
    std::atomic<int> m_blockedReaders { 0 };
    std::thread m_watch;
};
