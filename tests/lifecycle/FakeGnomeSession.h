#pragma once

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QList>
#include <QObject>
#include <QString>

// GNOME's session manager as far as its clients see it, on a bus connection
// of its own that takes the name org.gnome.SessionManager: it registers
// clients, sends the logout's signals to the last one, and keeps what the
// client answered.
class FakeGnomeSession : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.SessionManager")

public:
    static inline const QString clientPath = QStringLiteral("/org/gnome/SessionManager/Client1");

    // Connects to the session bus of the test under connectionName.
    explicit FakeGnomeSession(const QString &connectionName = QStringLiteral("fake-gnome-session"));
    ~FakeGnomeSession() override;

    // True when it holds the name and its objects on the bus.
    bool isServing() const { return m_serving; }

    // The application IDs registered so far, and those that left.
    QStringList registered() const { return m_registered; }
    QStringList unregistered() const { return m_unregistered; }
    // EndSessionResponse answers, oldest first.
    QList<bool> answers() const { return m_answers; }

    // The logout's steps, sent to the registered client.
    bool queryEndSession();
    bool endSession();
    bool stop();

public slots:
    QDBusObjectPath RegisterClient(const QString &appID, const QString &startupID);
    void UnregisterClient(const QDBusObjectPath &client);

private:
    friend class FakeGnomeSessionClient;
    bool sendToClient(const QString &name, const QList<QVariant> &arguments);

    QString m_connectionName;
    QDBusConnection m_bus;
    bool m_serving = false;
    QStringList m_registered;
    QStringList m_unregistered;
    QList<bool> m_answers;
};

// The client object's private interface, where the answers arrive.
class FakeGnomeSessionClient : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.SessionManager.ClientPrivate")

public:
    explicit FakeGnomeSessionClient(FakeGnomeSession *session)
        : QObject(session)
        , m_session(session)
    {
    }

public slots:
    void EndSessionResponse(bool ok, const QString &reason);

private:
    FakeGnomeSession *m_session;
};
