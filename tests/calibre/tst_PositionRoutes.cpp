#include "CalibreKit/CalibreClient.h"
#include "FakeTransport.h"
#include "LirabelUI/core/FileWriteQueue.h"
#include "LirabelUI/core/PendingPositionSender.h"
#include "LirabelUI/core/ReadingLocationStore.h"
#include "LirabelUI/core/UnsentPositions.h"
#include "SyncingCapabilities.h"
#include "tests/support/TestRegistry.h"
#include "tests/support/WorkerDrain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSemaphore>
#include <QSet>
#include <QThread>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>


using namespace CalibreKit;

namespace {
const QDateTime monday(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);

bool isPullRoute(const HTTPRequest &request)
{
    return request.url.path().contains(QLatin1String("book-get-last-read-position"));
}

// A server whose default library is "lib" and which holds, for every book,
// one older place of another computer.
std::shared_ptr<FakeTransport> serverWithOlderPlaces()
{
    auto transport = std::make_shared<FakeTransport>();
    transport->setHandler([](const HTTPRequest &request, std::stop_token) {
        if (!isPullRoute(request))
            return HTTPResponse { 200, {}, {} };
        const ReadingLocation older { QStringLiteral("2"), 0.1, monday.addDays(-1) };
        const QJsonObject record { { "device", "ordinateur B" }, { "cfi", ServerPlace::locationText(older) },
            { "pos_frac", 0.1 }, { "epoch", double(monday.addDays(-1).toSecsSinceEpoch()) } };
        const QString which = request.url.path().section('/', -1);
        return HTTPResponse { 200, {},
            QJsonDocument(QJsonObject { { which, QJsonArray { record } } }).toJson() };
    });
    return transport;
}

CalibreClient routeClientOver(std::shared_ptr<FakeTransport> transport)
{
    return CalibreClient(CalibreServer { QUrl("http://127.0.0.1:9"),
                             CalibreServer::Credentials { "marie", "s" }, QString("lib") },
        transport);
}

QStringList paths(const FakeTransport &transport)
{
    QStringList result;
    for (const HTTPRequest &request : transport.requests())
        result << request.url.path();
    return result;
}
} // namespace

// Each place goes to its own server and library, once it is owed, and the
// pushes of one book reach the server in the order they were made.
class PositionRoutesTests : public QObject
{
    Q_OBJECT

    QTemporaryDir folder;

    // Opens book 1 in store: what the server said, once it answered.
    static bool open(ReadingLocationStore &store)
    {
        bool answered = false;
        store.resolve(1, "pdf", [&](const ReadingLocationStore::ServerAnswer &) { answered = true; });
        return QTest::qWaitFor([&] { return answered; }, 10000);
    }

private slots:
    void cleanup()
    {
        QVERIFY(drainWorkers());
        QVERIFY(FileWriteQueue::shared().drain());
    }

    // The server's default library is "lib": a store of another library
    // never asks it nor sends it anything.
    void everyExchangeGoesToTheStoresLibrary_data()
    {
        QTest::addColumn<std::optional<QString>>("library");
        QTest::addColumn<QString>("expected");
        QTest::newRow("a library chosen") << std::optional<QString>("Seconde") << "Seconde";
        QTest::newRow("the server's default") << std::optional<QString>() << "lib";
    }

    void everyExchangeGoesToTheStoresLibrary()
    {
        QFETCH(std::optional<QString>, library);
        QFETCH(QString, expected);
        QTemporaryDir home;
        auto transport = serverWithOlderPlaces();
        const CalibreClient client = routeClientOver(transport);
        const LibrarySource source = LibrarySource::of(client, library);
        auto unsent = UnsentPositions::inFolder(home.path());
        {
            // Read while the server was away: owed to this library.
            ReadingLocationStore offline(ServerCapabilities {}, std::nullopt, home.path());
            offline.standInFor(source);
            offline.setUnsent(unsent);
            offline.save(ReadingLocation { "5", 0.5, monday }, 1, "pdf");
        }
        ReadingLocationStore store(client, syncing(), library, home.path(), std::chrono::hours(1));
        store.setUnsent(unsent);
        QSignalSpy finished(&store, &ReadingLocationStore::flushFinished);
        store.sendUnsent();
        QVERIFY(finished.wait(10000));
        QVERIFY(open(store));
        store.save(ReadingLocation { "6", 0.6, monday }, 1, "pdf");
        store.flushNow();
        QVERIFY(finished.wait(10000));
        QVERIFY(drainWorkers());
        const QStringList sent = paths(*transport);
        QCOMPARE(sent.size(), 4);
        for (const QString &path : sent) {
            const QString library = path.section('/', 2, 2);
            QVERIFY2(library == expected, qPrintable(path));
        }
    }

