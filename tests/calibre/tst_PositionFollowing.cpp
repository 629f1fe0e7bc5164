#include "CalibreKit/CalibreClient.h"
#include "CalibreKit/URLSessionTransport.h"
#include "LirabelUI/core/FileWriteQueue.h"
#include "LirabelUI/core/ReadingLocationStore.h"
#include "LirabelUI/core/ServerTimeTransport.h"
#include "LirabelUI/core/UnsentPositions.h"
#include "RealServers.h"
#include "SyncingCapabilities.h"
#include "tests/support/ServerClockWait.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestRegistry.h"
#include "tests/support/WorkerDrain.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace CalibreKit;

namespace {

// A format of this run only: suites sharing the servers never see each other's places.
QString freshFormat()
{
    return QStringLiteral("SUIVI%1").arg(QRandomGenerator::global()->generate(), 8, 16, QChar('0'));
}

ReadingLocation readAt(const QString &locator, const QDateTime &when = QDateTime::currentDateTimeUtc())
{
    return ReadingLocation { locator, 0.5, when };
}
} // namespace

// Two computers (two profiles, each its own positions folder) on one
// calibre-server account follow each other's place, and two servers that
// number their books alike never get each other's positions.
class PositionFollowingTests : public QObject
{
    Q_OBJECT

    std::optional<RealServers> servers;

    // A profile's store bound to the server of client, as a connection makes
    // it, under the profile's name on the server.
    static std::unique_ptr<ReadingLocationStore> profile(
        const CalibreClient &client, const QString &folder, const ThisComputer &computer = named("profil A"))
    {
        const QString library = client.libraryInfo().defaultLibrary;
        auto store = std::make_unique<ReadingLocationStore>(
            client, syncing(), library, folder, std::chrono::hours(1));
        store->setComputer(computer);
        store->setUnsent(UnsentPositions::inFolder(folder));
        return store;
    }

    static ThisComputer named(const QString &name)
    {
        ThisComputer computer = ThisComputer::host();
        computer.deviceName = name;
        return computer;
    }

    // A computer whose wall clock is off by skewHours, with its time line
    // to the server, and its client that feeds it.
    struct Skewed {
        ThisComputer computer;
        CalibreClient client;
    };
    Skewed skewed(const QString &name, int skewHours) const
    {
        ThisComputer computer = named(name);
        computer.clocks.wall
            = [skewHours] { return QDateTime::currentDateTimeUtc().addSecs(3600 * skewHours); };
        computer.timeLine = std::make_shared<ServerTimeLine>(QString(), computer.clocks);
        auto transport = std::make_shared<ServerTimeTransport>(
            std::make_shared<CalibreKit::URLSessionTransport>(30.0), computer.timeLine);
        return { computer, servers->client("digest", transport) };
    }

    static bool push(ReadingLocationStore &store)
    {
        QSignalSpy finished(&store, &ReadingLocationStore::flushFinished);
        store.flushNow();
        return finished.count() > 0 || finished.wait(20000);
    }

    // What opening the book asks: the place to move to, when there is one.
    static std::optional<QString> placeAtOpening(
        ReadingLocationStore &store, qint64 book, const QString &format)
    {
        std::optional<ReadingLocation> moved;
        bool answered = false;
        store.resolve(book, format, [&](const ReadingLocationStore::ServerAnswer &answer) {
            if (answer.verdict == PlaceConflict::Verdict::adoptServer)
                moved = answer.server->location;
            answered = true;
        });
        if (!QTest::qWaitFor([&] { return answered; }, 20000))
            return QStringLiteral("(no answer)");
        return moved ? std::optional(moved->locator) : std::nullopt;
    }

    // The locator of the server's latest place of book 2 in format.
    static std::optional<QString> placeOn(const CalibreClient &client, const QString &format)
    {
        const auto latest = ServerPlace::latest(client.readingPositions(2, format));
        return latest ? std::optional(latest->location.locator) : std::nullopt;
    }

private slots:
    void initTestCase()
    {
        servers = RealServers::load();
        if (!servers)
            QSKIP("calibre-server fixture not running (run through ctest)");
    }
    void cleanup() { QVERIFY(drainWorkers()); }

    // Either clock may run a day ahead or behind: the later reading counts,
    // on the server's clock, whatever the computers' own clocks say.
    void twoProfilesFollowEachOthersPlace_data()
    {
        QTest::addColumn<int>("aClockHours");
        QTest::addColumn<int>("bClockHours");
        QTest::newRow("clocks agree") << 0 << 0;
        QTest::newRow("A's clock a day ahead") << 24 << 0;
        QTest::newRow("A's clock a day behind") << -24 << 0;
        QTest::newRow("B's clock a day ahead") << 0 << 24;
        QTest::newRow("B's clock a day behind") << 0 << -24;
    }

