#pragma once

#include <QtGlobal>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// Bounds a step that blocks the GUI thread (waiting for a save, closing a
// book that waits for one): past the bound the run ends at once with the
// step's name, instead of hanging until the suite's time limit.
class Deadline
{
public:
    Deadline(const char *what, std::chrono::seconds bound = std::chrono::seconds(30))
        : m_watch([this, what, bound] {
            std::unique_lock lock(m_mutex);
            if (!m_ended.wait_for(lock, bound, [this] { return m_done; }))
                qFatal("%s did not finish within %lld s", what, static_cast<long long>(bound.count()));
        })
    {
    }
    ~Deadline()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_ended.notify_all();
        m_watch.join();
    }
    Deadline(const Deadline &) = delete;
    Deadline &operator=(const Deadline &) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_ended;
    bool m_done = false;
    std::thread m_watch;
};
