/*
 * Exercises ConnectionStore from the typed address to a usable client: probing the server, telling
 * its kind, settling the library and its capabilities, and wording failures for the user. Each
 * test fills the settings first, builds a store on them with a transport factory, and connects
 * through connectAndWait(). The factory hands out the shared fake server, a wrapper that refuses
 * http, or a real transport for loopback peers. Results are read from the store, from the settings
 * it rewrites and from the server's request log. The last tests check the error texts alone,
 * without a connection.
 */
#include "CalibreKit/CalibreError.h"
#include "CalibreKit/TransportError.h"
#include "CalibreKit/URLSessionTransport.h"
#include "FakeCalibreServer.h"
#include "LirabelUI/core/ReadingLocationStore.h"
#include "LirabelUI/library/ConnectionStore.h"
#include "TestSettings.h"
#include "tests/support/TestRegistry.h"
#include "tests/support/WorkerDrain.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <memory>

using CalibreKit::CalibreError;
using Kind = ConnectionStore::Status::Kind;

// What a calibre-server offers without an account: no position sync.
const ServerCapabilities anonymousCalibreServer{true, true, true, false};

namespace {

// Fails every http exchange as an unreachable server; https goes through.
class HttpsOnlyTransport : public CalibreKit::HTTPTransport
{
public:
    explicit HttpsOnlyTransport(std::shared_ptr<CalibreKit::HTTPTransport> inner) : m_inner(std::move(inner)) {}
    CalibreKit::HTTPResponse send(const CalibreKit::HTTPRequest &request, std::stop_token stop) override
    {
        // Decided for each request before the inner transport sees it, so the fake server logs
        // nothing for http. The error is a transport failure and not an HTTP answer, which is the
        // kind of failure that leads to an https attempt.
        if (request.url.scheme() == u"http")
            throw CalibreKit::TransportError(CalibreKit::TransportError::Code::cannotConnectToHost, "refused");
        return m_inner->send(request, stop);
    }

private:
    // Shared, so the wrapped server lives as long as a transport that still uses it.
    std::shared_ptr<CalibreKit::HTTPTransport> m_inner;
};

// A loopback HTTP peer that is neither calibre-server nor Calibre-Web: it
// answers 404 to everything.
class NotCalibreServer : public QTcpServer
{
public:
    NotCalibreServer()
    {
        // The slots run in the thread that created the peer. It can answer only while that
        // thread's event loop turns, which connectAndWait() sees to.
        QObject::connect(this, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so the loop takes them until
            // none is left.
            while (QTcpSocket *socket = nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    // The blank line marks the end of a request's headers; nothing is answered
                    // before it is seen.
                    if (!socket->readAll().contains("\r\n\r\n"))
                        return;
                    // The announced length of 5 covers "nope" and its line feed.
                    socket->write("HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\n"
                                  "Content-Length: 5\r\nConnection: close\r\n\r\nnope\n");
                    // Closes after the written bytes have gone out, so the peer still receives the
                    // whole answer.
                    socket->disconnectFromHost();
                });
                // Frees each socket when its connection ends instead of keeping it until the
                // server is destroyed.
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        // No port is given, so the system picks a free one and the test reads it back with
        // serverPort().
        listen(QHostAddress::LocalHost);
    }
};

// Returns whether an attempt finished within the timeout, not whether it succeeded; callers read
// the outcome from status(). The spy has to exist before connect(), since an invalid address makes
// the attempt finish inside that call.
bool connectAndWait(ConnectionStore &store, int timeout = 20000)
{
    QSignalSpy finished(&store, &ConnectionStore::connectFinished);
    store.connect();
    // The count is tested first because wait() looks for a further signal. If the attempt had
    // already finished, waiting would run into the timeout.
    return finished.count() > 0 || finished.wait(timeout);
}

quint16 closedPort()
{
    // Listening without a port lets the system choose an unused one, so the test does not depend
    // on a fixed number.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort(); // closed again when probe goes away
}

} // namespace