    // A place saved while the server was away is owed, listed only: a book
    // opened once the server is back sends it, the server holding an older one.
    void anOwedPlaceIsSentWhenItsBookOpens()
    {
        QTemporaryDir home;
        auto transport = serverWithOlderPlaces();
        const CalibreClient client = routeClientOver(transport);
        auto unsent = UnsentPositions::inFolder(home.path());
        {
            ReadingLocationStore offline(ServerCapabilities {}, std::nullopt, home.path());
            offline.standInFor(LibrarySource::of(client, std::nullopt));
            offline.setUnsent(unsent);
            offline.save(ReadingLocation { "5", 0.5, monday }, 1, "pdf");
        }
        ReadingLocationStore store(
            client, syncing(), std::nullopt, home.path(), std::chrono::milliseconds(1));
        store.setUnsent(unsent);
        QSignalSpy finished(&store, &ReadingLocationStore::flushFinished);
        QVERIFY(open(store));
        QVERIFY(finished.wait(10000));
        QStringList pushed;
        for (const HTTPRequest &request : transport->requests()) {
            if (!isPullRoute(request))
                pushed << QJsonDocument::fromJson(*request.body).object().value("pos").toString();
        }
        QCOMPARE(pushed, QStringList { "5" });
        QVERIFY(unsent->keys(LibrarySource::of(client, std::nullopt)).isEmpty());
    }

    // A save landing while the server's answer to a push of the same book
    // is on its way is still owed afterwards: it is not the place sent.
    void aSaveWhileAPushIsAnsweredStaysOwed()
    {
        QTemporaryDir home;
        auto transport = std::make_shared<FakeTransport>();
        QSemaphore sending, release;
        transport->setHandler([&](const HTTPRequest &, std::stop_token) {
            sending.release();
            release.acquire();
            return HTTPResponse { 200, {}, {} };
        });
        const CalibreClient client = routeClientOver(transport);
        auto unsent = UnsentPositions::inFolder(home.path());
        ReadingLocationStore store(client, syncing(), std::nullopt, home.path(), std::chrono::hours(1));
        store.setUnsent(unsent);
        const LibrarySource source = LibrarySource::of(client, std::nullopt);
        QSignalSpy finished(&store, &ReadingLocationStore::flushFinished);
        store.save(ReadingLocation { "5", 0.5, monday }, 1, "pdf");
        store.flushNow();
        QVERIFY(sending.tryAcquire(1, 10000));
        store.save(ReadingLocation { "6", 0.6, monday }, 1, "pdf");
        release.release();
        QVERIFY(finished.wait(10000));
        QCOMPARE(unsent->keys(source), (QList<UnsentPositions::Key> { UnsentPositions::Key { 1, "PDF" } }));
        // Its own push settles it.
        release.release(10);
        store.flushNow();
        QVERIFY(finished.wait(10000));
        QVERIFY(unsent->keys(source).isEmpty());
    }

    // Stores come and go (a new connection replaces one), yet the pushes of
    // one book reach the server one at a time, in the order they were made:
    // the later ones are all handed over while the first is still being
    // answered, and none of them starts meanwhile on a worker of its own.
    void pushesOfOneBookReachTheServerInOrder()
    {
        auto transport = std::make_shared<FakeTransport>();
        QSemaphore sending, release;
        QMutex arrivedLock;
        QStringList arrived;
        QSet<QThread *> workers;
        transport->setHandler([&](const HTTPRequest &request, std::stop_token) {
            const QString page = QJsonDocument::fromJson(*request.body).object().value("pos").toString();
            {
                const QMutexLocker locker(&arrivedLock);
                workers.insert(QThread::currentThread());
                arrived << page;
            }
            if (page == QLatin1String("1")) {
                sending.release();
                release.acquire();
            }
            return HTTPResponse { 200, {}, {} };
        });
        const CalibreClient client = routeClientOver(transport);
        PendingPositionSender sender;
        const auto push = [&](int page) {
            const PendingPositionSender::Entries entries { { ReadingLocationStore::Key { 1, "PDF" },
                ReadingLocation { QString::number(page), 0.1, monday.addSecs(page) } } };
            sender.send(client, std::nullopt, QStringLiteral("ordinateur A"), entries);
        };
        push(1);
        QVERIFY(sending.tryAcquire(1, 10000));
        for (int page = 2; page <= 12; ++page)
            push(page);
        release.release();
        QVERIFY(sender.finish(std::chrono::seconds(20)));
        QCOMPARE(arrived, (QStringList { "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12" }));
        QCOMPARE(workers.size(), 1);
    }
};

LIRABEL_TEST(PositionRoutesTests);
#include "tst_PositionRoutes.moc"
