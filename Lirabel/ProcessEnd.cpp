#include "Lirabel/ProcessEnd.h"

#include "LirabelPlatform/lifecycle/GnomeSessionClient.h"
#include "LirabelPlatform/lifecycle/TerminationSignals.h"
#include "LirabelUI/core/PendingWrites.h"

#include <QApplication>
#include <QSessionManager>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

// The desktop file's name, as the session manager knows the application.
const QString desktopID = QStringLiteral("lirabel");

// Ends the process if it is still there after bound. Nothing it shares with
// the rest of the process can be destroyed under it: it holds nothing.
void endWithin(std::chrono::seconds bound)
{
    std::thread([bound] {
        std::this_thread::sleep_for(bound);
        std::fputs("Lirabel: quitting took too long; the process ends now.\n", stderr);
        std::_Exit(EXIT_FAILURE);
    }).detach();
}

} // namespace

void ProcessEnd::catchSignalsFromNow()
{
    TerminationSignals::catchFromNow();
}

ProcessEnd::ProcessEnd(QObject *parent)
    : QObject(parent)
    , m_signals(new TerminationSignals(this))
{
    connect(m_signals, &TerminationSignals::received, this, &ProcessEnd::quit);
    // Where the session speaks XSMP, Qt registers with it and turns its
    // "die" into a quit of its own; it asks for the data first.
    connect(qApp, &QGuiApplication::commitDataRequest, this, &ProcessEnd::commitForSession);
    connect(qApp, &QCoreApplication::aboutToQuit, this, [] { endWithin(quitBound); });
}

ProcessEnd::~ProcessEnd() = default;

void ProcessEnd::follow(QWidget *window)
{
    m_window = window;
    // Only the instance that shows a window joins the session: one that
    // hands its files over to a running Lirabel ends at once.
    if (m_gnomeSession || !qApp->sessionId().isEmpty())
        return;
    m_gnomeSession = new GnomeSessionClient(desktopID, QDBusConnection::sessionBus(), this);
    connect(m_gnomeSession, &GnomeSessionClient::endQueried, this, [this] {
        commitForSession();
        m_gnomeSession->answer(true);
    });
    connect(m_gnomeSession, &GnomeSessionClient::endRequested, this, [this] {
        commitForSession();
        m_gnomeSession->answer(true);
        quit();
    });
    connect(m_gnomeSession, &GnomeSessionClient::stopRequested, this, &ProcessEnd::quit);
}

void ProcessEnd::commitForSession()
{
    PendingWrites::flushAll();
}

void ProcessEnd::quit()
{
    if (m_quitting)
        return;
    m_quitting = true;
    // The sheets close from the top and write what they keep, as with the
    // File menu's "Quitter"; the loop then ends even if something else
    // would keep it running.
    if (m_window)
        m_window->close();
    QCoreApplication::exit(0);
}
