#pragma once

#include "CalibreKit/AuthenticationCache.h"
#include "CalibreKit/CalibreClient.h"
#include "CalibreKit/HTTPTransport.h"
#include "CalibreKit/LibraryInfo.h"
#include "CalibreKit/ServerFlavor.h"
#include "LirabelUI/core/ServerCapabilities.h"
#include "LirabelUI/library/ConnectionErrorText.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

class AppSettings;

// Connects to the Calibre server of the settings: probes what answers there,
// reads its libraries, settles the library in use and builds the client that
// every server-bound store copies. Failures are published, never thrown.
class ConnectionStore : public QObject
{
    Q_OBJECT
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    Q_PROPERTY(CalibreKit::ServerFlavor flavor READ flavor NOTIFY flavorChanged)
    Q_PROPERTY(ServerCapabilities capabilities READ capabilities NOTIFY capabilitiesChanged)
    Q_PROPERTY(QList<LibraryChoice> libraries READ libraries NOTIFY librariesChanged)
    Q_PROPERTY(bool needsConnection READ needsConnection NOTIFY statusChanged)

public:
    // What the user sees of the connection; failed carries its message.
    struct Status {
        enum class Kind { disconnected, connecting, connected, failed };
        Kind kind = Kind::disconnected;
        QString message;

        static Status disconnected() { return {}; }
        static Status connecting() { return {Kind::connecting, {}}; }
        static Status connected() { return {Kind::connected, {}}; }
        static Status failed(const QString &message) { return {Kind::failed, message}; }
        bool operator==(const Status &) const = default;
    };

    // One library of the server: the identifier used in request paths and its name.
    struct LibraryChoice {
        QString id;
        QString name;
        bool operator==(const LibraryChoice &) const = default;
    };

    // Makes a new transport for every client the store builds.
    using TransportFactory = std::function<std::shared_ptr<CalibreKit::HTTPTransport>()>;

    // A store reading and writing settings, disconnected until connect().
    ConnectionStore(AppSettings *settings, TransportFactory makeTransport, QObject *parent = nullptr);
    ~ConnectionStore() override;

    AppSettings *settings() const { return m_settings; }
    Status status() const { return m_status; }
    CalibreKit::ServerFlavor flavor() const { return m_flavor; }
    ServerCapabilities capabilities() const { return m_capabilities; }
    QList<LibraryChoice> libraries() const { return m_libraries; }
    // The client of the current connection; server-bound stores copy it.
    const std::optional<CalibreKit::CalibreClient> &client() const { return m_client; }
    // The authentication shared by the probe and the client of the latest attempt.
    std::shared_ptr<CalibreKit::AuthenticationCache> authentication() const { return m_authentication; }
    // The error that ended the last network attempt, if any.
    std::exception_ptr lastFailure() const { return m_lastFailure; }

    // The last attempt failed because the server asks for an account that
    // the settings do not give (no user name, or no password for it).
    bool asksForAnAccount() const;

    // True when the settings hold a usable address and no attempt is under way.
    bool needsConnection() const;

    // One connection attempt, retried once over https when an http address
    // fails for any reason but refused credentials; connectFinished() follows.
    // A newer connect() supersedes an attempt under way.
    void connect();

    // Makes that library the one in use, with a new client when it changes.
    void selectLibrary(const QString &libraryID);

    // The French text shown for an error of the client, or of anything else.
    static QString errorMessage(const std::exception_ptr &error) { return connectionErrorText(error); }
    static QString errorMessage(const std::exception &error) { return connectionErrorText(error); }

    // The server's libraries, sorted by name as a file browser sorts them.
    static QList<LibraryChoice> libraryChoices(const QMap<QString, QString> &libraryMap);

signals:
    void statusChanged();
    void flavorChanged();
    void capabilitiesChanged();
    void librariesChanged();
    void clientChanged();
    void authenticationChanged();
    void lastFailureChanged();
    // The connect() under way has ended; status() tells how.
    void connectFinished();

private:
    using Continuation = std::function<void()>;

    struct Retry {
        QString typedText;
        QString httpsText;
        // The outcome of the attempt on the typed address, shown again when
        // the https guess fails too.
        Status firstStatus;
        std::exception_ptr firstFailure;
        CalibreKit::ServerFlavor firstFlavor = CalibreKit::ServerFlavor::unknown;
    };

    void attempt(quint64 generation, Continuation done);
    void receiveFlavor(quint64 generation, const CalibreKit::CalibreClient &probe,
                       CalibreKit::ServerFlavor flavor, Continuation done);
    void receiveLibraryInfo(quint64 generation, const CalibreKit::LibraryInfo &info);
    void handleNetworkFailure(const std::exception_ptr &error);
    void afterFirstAttempt(quint64 generation);
    void finishConnect(quint64 generation);
    void rebuildClient();
    bool isCurrent(quint64 generation) const { return generation == m_generation; }
    void undoPendingRetry();

    void setStatus(const Status &status);
    void setFlavor(CalibreKit::ServerFlavor flavor);
    void setCapabilities(const ServerCapabilities &capabilities);
    void setLibraries(const QList<LibraryChoice> &libraries);
    void setClient(std::optional<CalibreKit::CalibreClient> client);
    void setAuthentication(std::shared_ptr<CalibreKit::AuthenticationCache> authentication);
    void setLastFailure(std::exception_ptr failure);

    AppSettings *m_settings; // not owned; lives as long as the window
    TransportFactory m_makeTransport;
    Status m_status;
    CalibreKit::ServerFlavor m_flavor = CalibreKit::ServerFlavor::unknown;
    ServerCapabilities m_capabilities;
    QList<LibraryChoice> m_libraries;
    std::optional<CalibreKit::CalibreClient> m_client;
    std::shared_ptr<CalibreKit::AuthenticationCache> m_authentication;
    std::exception_ptr m_lastFailure;

    quint64 m_generation = 0;
    std::stop_source m_stop;
    std::optional<Retry> m_pendingRetry;
};

Q_DECLARE_METATYPE(ConnectionStore::Status)
Q_DECLARE_METATYPE(ConnectionStore::LibraryChoice)
