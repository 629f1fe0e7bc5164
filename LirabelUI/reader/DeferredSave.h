#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

// Runs a save once what it saves has stayed unchanged for a short delay, so
// a burst of changes (pages turned one after another) costs one write, made
// after the burst rather than in it. The owner calls flush() before it goes:
// a save still waiting is never dropped; so does PendingWrites::flushAll().
class DeferredSave : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds defaultDelay { 1500 };

    explicit DeferredSave(std::function<void()> save, std::chrono::milliseconds delay = defaultDelay,
        QObject *parent = nullptr);

    // Something changed: the save runs once nothing else has changed for the delay.
    void request();

    // Runs the waiting save now; nothing when none waits.
    void flush();

    // True from a request until its save has run.
    bool isPending() const { return m_timer.isActive(); }

private:
    std::function<void()> m_save;
    QTimer m_timer;
};
