#include "CalibreKit/CalibreClient.h"
#include "FakeTransport.h"
#include "LirabelUI/core/FileWriteQueue.h"
#include "LirabelUI/core/ReadingLocationStore.h"
#include "LirabelUI/core/StoreNotices.h"
#include "LirabelUI/core/UnsentPositions.h"
#include "SyncingCapabilities.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestRegistry.h"
#include "tests/support/WorkerDrain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace CalibreKit;

namespace {

CalibreClient clientOver(std::shared_ptr<FakeTransport> transport)
{
    return CalibreClient(CalibreServer { QUrl("http://127.0.0.1:9"),
                             CalibreServer::Credentials { "marie", "s" }, QString("lib") },
        transport);
}

QDateTime hoursAgo(int hours)
{
    return QDateTime::currentDateTimeUtc().addSecs(-3600 * hours);
}

bool isPull(const HTTPRequest &request)
{
    return request.url.path().contains("book-get-last-read-position");
}

// A calibre-server that holds, for every book and format, what `held` says:
// one position taken at `heldAt`, or none when held is empty. Pushes answer
// `pushStatus`, reads `pullStatus`. The answers live as long as the
// transport, which a push made as a store goes may outlive the test with.
struct ScriptedServer {
    struct Answers {
        QString held;
        QDateTime heldAt;
        int pullStatus = 200;
        int pushStatus = 200;
    };
    std::shared_ptr<Answers> answers = std::make_shared<Answers>();
    std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();

    ScriptedServer()
    {
        transport->setHandler([answers = answers](const HTTPRequest &request, std::stop_token) {
            if (!isPull(request))
                return HTTPResponse { answers->pushStatus, {}, {} };
            QJsonArray positions;
            if (!answers->held.isEmpty())
                positions.append(QJsonObject { { "device", "autre" }, { "cfi", answers->held },
                    { "epoch", double(answers->heldAt.toMSecsSinceEpoch()) / 1000.0 }, { "pos_frac", 0.9 } });
            const QString which = request.url.path().section('/', -1).replace('-', ':');
            return HTTPResponse { answers->pullStatus, {},
                QJsonDocument(QJsonObject { { which, positions } }).toJson(QJsonDocument::Compact) };
        });
    }

    QStringList pushedLocators() const
    {
        QStringList locators;
        for (const HTTPRequest &request : transport->requests()) {
            if (!isPull(request) && request.body)
                locators << QJsonDocument::fromJson(*request.body).object().value("pos").toString();
        }
        return locators;
    }
};

// The library of clientOver's server.
LibrarySource scriptedLibrary()
{
    return LibrarySource { "http://127.0.0.1:9", "lib" };
}

// The slots the positions folder's unsent list names for that library, as "<book>-<FORMAT>".
QStringList listedIn(const QString &folder, const LibrarySource &source = scriptedLibrary())
{
    if (!FileWriteQueue::shared().drain())
        return { QStringLiteral("(the list was not written)") };
    QStringList listed;
    for (const UnsentPositions::Key &key : UnsentPositions::inFolder(folder)->keys(source))
        listed << QString::number(key.bookID) + '-' + key.format;
    return listed;
}

ReadingLocation at(const QString &locator, const QDateTime &when = QDateTime::currentDateTimeUtc())
{
    return ReadingLocation { locator, 0.5, when };
}

} // namespace

// Positions the server did not get when they were saved (no connection then,
// or a push that failed, at quit too) reach it once a store bound to it is
// back, unless it holds a newer place of its own.
class PositionCatchUpTests : public QObject
{
    Q_OBJECT

    QTemporaryDir folder;

    // The store of a start while the scripted server cannot be reached.
    std::unique_ptr<ReadingLocationStore> deviceOnly()
    {
        auto store = std::make_unique<ReadingLocationStore>(
            ServerCapabilities {}, std::nullopt, folder.path(), std::chrono::hours(1));
        store->standInFor(scriptedLibrary());
        store->setUnsent(UnsentPositions::inFolder(folder.path()));
        return store;
    }

