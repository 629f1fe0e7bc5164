#pragma once

#include <QObject>
#include <QPointer>

#include <chrono>

class GnomeSessionClient;
class QWidget;
class TerminationSignals;

// Every way the process is asked to end goes the way of the window's own
// "Quitter": SIGTERM, SIGINT, SIGHUP, the desktop's logout (Qt's session
// management where the session speaks XSMP, GNOME's session manager over
// D-Bus otherwise). A logout first has what the stores keep back written
// (PendingWrites), since the session may end the process right after. Once
// the application quits, however it was asked, the process ends within
// quitBound even if a write hangs: an atomic write cut short leaves the
// file as it was.
class ProcessEnd : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::seconds quitBound { 30 };

    // Catches SIGTERM, SIGINT and SIGHUP from now on, before the
    // application object is made: the process made next hands them over.
    static void catchSignalsFromNow();

    // Answers the signals caught since catchSignalsFromNow() (by quitting as
    // soon as the event loop runs) and those to come.
    explicit ProcessEnd(QObject *parent = nullptr);
    ~ProcessEnd() override;

    // The window whose close quits the application; from then on the
    // process also follows GNOME's session manager, where no XSMP one took it.
    void follow(QWidget *window);

private:
    void quit();
    void commitForSession();

    TerminationSignals *m_signals;
    GnomeSessionClient *m_gnomeSession = nullptr;
    QPointer<QWidget> m_window;
    bool m_quitting = false;
};