    void twoProfilesFollowEachOthersPlace()
    {
        QFETCH(int, aClockHours);
        QFETCH(int, bClockHours);
        QTemporaryDir homeA, homeB;
        const QString format = freshFormat();
        const Skewed computerA = skewed("profil A", aClockHours);
        const Skewed computerB = skewed("profil B", bClockHours);

        auto a = profile(computerA.client, homeA.path(), computerA.computer);
        QCOMPARE(placeAtOpening(*a, 2, format), std::nullopt);
        QVERIFY(a->save(readAt("15"), 2, format));
        QVERIFY(push(*a));
        QVERIFY(serverClockPasses(computerA.client));

        // B, new on this account, opens at A's place and reads on.
        auto b = profile(computerB.client, homeB.path(), computerB.computer);
        QCOMPARE(placeAtOpening(*b, 2, format), QStringLiteral("15"));
        QCOMPARE(b->location(2, format)->locator, QStringLiteral("15"));
        QVERIFY(b->save(readAt("20"), 2, format));
        QVERIFY(push(*b));

        // A reopens at B's place, whatever either clock says.
        a = profile(computerA.client, homeA.path(), computerA.computer);
        QCOMPARE(placeAtOpening(*a, 2, format), QStringLiteral("20"));
        QCOMPARE(a->location(2, format)->locator, QStringLiteral("20"));
        QCOMPARE(a->storedPlace(2, format)->replaced->locator, QStringLiteral("15"));
        // Met once, the same record moves nothing again.
        QCOMPARE(placeAtOpening(*a, 2, format), std::nullopt);
        // B, back, has nothing new to follow: the server holds its own place.
        b = profile(computerB.client, homeB.path(), computerB.computer);
        QCOMPARE(placeAtOpening(*b, 2, format), std::nullopt);
    }

    // A place saved here and not pushed yet is the reader's last word on
    // this computer: the server's does not replace it.
    void aPlaceNotYetPushedStands()
    {
        QTemporaryDir homeA, homeB;
        const QString format = freshFormat();
        const CalibreClient client = servers->client("digest");
        auto b = profile(client, homeB.path(), named("profil B"));
        QVERIFY(b->save(readAt("30"), 2, format));
        QVERIFY(push(*b));

        auto a = profile(client, homeA.path());
        QVERIFY(a->save(readAt("4"), 2, format));
        QCOMPARE(placeAtOpening(*a, 2, format), std::nullopt);
        QCOMPARE(a->location(2, format)->locator, QStringLiteral("4"));
    }

    // The digest and basic servers serve copies of the same libraries: the
    // same book numbers, the same library names, two origins.
    void twoServersNeverShareAPosition()
    {
        QTemporaryDir home;
        const QString format = freshFormat();
        const CalibreClient first = servers->client("digest");
        const CalibreClient second = servers->client("basic");

        auto onFirst = profile(first, home.path());
        QVERIFY(onFirst->save(readAt("30"), 2, format));
        QVERIFY(push(*onFirst));
        onFirst.reset();

        auto onSecond = profile(second, home.path());
        QVERIFY(!onSecond->location(2, format));
        QCOMPARE(placeAtOpening(*onSecond, 2, format), std::nullopt);
        QVERIFY(onSecond->save(readAt("3"), 2, format));
        QVERIFY(push(*onSecond));

        // Each server holds its own place, and so does each local file.
        QCOMPARE(placeOn(first, format), std::optional<QString>("30"));
        QCOMPARE(placeOn(second, format), std::optional<QString>("3"));
        QCOMPARE(profile(first, home.path())->location(2, format)->locator, QStringLiteral("30"));
        QCOMPARE(profile(second, home.path())->location(2, format)->locator, QStringLiteral("3"));
    }

    // Read while the first server was out of reach, a place waits for that
    // server: another one connecting meanwhile gets nothing of it.
    void anUnsentPlaceWaitsForItsOwnServer()
    {
        QTemporaryDir home;
        const QString format = freshFormat();
        const CalibreClient first = servers->client("digest");
        const CalibreClient second = servers->client("basic");
        const QString library = first.libraryInfo().defaultLibrary;
        {
            ReadingLocationStore offline(ServerCapabilities {}, std::nullopt, home.path());
            offline.standInFor(LibrarySource::of(first, library));
            offline.setUnsent(UnsentPositions::inFolder(home.path()));
            QVERIFY(offline.save(readAt("31"), 2, format));
        }

        auto onSecond = profile(second, home.path());
        onSecond->sendUnsent();
        QVERIFY(drainWorkers());
        QVERIFY(second.readingPositions(2, format).isEmpty());

        auto onFirst = profile(first, home.path());
        QSignalSpy finished(onFirst.get(), &ReadingLocationStore::flushFinished);
        onFirst->sendUnsent();
        QVERIFY(finished.wait(20000));
        QCOMPARE(placeOn(first, format), std::optional<QString>("31"));
        QVERIFY(UnsentPositions::inFolder(home.path())->keys(LibrarySource::of(first, library)).isEmpty());
    }