    std::unique_ptr<ReadingLocationStore> bound(const ScriptedServer &server)
    {
        auto store = std::make_unique<ReadingLocationStore>(
            clientOver(server.transport), syncing(), std::nullopt, folder.path(), std::chrono::hours(1));
        store->setUnsent(UnsentPositions::inFolder(folder.path()));
        return store;
    }

    // A store bound to the server, made as a connection or a start makes it,
    // once what it then sends is answered and settled.
    bool reconnect(ScriptedServer &server)
    {
        auto store = bound(server);
        QSignalSpy queued(store.get(), &ReadingLocationStore::pendingChanged);
        QSignalSpy finished(store.get(), &ReadingLocationStore::flushFinished);
        store->sendUnsent();
        if (!drainWorkers())
            return false;
        return queued.isEmpty() || finished.count() > 0 || finished.wait(10000);
    }

private slots:
    void init() { QVERIFY(folder.isValid()); }
    void cleanup()
    {
        QVERIFY(drainWorkers());
        QDir(folder.path()).removeRecursively();
        QDir().mkpath(folder.path());
    }

    void theServerGetsWhatWasSavedWhileAway_data()
    {
        QTest::addColumn<QString>("serverHeld");
        QTest::addColumn<int>("serverHeldHoursAgo");
        QTest::addColumn<bool>("pushed");
        QTest::addColumn<QString>("locatorAfter");
        QTest::newRow("nothing on the server") << QString() << 0 << true << "12";
        QTest::newRow("an older place on the server") << "3" << 2 << true << "12";
        // Read later elsewhere: it is taken, and this computer's is not sent.
        QTest::newRow("a place stored since on the server") << "40" << 0 << false << "40";
        QTest::newRow("the same place on the server") << "12" << 0 << false << "12";
    }

    void theServerGetsWhatWasSavedWhileAway()
    {
        QFETCH(QString, serverHeld);
        QFETCH(int, serverHeldHoursAgo);
        QFETCH(bool, pushed);
        QFETCH(QString, locatorAfter);
        deviceOnly()->save(at("12", hoursAgo(1)), 5, "pdf");

        ScriptedServer server;
        server.answers->held = serverHeld;
        server.answers->heldAt = hoursAgo(serverHeldHoursAgo);
        QVERIFY(reconnect(server));

        QCOMPARE(server.pushedLocators(), pushed ? QStringList { "12" } : QStringList());
        QCOMPARE(deviceOnly()->location(5, "PDF")->locator, locatorAfter);
        // Settled: the next connection asks nothing more.
        QVERIFY(listedIn(folder.path()).isEmpty());
    }

    void aPushThatFailedAtQuitIsSentAfterTheNextStart()
    {
        ScriptedServer down;
        down.answers->pushStatus = 503;
        {
            auto store = bound(down);
            store->save(at("7"), 5, "pdf");
            // Quitting: the push owed is tried once more as the store goes, and fails too.
        }
        QTRY_COMPARE_WITH_TIMEOUT(down.pushedLocators(), QStringList { "7" }, 10000);

        ScriptedServer back;
        QVERIFY(reconnect(back));
        QCOMPARE(back.pushedLocators(), QStringList { "7" });
        QVERIFY(listedIn(folder.path()).isEmpty());
    }

    void aFailedAnswerKeepsThePositionForTheNextConnection_data()
    {
        QTest::addColumn<int>("pullStatus");
        QTest::addColumn<int>("pushStatus");
        QTest::newRow("the server's place cannot be read") << 500 << 200;
        QTest::newRow("the push fails") << 200 << 500;
    }

