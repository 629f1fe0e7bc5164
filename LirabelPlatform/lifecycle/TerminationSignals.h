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
// nothing of Qt runs inside it. A signal ignored when the process started
// (nohup, a shell's background job) stays ignored. One watcher at a time;
// the actions the signals had before come back when it goes.
class TerminationSignals : public QObject
{
    Q_OBJECT

public:
    static constexpr std::array<int, 3> handled { SIGTERM, SIGINT, SIGHUP };

    // Catches the signals from now on, before any Qt object exists (the
    // application object takes a while to make); the watcher made later
    // hands over what arrived meanwhile. False when the pipe could not be made.
    static bool catchFromNow();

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

    bool m_watching = false;
    QSocketNotifier *m_notifier = nullptr;
};