    // A read page 4 offline after B had read it: the server holds that page
    // already, but from an earlier reading, and B read page 1 in between
    // and sent it later. A's reading is the latest: it still goes, and the
    // server's latest place is A's page 4.
    void aLaterReadingOfThePageTheServerHoldsStillGoes()
    {
        QTemporaryDir homeA, homeB;
        const QString format = freshFormat();
        const CalibreClient client = servers->client("digest");
        const QString library = client.libraryInfo().defaultLibrary;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        auto b = profile(client, homeB.path(), named("profil B"));
        QVERIFY(b->save(readAt("4", now.addSecs(-600)), 2, format));
        QVERIFY(push(*b));
        {
            ReadingLocationStore offline(ServerCapabilities {}, std::nullopt, homeA.path());
            offline.standInFor(LibrarySource::of(client, library));
            offline.setUnsent(UnsentPositions::inFolder(homeA.path()));
            QVERIFY(offline.save(readAt("4", now), 2, format));
        }

        auto a = profile(client, homeA.path());
        a->sendUnsent();
        // Off the list once the server has it.
        QTRY_VERIFY_WITH_TIMEOUT(
            UnsentPositions::inFolder(homeA.path())->keys(LibrarySource::of(client, library)).isEmpty(), 20000);
        QVERIFY(drainWorkers());
        QVERIFY(b->save(readAt("1", now.addSecs(-300)), 2, format));
        QVERIFY(push(*b));
        QCOMPARE(placeOn(client, format), std::optional<QString>("4"));
        QCOMPARE(placeAtOpening(*b, 2, format), std::optional<QString>("4"));
    }

    // A reader opened while the server was away holds the store that stood
    // in for its library; once the connected store has taken its place, the
    // pages that reader turns are the connected store's to send.
    void aStandInHandsItsSavesToTheStoreThatReplacedIt()
    {
        QTemporaryDir home;
        const QString format = freshFormat();
        const CalibreClient client = servers->client("digest");
        const QString library = client.libraryInfo().defaultLibrary;
        const auto unsent = UnsentPositions::inFolder(home.path());
        ReadingLocationStore standIn(ServerCapabilities {}, std::nullopt, home.path());
        standIn.standInFor(LibrarySource::of(client, library));
        standIn.setUnsent(unsent);
        auto connected = profile(client, home.path());
        connected->setUnsent(unsent);
        standIn.handSavesTo(connected.get());

        QVERIFY(standIn.save(readAt("12"), 2, format));
        QCOMPARE(connected->pendingCount(), 1);
        QVERIFY(push(*connected));
        QCOMPARE(placeOn(client, format), std::optional<QString>("12"));
        QTRY_VERIFY(unsent->keys(LibrarySource::of(client, library)).isEmpty());
    }

    // Files written before positions were kept per library are the places
    // of the library configured then: moved into its folder, read and shown
    // in the grid from there; a file the folder has already stays its own.
    void positionFilesFromBeforeLibrariesGoToTheConfiguredOne()
    {
        QTemporaryDir home;
        const QString format = freshFormat();
        const auto writeOld = [&](qint64 book, const QString &locator) {
            const QByteArray bytes
                = ReadingLocation { locator, 0.4, QDateTime::currentDateTimeUtc().addDays(-3) }.toJsonBytes();
            writeTestFile(
                QDir(home.path()).filePath(QStringLiteral("%1-%2.json").arg(book).arg(format.toUpper())),
                bytes);
        };
        writeOld(2, "12");
        writeOld(3, "old");
        writeOld(-4, "device");

        auto store = profile(servers->client("digest"), home.path());
        QVERIFY(store->save(readAt("new"), 3, format));
        QVERIFY(FileWriteQueue::shared().drain());
        store->adoptOlderFiles();
        QCOMPARE(store->location(2, format)->locator, QStringLiteral("12"));
        QCOMPARE(store->latest(2), std::optional<double>(0.4));
        QCOMPARE(store->location(3, format)->locator, QStringLiteral("new"));
        // A book of this computer belongs to no library: it stays.
        QVERIFY(
            QFile::exists(QDir(home.path()).filePath(QStringLiteral("-4-%1.json").arg(format.toUpper()))));
        QVERIFY(
            !QFile::exists(QDir(home.path()).filePath(QStringLiteral("2-%1.json").arg(format.toUpper()))));
    }

    // A book the server no longer has leaves the list once, and is told.
    void aBookGoneFromTheServerLeavesTheList()
    {
        QTemporaryDir home;
        const CalibreClient client = servers->client("digest");
        const LibrarySource library = LibrarySource::of(client, client.libraryInfo().defaultLibrary);
        {
            ReadingLocationStore offline(ServerCapabilities {}, std::nullopt, home.path());
            offline.standInFor(library);
            offline.setUnsent(UnsentPositions::inFolder(home.path()));
            QVERIFY(offline.save(readAt("5"), 987654, "EPUB"));
        }
        auto store = profile(client, home.path());
        store->sendUnsent();
        QVERIFY(drainWorkers());
        QTRY_VERIFY_WITH_TIMEOUT(UnsentPositions::inFolder(home.path())->keys(library).isEmpty(), 20000);
        QCOMPARE(store->location(987654, "EPUB")->locator, QStringLiteral("5"));
    }
};

LIRABEL_TEST(PositionFollowingTests);
#include "tst_PositionFollowing.moc"