    void aFailedAnswerKeepsThePositionForTheNextConnection()
    {
        QFETCH(int, pullStatus);
        QFETCH(int, pushStatus);
        deviceOnly()->save(at("12"), 5, "pdf");
        ScriptedServer failing;
        failing.answers->pullStatus = pullStatus;
        failing.answers->pushStatus = pushStatus;
        QVERIFY(reconnect(failing));
        QCOMPARE(listedIn(folder.path()), QStringList { "5-PDF" });

        ScriptedServer back;
        QVERIFY(reconnect(back));
        QCOMPARE(back.pushedLocators(), QStringList { "12" });
    }

    void onlyServerBooksOfAStoreThatOwesAServerAreListed()
    {
        // Driving mode's store owes no server anything; on-device books are on none.
        ReadingLocationStore driving(ServerCapabilities {}, std::nullopt, folder.path());
        driving.setUnsent(UnsentPositions::inFolder(folder.path()));
        driving.save(at("1"), 5, "book");
        deviceOnly()->save(at("2"), -3, "pdf");
        QVERIFY(listedIn(folder.path()).isEmpty());
        deviceOnly()->save(at("3"), 5, "pdf");
        QCOMPARE(listedIn(folder.path()), QStringList { "5-PDF" });
    }

    // calibre-server gives no position back without an account: a store on
    // such a server owes it nothing, and nothing of it waits for another.
    void aStoreThatCannotSyncListsNothing()
    {
        ScriptedServer anonymous;
        const CalibreClient client(
            CalibreServer { QUrl("http://127.0.0.1:9"), std::nullopt, QString("lib") }, anonymous.transport);
        ReadingLocationStore store(client, syncing(), std::nullopt, folder.path(), std::chrono::hours(1));
        store.setUnsent(UnsentPositions::inFolder(folder.path()));
        QVERIFY(store.save(at("4"), 42, "epub"));
        QCOMPARE(UnsentPositions::inFolder(folder.path())->count(), 0);
    }

    // A slot is only ever sent to the library it was saved for, even when
    // another library numbers one of its books the same.
    void aListedPositionGoesToItsOwnLibraryOnly()
    {
        deviceOnly()->save(at("42"), 7, "epub");
        ScriptedServer other;
        auto store = std::make_unique<ReadingLocationStore>(
            CalibreClient(CalibreServer { QUrl("http://127.0.0.1:10"),
                              CalibreServer::Credentials { "marie", "s" }, QString("libB") },
                other.transport),
            syncing(), std::nullopt, folder.path(), std::chrono::hours(1));
        store->setUnsent(UnsentPositions::inFolder(folder.path()));
        store->sendUnsent();
        QVERIFY(drainWorkers());
        QVERIFY(other.transport->requests().isEmpty());
        QVERIFY(!store->location(7, "EPUB"));
        QCOMPARE(listedIn(folder.path()), QStringList { "7-EPUB" });
    }

    // A book gone from the server (404) or closed to the account (403)
    // leaves the list: it is not asked for at every start.
    void aSlotTheServerRefusesForGoodLeavesTheList_data()
    {
        QTest::addColumn<int>("pullStatus");
        QTest::addColumn<int>("pushStatus");
        QTest::newRow("the book is gone") << 404 << 200;
        QTest::newRow("the account may not read it") << 403 << 200;
        QTest::newRow("the push finds no book") << 200 << 404;
    }

    void aSlotTheServerRefusesForGoodLeavesTheList()
    {
        QFETCH(int, pullStatus);
        QFETCH(int, pushStatus);
        deviceOnly()->save(at("12"), 5, "pdf");
        ScriptedServer refusing;
        refusing.answers->pullStatus = pullStatus;
        refusing.answers->pushStatus = pushStatus;
        QVERIFY(reconnect(refusing));
        QVERIFY(listedIn(folder.path()).isEmpty());
        QCOMPARE(deviceOnly()->location(5, "PDF")->locator, QStringLiteral("12"));
    }

