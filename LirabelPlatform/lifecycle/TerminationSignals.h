#pragma once

#include <QObject>

#include <array>

#include <csignal>

class QSocketNotifier;

// SIGTERM (the system or the session stopping the process), SIGINT (Ctrl+C
// in a terminal) and SIGHUP (its terminal closed, a session ending), handed
// over as received() on the thread that made the watcher, so the application
// can quit through its own road instead of dying where it stands. The
// handler only writes the signal's number to a pipe (the self-pipe pattern):
// nothing of Qt runs inside it. One watcher at a time; the actions it
// replaced come back when it goes.
class TerminationSignals : public QObject
{
    Q_OBJECT

public:
    static constexpr std::array<int, 3> handled { SIGTERM, SIGINT, SIGHUP };

    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

    // False when the pipe or the handlers could not be set up (or another
    // watcher is alive): the signals then keep their former actions.
    bool isWatching() const { return m_watching; }

signals:
    // One of the handled signals arrived; once per arrival.
    void received(int signal);

private:
    void readPending();

    int m_readEnd = -1;
    int m_writeEnd = -1;
    bool m_watching = false;
    QSocketNotifier *m_notifier = nullptr;
    std::array<struct sigaction, handled.size()> m_previous {};
};