// Fixture for the connection tests. The settings and the store are local to each test, with the
// settings declared first: the store keeps a plain pointer to them and so has to be destroyed
// before them.
class ConnectionStoreTests : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestEnvironment> env;
    // The factory returns this same object each time, so the requests of the probe and of the
    // client end up in one log.
    std::shared_ptr<FakeCalibreServer> server;
    // Counts the calls to the factory. It shows whether an attempt went as far as making a
    // transport, and whether it made another one for a retry or for the client.
    int transportsMade = 0;

    // The function captures the fixture and reads server when it is called, so it must not be used
    // after the test object is gone.
    ConnectionStore::TransportFactory fakeFactory()
    {
        return [this]() -> std::shared_ptr<CalibreKit::HTTPTransport> {
            ++transportsMade;
            return server;
        };
    }

private slots:
    // The counter is a plain member that outlives a test, so it is set back here along with the
    // fresh server.
    void init()
    {
        env = std::make_unique<TestEnvironment>();
        server = std::make_shared<FakeCalibreServer>(3);
        transportsMade = 0;
    }
    void cleanup() { env.reset(); }

    void connectsToCalibreServerAndSortsLibraries()
    {
        // The names mix case and numbers to pin down the order: case is ignored and digits compare
        // as numbers, which puts "livres 2" before "Livres 10". A plain character comparison would
        // put 10 before 2 and capitals first.
        server->libraryMap = {{"z", "Zeta"}, {"l10", "Livres 10"}, {"l2", "livres 2"}, {"a", "alpha"}};
        server->defaultLibrary = "l2";
        auto settings = makeTestSettings(*env, "https://books.example.org");
        ConnectionStore store(settings.get(), fakeFactory());
        QSignalSpy clientChanged(&store, &ConnectionStore::clientChanged);
        QVERIFY(connectAndWait(store));
        QCOMPARE(store.status(), ConnectionStore::Status::connected());
        QCOMPARE(store.flavor(), CalibreKit::ServerFlavor::calibreServer);
        QCOMPARE(store.capabilities(), anonymousCalibreServer);
        QStringList names;
        for (const auto &choice : store.libraries())
            names << choice.name;
        QCOMPARE(names, (QStringList{"alpha", "livres 2", "Livres 10", "Zeta"}));
        QCOMPARE(settings->libraryID(), QStringLiteral("l2")); // none stored: the default
        QVERIFY(store.client());
        // The client must point at the same library that has just been stored in the settings.
        QCOMPARE(store.client()->server().defaultLibraryID, QStringLiteral("l2"));
        // Client and store share one authentication cache, so what was learned from the server
        // while probing serves later requests too.
        QCOMPARE(store.client()->authentication(), store.authentication());
        // The client is announced once, when it is complete, and not at each step of the attempt.
        QCOMPARE(clientChanged.count(), 1);
        QCOMPARE(transportsMade, 2); // probe and client each get their own

        const auto firstCache = store.authentication();
        QVERIFY(connectAndWait(store));
        QVERIFY(store.authentication() != firstCache); // a fresh cache per attempt
        QVERIFY(store.needsConnection()); // connected, it can still be asked to connect again
    }

    // In the second row "old" is not among the server's libraries a and b, so the choice falls
    // back to the server's default, a.
    void storedLibraryStaysUnlessServerLostIt_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("settled");
        QTest::newRow("still there") << "b" << "b";
        QTest::newRow("gone") << "old" << "a";
    }
    void storedLibraryStaysUnlessServerLostIt()
    {
        QFETCH(QString, stored);
        QFETCH(QString, settled);
        server->libraryMap = {{"a", "A"}, {"b", "B"}};
        server->defaultLibrary = "a";
        auto settings = makeTestSettings(*env, "https://books.example.org");
        // Stored before connecting, as a choice from an earlier session would be.
        settings->setLibraryID(stored);
        ConnectionStore store(settings.get(), fakeFactory());
        QVERIFY(connectAndWait(store));
        QCOMPARE(settings->libraryID(), settled);
    }

    void calibreWebConnectsWithoutCatalogue()
    {
        // The two answers together identify Calibre-Web: the calibre-server endpoint is missing
        // while the OPDS one responds.
        server->libraryInfoStatus = 404;
        server->opdsStatus = 200;
        auto settings = makeTestSettings(*env, "https://web.example.org");
        ConnectionStore store(settings.get(), fakeFactory());
        QVERIFY(connectAndWait(store));
        QCOMPARE(store.status(), ConnectionStore::Status::connected());
        QCOMPARE(store.flavor(), CalibreKit::ServerFlavor::calibreWeb);
        // Default capabilities have nothing switched on. The connection counts as a success all
        // the same, and a client exists.
        QCOMPARE(store.capabilities(), ServerCapabilities{});
        QVERIFY(store.libraries().isEmpty());
        QVERIFY(store.client());
    }

    void unknownServerFails()
    {
        // The OPDS status is left alone here, unlike in the test above, so neither kind of server
        // is recognised.
        server->libraryInfoStatus = 404;
        auto settings = makeTestSettings(*env, "https://other.example.org");
        ConnectionStore store(settings.get(), fakeFactory());
        QVERIFY(connectAndWait(store));
        QCOMPARE(store.status(), ConnectionStore::Status::failed("Ce serveur n'est ni calibre-server ni Calibre-Web"));
        QVERIFY(!store.client());
        // The server did answer, so there is no error to keep: the status says failed while
        // lastFailure() stays empty. An unreachable server fills it.
        QVERIFY(!store.lastFailure());
        QCOMPARE(store.flavor(), CalibreKit::ServerFlavor::unknown);
    }

    void invalidAddressKeepsTheEarlierClient()
    {
        auto settings = makeTestSettings(*env, "https://books.example.org");
        ConnectionStore store(settings.get(), fakeFactory());
        QVERIFY(connectAndWait(store));
        // Blanks alone are no address. With nothing to connect to, needsConnection() turns false,
        // although connect() may still be called and then reports the mistake.
        settings->setServerURLText("   ");
        QVERIFY(!store.needsConnection());
        QVERIFY(connectAndWait(store));
        QCOMPARE(store.status(), ConnectionStore::Status::failed("Adresse de serveur invalide"));
        // The attempt ends before anything is replaced, so the client and capabilities of the
        // earlier connection stay usable.
        QVERIFY(store.client());
        QCOMPARE(store.capabilities(), anonymousCalibreServer);
    }

    // The two rows differ in the account alone, so a difference in position sync can come from
    // nothing else.
    void positionSyncNeedsAnAccount_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("positionSync");
        QTest::newRow("anonymous") << QString() << QString() << false;
        QTest::newRow("account") << "lucien" << "secret" << true;
    }
    void positionSyncNeedsAnAccount()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(bool, positionSync);
        auto settings = makeTestSettings(*env, "https://sync.example.org", user, password);
        ConnectionStore store(settings.get(), fakeFactory());
        QVERIFY(connectAndWait(store));
        QCOMPARE(store.status(), ConnectionStore::Status::connected());
        QCOMPARE(store.capabilities().positionSync, positionSync);
        // The other abilities do not depend on an account and have to be there in both rows.
        QVERIFY(store.capabilities().catalog && store.capabilities().serverSideConversion);
        // The store bound to this connection agrees: nothing is queued for an anonymous push.
        ReadingLocationStore locations(*store.client(), store.capabilities(), settings->libraryID(),
                                       env->path("Positions"), std::chrono::hours(1));
        QCOMPARE(locations.canSync(), positionSync);
        // Saving is allowed in both cases. With an account the position waits as one pending
        // entry; without one it is not queued, since the server could not accept it.
        locations.save(ReadingLocation{"3", 0.1, QDateTime::currentDateTimeUtc()}, 1, "pdf");
        QCOMPARE(locations.pendingCount(), positionSync ? 1 : 0);
    }

    void missingPasswordFailsWithoutContactingServer()
    {
        // A user name without a password. The store can tell from the settings that the attempt
        // cannot work.
        auto settings = makeTestSettings(*env, "https://books.example.org", "marie");
        ConnectionStore store(settings.get(), fakeFactory());
        QVERIFY(connectAndWait(store));
        QCOMPARE(store.status().kind, Kind::failed);
        QVERIFY(store.status().message.startsWith(
            u"Aucun mot de passe enregistré pour «\u00a0marie\u00a0» sur ce serveur."_qs));
        QVERIFY(!store.client());
        // The factory was not even called, which proves that no request could have left.
        QCOMPARE(transportsMade, 0);
    }

    void refusedCredentialsAreNotRetriedOverHttps()
    {
        server->refuseCredentials = true;
        // The address is typed without a scheme. The message expected below shows that http is the
        // one tried first.
        auto settings = makeTestSettings(*env, "127.0.0.1:8080", "marie", "faux");
        ConnectionStore store(settings.get(), fakeFactory());
        QSignalSpy addressChanged(settings.get(), &AppSettings::serverURLTextChanged);
        QVERIFY(connectAndWait(store));
        QCOMPARE(store.status().kind, Kind::failed);
        QVERIFY2(store.status().message.startsWith(
                     "Identifiants refusés sur cette requête\u00a0:\nGET http://127.0.0.1:8080/ajax/library-info"),
            qPrintable(store.status().message));
        // The address in the settings is rewritten when https is tried, so no change means no such
        // attempt. A refused password must not be sent a second time to another address.
        QCOMPARE(addressChanged.count(), 0);
        // The one transport is the probe's; a retry or a client would have needed another.
        QCOMPARE(transportsMade, 1);
        // A refusal also ends the probing: the server is not asked for the endpoint that would
        // reveal Calibre-Web.
        for (const QString &path : server->paths())
            QCOMPARE(path, "/ajax/library-info");
    }

    // A server that answers "login required" to a connection that gave no
    // account asks for one; nothing was refused. A password refused, or a
    // server that lets anyone in, is not that.
    void aServerAskingForAnAccountIsToldSo_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("refuses");
        QTest::addColumn<bool>("asksForAnAccount");
        QTest::addColumn<QString>("message");
        // An empty user name makes the connection anonymous, so a refusal here is a request for an
        // account and not a wrong password.
        QTest::newRow("no account given") << "" << "" << true << true
                                          << "Ce serveur demande un compte. Saisis un nom d'utilisateur et un mot "
                                             "de passe dans les réglages du serveur.";
        // This attempt fails on the missing password before the server is asked, and still counts
        // as needing an account.
        QTest::newRow("a user without a password") << "lucie" << "" << true << true
                                                   << "Aucun mot de passe enregistré pour «\u00a0lucie\u00a0»";
        QTest::newRow("a password refused") << "marie" << "faux" << true << false
                                            << "Identifiants refusés sur cette requête\u00a0:";
        // This row connects, so its message is left null and is not compared.
        QTest::newRow("a server open to anyone") << "" << "" << false << false << QString();
    }
    void aServerAskingForAnAccountIsToldSo()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(bool, refuses);
        QFETCH(bool, asksForAnAccount);
        QFETCH(QString, message);
        server->refuseCredentials = refuses;
        auto settings = makeTestSettings(*env, "127.0.0.1:8080", user, password);
        ConnectionStore store(settings.get(), fakeFactory());
        QVERIFY(connectAndWait(store));
        // Checked in each row, including the one that connects, where the answer has to be false.
        QCOMPARE(store.asksForAnAccount(), asksForAnAccount);
        QCOMPARE(store.status().kind, refuses ? Kind::failed : Kind::connected);
        if (refuses)
            QVERIFY2(store.status().message.startsWith(message), qPrintable(store.status().message));
    }

    void forbiddenAccountIsNotRetriedOverHttps()
    {
        // The account is known but has no right to the library. The server has been reached, so
        // trying https would not help.
        server->libraryInfoStatus = 403;
        auto settings = makeTestSettings(*env, "127.0.0.1:8080", "marie", "bon");
        ConnectionStore store(settings.get(), fakeFactory());
        QSignalSpy addressChanged(settings.get(), &AppSettings::serverURLTextChanged);
        QVERIFY(connectAndWait(store));
        QCOMPARE(store.status().kind, Kind::failed);
        QVERIFY2(
            store.status().message.startsWith("Ce compte n'a pas le droit de faire cela sur le serveur\u00a0:\n"
                                              "GET http://127.0.0.1:8080/ajax/library-info"),
            qPrintable(store.status().message));
        QCOMPARE(addressChanged.count(), 0);
        // The exact list shows a single request: no second scheme and no probe for Calibre-Web.
        QCOMPARE(server->paths(), QStringList { "/ajax/library-info" });
    }

    void httpFailureIsRetriedOverHttpsAndKeptWhenItWorks()
    {
        auto settings = makeTestSettings(*env, "127.0.0.1:8080");
        // Each transport wraps the same fake server, so the http attempt fails and the https one
        // reaches it.
        ConnectionStore store(settings.get(), [this] {
            ++transportsMade;
            return std::make_shared<HttpsOnlyTransport>(server);
        });
        QVERIFY(connectAndWait(store));
        QCOMPARE(store.status(), ConnectionStore::Status::connected());
        // The address that worked replaces the typed one in the settings, so the next connection
        // starts with https.
        QCOMPARE(settings->serverURLText(), "https://127.0.0.1:8080");
        QCOMPARE(store.client()->server().baseURL.scheme(), "https");
    }

    void unreachableServerGetsTypedAddressBack()
    {
        // Nothing listens on this port any more, so both http and https are turned away.
        const QString typed = QStringLiteral("127.0.0.1:%1").arg(closedPort());
        auto settings = makeTestSettings(*env, typed);
        ConnectionStore store(settings.get(), [] { return std::make_shared<CalibreKit::URLSessionTransport>(5.0); });
        // Keeps each address the settings pass through, since their final value alone would not
        // show that https was tried.
        QStringList addresses;
        QObject::connect(settings.get(), &AppSettings::serverURLTextChanged, this,
                         [&] { addresses << settings->serverURLText(); });
        QVERIFY(connectAndWait(store));
        QCOMPARE(store.status().kind, Kind::failed);
        // Two changes in this order: the https guess is written for the second attempt, then the
        // typed text comes back when that fails as well.
        QCOMPARE(addresses, (QStringList{"https://" + typed, typed}));
        QCOMPARE(settings->serverURLText(), typed);
        QVERIFY(store.lastFailure());
        QVERIFY(!store.client());
        // A failed attempt leaves the store ready to be asked again, as the server may come back.
        QVERIFY(store.needsConnection());
    }

    void neitherCalibreServerNorCalibreWeb()
    {
        NotCalibreServer peer;
        QVERIFY(peer.isListening());
        const QString typed = QStringLiteral("http://127.0.0.1:%1").arg(peer.serverPort());
        auto settings = makeTestSettings(*env, typed);
        ConnectionStore store(settings.get(), [] { return std::make_shared<CalibreKit::URLSessionTransport>(5.0); });
        // The peer lives in this thread and the real transport talks to it over a socket, so it
        // answers while this call waits in the event loop.
        QVERIFY(connectAndWait(store));
        // The https guess fails too; the failure shown is the one of the typed address.
        QCOMPARE(store.status(), ConnectionStore::Status::failed("Ce serveur n'est ni calibre-server ni Calibre-Web"));
        QCOMPARE(settings->serverURLText(), typed);
        QVERIFY(!store.client());
        QCOMPARE(store.capabilities(), ServerCapabilities{});
    }

    void needsConnectionWhileConnecting()
    {
        // Set before connect(), so that the attempt stays under way while the checks in between
        // are made.
        server->hold("/ajax/library-info");
        auto settings = makeTestSettings(*env, "https://books.example.org");
        ConnectionStore store(settings.get(), fakeFactory());
        QVERIFY(store.needsConnection());
        QSignalSpy finished(&store, &ConnectionStore::connectFinished);
        store.connect();
        // The status changes inside connect(), before the server has answered.
        QCOMPARE(store.status(), ConnectionStore::Status::connecting());
        // While an attempt is running, another is not asked for; it becomes true again once this
        // one has finished.
        QVERIFY(!store.needsConnection());
        server->release();
        QVERIFY(finished.wait(5000));
        QVERIFY(store.needsConnection());
    }

    void newerConnectSupersedesTheOneUnderWay()
    {
        server->hold("/ajax/library-info");
        auto settings = makeTestSettings(*env, "https://books.example.org");
        ConnectionStore store(settings.get(), fakeFactory());
        QSignalSpy finished(&store, &ConnectionStore::connectFinished);
        store.connect();
        // Makes sure the first request is out before the address changes. Otherwise there might be
        // no late answer to ignore.
        QTRY_VERIFY(server->isHolding());
        settings->setServerURLText("");
        store.connect(); // fails at once: invalid address
        QCOMPARE(finished.count(), 1);
        server->release();
        QVERIFY(drainWorkers()); // the first connect's late answer has come back
        // The attempt that was overtaken does not announce an end of its own, so the count stays
        // at the one signal of the newer connect.
        QCOMPARE(finished.count(), 1);
        QCOMPARE(store.status(), ConnectionStore::Status::failed("Adresse de serveur invalide"));
        // The late answer was a good one, yet it must not bring a client for an address that has
        // been replaced.
        QVERIFY(!store.client());
    }

    void selectingALibraryRebuildsTheClientOnlyOnChange()
    {
        server->libraryMap = {{"a", "A"}, {"b", "B"}};
        server->defaultLibrary = "a";
        auto settings = makeTestSettings(*env, "https://books.example.org");
        ConnectionStore store(settings.get(), fakeFactory());
        QVERIFY(connectAndWait(store));
        // The spies are made after the connection, so its own signals are not counted.
        QSignalSpy clientChanged(&store, &ConnectionStore::clientChanged);
        QSignalSpy statusChanged(&store, &ConnectionStore::statusChanged);
        // Connecting has already settled on "a", the server's default, so choosing it again must
        // not rebuild the client.
        store.selectLibrary("a");
        QCOMPARE(clientChanged.count(), 0);
        store.selectLibrary("b");
        QCOMPARE(clientChanged.count(), 1);
        QCOMPARE(settings->libraryID(), QStringLiteral("b"));
        QCOMPARE(store.client()->server().defaultLibraryID, QStringLiteral("b"));
        // The new client keeps the authentication cache of the connection, whereas a new connect()
        // starts a fresh one.
        QCOMPARE(store.client()->authentication(), store.authentication());
        // Changing library is not a new connection, so the status must not flicker.
        QCOMPARE(statusChanged.count(), 0);
    }

    void errorTexts_data()
    {
        // An exception pointer can carry errors of different types in one column, as
        // errorMessage() accepts them.
        QTest::addColumn<std::exception_ptr>("error");
        QTest::addColumn<QString>("text");
        QTest::newRow("transport") << std::make_exception_ptr(CalibreError::transport("délai"))
                                   << "Serveur injoignable\u00a0: délai";
        // A bare path with no request in front does not tell which resource is missing, so the
        // general text applies.
        QTest::newRow("not found") << std::make_exception_ptr(CalibreError::notFound("/ajax/x"))
                                   << "Serveur joignable, mais l'API attendue est absente à cette adresse.\n/ajax/x";
        // A file of one book missing is told apart from a missing API, and named.
        QTest::newRow("missing format") << std::make_exception_ptr(
            CalibreError::notFound("GET http://nas.lan:8080/calibre/get/epub/4/Principale"))
                                        << "Le serveur n'a pas le fichier EPUB de ce livre\u00a0: il a peut-être "
                                           "été retiré de la bibliothèque "
                                           "Calibre.\nGET http://nas.lan:8080/calibre/get/epub/4/Principale";
        // The path has the same shape as that of a book's file, with "cover" where the format
        // would stand. It has to be told apart, or the text would speak of a COVER file.
        QTest::newRow("missing cover") << std::make_exception_ptr(
            CalibreError::notFound("GET http://nas.lan:8080/get/cover/4/Principale"))
                                       << "Le serveur n'a pas de couverture pour ce livre.\nGET "
                                          "http://nas.lan:8080/get/cover/4/Principale";
        QTest::newRow("book gone") << std::make_exception_ptr(
            CalibreError::notFound("GET http://nas.lan:8080/ajax/book/4/Principale"))
                                   << "Ce livre n'est plus dans la bibliothèque du serveur.\nGET "
                                      "http://nas.lan:8080/ajax/book/4/Principale";
        QTest::newRow("missing API")
            << std::make_exception_ptr(CalibreError::notFound("GET http://nas.lan:8080/ajax/library-info"))
            << "Serveur joignable, mais l'API attendue est absente à cette adresse.\nGET "
               "http://nas.lan:8080/ajax/library-info";
        QTest::newRow("http") << std::make_exception_ptr(CalibreError::http(503, "occupé")) << "HTTP 503\u00a0: occupé";
        QTest::newRow("aborted") << std::make_exception_ptr(CalibreError::conversionAborted())
                                 << "Conversion interrompue";
        // An exception from outside the Calibre types is shown with its own what() text.
        QTest::newRow("other") << std::make_exception_ptr(std::runtime_error("boom")) << "boom";
    }
    void errorTexts()
    {
        QFETCH(std::exception_ptr, error);
        QFETCH(QString, text);
        QCOMPARE(ConnectionStore::errorMessage(error), text);
    }

    void unauthorizedText()
    {
        const QString text = ConnectionStore::errorMessage(std::make_exception_ptr(CalibreError::unauthorized("GET /ajax/search")));
        // The text goes on with advice about the account, so the test compares its beginning, up
        // to the first word of that advice.
        QVERIFY(text.startsWith("Identifiants refusés sur cette requête\u00a0:\nGET /ajax/search\n\nVérifie"));
        const QString network = ConnectionStore::errorMessage(std::make_exception_ptr(
            CalibreKit::TransportError(CalibreKit::TransportError::Code::timedOut)));
        // A transport error passed on its own gives its own description. The "Serveur injoignable"
        // lead belongs to the one wrapped in a CalibreError.
        QCOMPARE(network, CalibreKit::TransportError(CalibreKit::TransportError::Code::timedOut).localizedDescription());
    }

    // A refusal names whom the server refused, in the server's words, and is
    // never sent to check a password: a visitor without an account, a
    // read-only account, or an account the server gives no reason for.
    void forbiddenIsNotARefusedPassword_data()
    {
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("lead");
        QTest::addColumn<bool>("passwordAccepted");
        // The server's wording shows that no account was used, so the text must not claim that a
        // password was accepted.
        QTest::newRow("visitor") << "Anonymous users are not allowed to make changes"
                                 << "Le serveur ne laisse rien modifier sans compte\u00a0:\n"
                                 << false;
        QTest::newRow("read-only account") << "The user lecteur does not have permission to make changes"
                                           << "Ce compte est en lecture seule sur le serveur\u00a0:\n"
                                           << true;
        // A reason that is not recognised gets the general lead, and the server's words are still
        // quoted further down.
        QTest::newRow("another reason") << "Not today"
                                        << "Ce compte n'a pas le droit de faire cela sur le serveur\u00a0:\n"
                                        << true;
        QTest::newRow("without reason") << ""
                                        << "Ce compte n'a pas le droit de faire cela sur le serveur\u00a0:\n"
                                        << true;
    }
    void forbiddenIsNotARefusedPassword()
    {
        QFETCH(QString, reason);
        QFETCH(QString, lead);
        QFETCH(bool, passwordAccepted);
        const QString request = QStringLiteral("POST http://127.0.0.1:8080/conversion/start/3");
        const QString text = ConnectionStore::errorMessage(
            std::make_exception_ptr(CalibreError::forbidden(request, reason)));
        // The request follows the lead directly, so the user sees what was refused before the
        // explanation.
        QVERIFY2(text.startsWith(lead + request), qPrintable(text));
        QCOMPARE(text.contains(QStringLiteral("Le mot de passe est accepté")), passwordAccepted);
        QVERIFY(!text.contains(QStringLiteral("Identifiants refusés")));
        QVERIFY(!text.contains(QStringLiteral("Vérifie le nom d'utilisateur")));
        // The server's words appear between quotation marks when there are some. With an empty
        // reason the search is for an empty pair of marks, which must not appear.
        QCOMPARE(text.contains(QStringLiteral("Le serveur répond\u00a0: «\u00a0") + reason + QStringLiteral("\u00a0»")),
            !reason.isEmpty());
    }
};
LIRABEL_TEST(ConnectionStoreTests);

#include "tst_ConnectionStore.moc"