    void theListKeepsItsNewestSlotsOnly()
    {
        auto store = deviceOnly();
        for (int book = 1; book <= UnsentPositions::maximumCount + 2; ++book)
            QVERIFY(store->save(at("1"), book, "pdf"));
        const QStringList listed = listedIn(folder.path());
        QCOMPARE(listed.size(), UnsentPositions::maximumCount);
        QCOMPARE(listed.first(), QStringLiteral("3-PDF"));
        QCOMPARE(listed.last(), QString::number(UnsentPositions::maximumCount + 2) + "-PDF");
    }

    // Lists written before slots named their library cannot say which
    // library's book 5 they meant: sent nowhere until the library configured
    // then takes them, with the files of that time, and then sent there.
    void aListFromBeforeLibrariesGoesToTheConfiguredLibrary()
    {
        writeTestFile(QDir(folder.path()).filePath("unsent.json"), "[{\"bookID\":5,\"format\":\"PDF\"}]");
        writeTestFile(QDir(folder.path()).filePath("5-PDF.json"),
            ReadingLocation { "21", 0.3, hoursAgo(3) }.toJsonBytes());

        ScriptedServer server;
        QVERIFY(reconnect(server));
        QVERIFY(server.transport->requests().isEmpty());

        auto list = UnsentPositions::inFolder(folder.path());
        ReadingLocationStore store(
            clientOver(server.transport), syncing(), std::nullopt, folder.path(), std::chrono::hours(1));
        store.setUnsent(list);
        store.adoptOlderFiles();
        list->adoptOrphans(*store.source());
        QCOMPARE(store.location(5, "PDF")->locator, QStringLiteral("21"));
        QSignalSpy finished(&store, &ReadingLocationStore::flushFinished);
        store.sendUnsent();
        QVERIFY(finished.wait(10000));
        QCOMPARE(server.pushedLocators(), QStringList { "21" });
    }

    void aSavedPushSettlesItsSlot()
    {
        ScriptedServer server;
        auto store = bound(server);
        store->save(at("8"), 5, "pdf");
        QCOMPARE(listedIn(folder.path()).size(), 1);
        QSignalSpy finished(store.get(), &ReadingLocationStore::flushFinished);
        store->flushNow();
        QVERIFY(finished.wait(10000));
        QVERIFY(listedIn(folder.path()).isEmpty());
    }

    // The list grown past what the disk takes: the user is told, and the
    // list already on disk stays whole.
    void aListTheDiskRefusesIsToldAndTheOldOneStays()
    {
        auto store = deviceOnly();
        QStringList before;
        for (int book = 1; book <= 20; ++book) {
            QVERIFY(store->save(at("9"), book, "pdf"));
            before << QString::number(book) + "-PDF";
        }
        const QString list = QDir(folder.path()).filePath("unsent.json");
        QVERIFY(FileWriteQueue::shared().drain());
        QVERIFY(QFileInfo(list).size() > 512);
        StoreNotices notices;
        {
            const FileSizeLimit limit(512);
            QVERIFY(limit.isSet());
            QVERIFY(store->save(at("9"), 21, "pdf"));
            QVERIFY(FileWriteQueue::shared().drain());
        }
        const QStringList told = notices.take();
        QVERIFY2(told.size() == 1 && told.first().contains("unsent.json"), qPrintable(told.join('\n')));
        QCOMPARE(listedIn(folder.path()), before);
    }

    void aDamagedListIsKeptAside()
    {
        QFile file(QDir(folder.path()).filePath("unsent.json"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[{\"bookID\": 5, \"form");
        file.close();
        auto store = deviceOnly();
        QVERIFY(store->save(at("9"), 6, "pdf"));
        QCOMPARE(listedIn(folder.path()), QStringList { "6-PDF" });
        QCOMPARE(QDir(folder.path()).entryList({ "unsent.json.corrupt-*" }).size(), 1);
    }
};

LIRABEL_TEST(PositionCatchUpTests);
#include "tst_PositionCatchUp.moc"
