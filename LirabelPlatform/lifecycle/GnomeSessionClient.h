#pragma once

#include <QDBusConnection>
#include <QDBusPendingCall>
#include <QObject>
#include <QString>

#include <optional>

// This process as a client of GNOME's session manager (org.gnome.SessionManager
// on the session bus), as GNOME's own applications register: a logout first
// asks whether the session may end (endQueried), then tells the client to
// end (endRequested), and waits for the answer of each; a stop ends it
// without asking. Without the session manager on the bus it stays silent.
class GnomeSessionClient : public QObject
{
    Q_OBJECT

public:
    // Registers as appID (the desktop file's name without ".desktop") on bus,
    // without waiting for the answer.
    explicit GnomeSessionClient(const QString &appID,
        const QDBusConnection &bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);
    // Waits for the last answer to be delivered; leaves the session
    // manager's list when on it and the session is not ending.
    ~GnomeSessionClient() override;

    // True once the session manager took the registration.
    bool isRegistered() const { return !m_clientPath.isEmpty(); }

    // Answers the last endQueried() or endRequested(): ok lets the session
    // end; the session manager waits for it (a while) before it goes on.
    void answer(bool ok);

signals:
    void registered();
    // The session is about to end (a logout): may it? answer() says so.
    void endQueried();
    // The session ends: write what must be written, answer(), then quit.
    void endRequested();
    // Quit now, without answering.
    void stopRequested();

private slots:
    void onQueryEndSession(uint flags);
    void onEndSession(uint flags);
    void onStop();

private:
    void follow(const QString &clientPath);

    QDBusConnection m_bus;
    QString m_clientPath;
    std::optional<QDBusPendingCall> m_answer;
    bool m_ending = false;
};
