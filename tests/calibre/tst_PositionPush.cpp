/*
 * Checks when reading places go out to a calibre server, which of two places wins, and what
 * becomes of unsent ones when their store or the application goes. A save lands in a slot keyed by
 * book id and upper-case format, waits for the debounce or for flushNow, then leaves on another
 * thread through a transport whose handler the test supplies. Tests that must act in the middle of
 * a request hold that handler on two semaphores: it releases sending, the test makes its move,
 * then the test releases release. Flags shared between a handler and the test thread are atomic
 * for the same reason. The last class repeats the round trip against real servers.
 */
#include "CalibreKit/CalibreClient.h"
#include "CalibreKit/CalibreError.h"
#include "FakeTransport.h"
#include "LirabelUI/core/PendingPositionSender.h"
#include "LirabelUI/core/ReadingLocationStore.h"
#include "RealServers.h"
#include "SyncingCapabilities.h"
#include "tests/support/TestRegistry.h"
#include "tests/support/WorkerDrain.h"

#include <QJsonDocument>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <condition_variable>
#include <mutex>

using namespace CalibreKit;

namespace {

// The default time is evaluated at each call, so places built one after the other carry the moment
// of their own save unless a test passes a fixed time.
ReadingLocation placeAt(const QString &locator, std::optional<double> progression = std::nullopt,
    const QDateTime &when = QDateTime::currentDateTimeUtc())
{
    return ReadingLocation { locator, progression, when };
}

// Members are destroyed in reverse order, so folder, declared first, is still on disk while the
// store goes.
struct PushFixture {
    QTemporaryDir folder;
    std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
    std::unique_ptr<ReadingLocationStore> store;
    std::unique_ptr<QSignalSpy> finished;
    // How many flushFinished signals waitForFlush has already accounted for.
    qsizetype seen = 0;

    // The debounce decides who starts a push: a few milliseconds let the schedule fire by itself,
    // while an hour leaves flushNow, or the end of the store, as the only trigger within a test.
    explicit PushFixture(std::chrono::milliseconds debounce = std::chrono::milliseconds(100),
        ServerCapabilities capabilities = syncing(),
        std::optional<CalibreServer::Credentials> account = CalibreServer::Credentials { "marie", "s" })
    {
        const CalibreClient client(
            CalibreServer { QUrl("http://127.0.0.1:9"), account, QString("lib") }, transport);
        store = std::make_unique<ReadingLocationStore>(
            client, capabilities, std::nullopt, folder.path(), debounce);
        // Watched from the start: a fast worker may finish before a test waits.
        finished = std::make_unique<QSignalSpy>(store.get(), &ReadingLocationStore::flushFinished);
    }

    // What the store still holds is pushed once it goes: answered at once, so
    // no handler of a test outlives the locals it waits on.
    ~PushFixture()
    {
        // Semaphores a test declares after its fixture are destroyed before this runs, so the
        // handler put in place here captures nothing.
        transport->setHandler([](const HTTPRequest &, std::stop_token) {
            return HTTPResponse { 200, {}, {} };
        });
        // The spy goes before the store it watches, so nothing the store does on its way out is
        // recorded.
        finished.reset();
        store.reset();
    }

    QJsonObject body(int index) const
    {
        // The index must be that of a request already made and carrying a body: the optional is
        // dereferenced unchecked.
        return QJsonDocument::fromJson(*transport->requests().at(index).body).object();
    }

    // Every push of book 1 signals `sending`, then waits for `release`; other
    // requests are answered at once.
    void holdPushesOfBookOne(QSemaphore &sending, QSemaphore &release)
    {
        // The slashes make the match exact: "/lib/1/PDF" is held, "/lib/11/PDF" is not. Both
        // semaphores are captured by reference and must live as long as the handler can be called.
        // Each held push uses up one permit of release.
        transport->setHandler([&sending, &release](const HTTPRequest &request, std::stop_token) {
            if (request.url.path().contains("/1/")) {
                sending.release();
                release.acquire();
            }
            return HTTPResponse { 200, {}, {} };
        });
    }

    // Waits for the next flush to finish sending.
    bool waitForFlush()
    {
        // Comparing with seen lets a flush that ended before this call count at once. All signals
        // so far are then consumed together: with seen at 0 and two flushes finished, this returns
        // true without waiting, sets seen to 2, and the next call waits for a third.
        if (finished->count() <= seen && !finished->wait(10000))
            return false;
        seen = finished->count();
        return true;
    }
};
} // namespace

// QtTest runs each private slot as a test; the helper resolved stays above that section so that it
// is not taken for one.
class PositionPushTests : public QObject
{
    Q_OBJECT

    // The place resolve hands back for book 3's PDF, once it answers.
    static std::optional<ReadingLocation> resolved(ReadingLocationStore &store)
    {
        // Both locals are captured by reference, and the wait below keeps the event loop running
        // so that the answer can be delivered. The result is empty for any verdict other than
        // adoptServer, and also when no answer comes within ten seconds.
        std::optional<ReadingLocation> pulled;
        bool called = false;
        store.resolve(3, "pdf", [&](const ReadingLocationStore::ServerAnswer &answer) {
            if (answer.verdict == PlaceConflict::Verdict::adoptServer)
                pulled = answer.server->location;
            called = true;
        });
        (void)QTest::qWaitFor([&] { return called; }, 10000);
        return pulled;
    }

private slots:
    void savesAreGatheredIntoOnePush()
    {
        // Four saves fill two slots: "pdf", "PDF" and "Pdf" of book 7 are one slot whose last
        // save, page 3, replaces the others, and the audiobook of book 8 is the second. Hence two
        // requests for four saves.
        PushFixture f;
        f.transport->setHandler([](const HTTPRequest &, std::stop_token) {
            return HTTPResponse { 200, {}, {} };
        });
        QSignalSpy scheduled(f.store.get(), &ReadingLocationStore::pushTaskChanged);
        f.store->save(placeAt("1", 0.1), 7, "pdf");
        f.store->save(placeAt("2", 0.2), 7, "PDF");
        f.store->save(placeAt("3"), 7, "Pdf");
        f.store->save(placeAt("audio:1@2.5", 0.5), 8, "audiobook");
        QVERIFY(f.store->isPushScheduled());
        // The first save sets the schedule and the three that follow join it, so the change is
        // announced once.
        QCOMPARE(scheduled.count(), 1);
        QVERIFY(f.transport->requests().isEmpty());
        QVERIFY(f.waitForFlush());
        QVERIFY(!f.store->isPushScheduled());
        QCOMPARE(f.store->pendingCount(), 0);
        QCOMPARE(f.transport->requests().size(), 2);
        // Sorted because the order in which two different books are sent is not part of what is
        // checked; the body of book 7 is looked up by its path for the same reason.
        QStringList targets { f.transport->target(0), f.transport->target(1) };
        targets.sort();
        QCOMPARE(targets,
            (QStringList {
                "/book-set-last-read-position/lib/7/PDF", "/book-set-last-read-position/lib/8/AUDIOBOOK" }));
        const QJsonObject pdf = f.transport->target(0).contains("/7/") ? f.body(0) : f.body(1);
        // The locator goes out as a string even when it is a page number, and
        // a position without progression still carries the fraction calibre needs.
        QCOMPARE(pdf.value("pos"), QJsonValue("3"));
        // The cfi field carries the locator followed by more text after a bar, so only its
        // beginning is compared.
        QVERIFY2(pdf.value("cfi").toString().startsWith("3|lu="), qPrintable(pdf.value("cfi").toString()));
        QCOMPARE(pdf.value("pos_frac"), QJsonValue(0.0));
        QCOMPARE(pdf.value("book_format"), QJsonValue("PDF"));
        QCOMPARE(pdf.value("device").toString(), ThisComputer::hostName());
        QVERIFY(!pdf.contains("timestamp") && !pdf.contains("updatedAt"));
    }

    // A book of this computer keeps its place here: the server has no such
    // book, and asking it would only come back refused.
    void aBookOfThisComputerIsNeverSent()
    {
        // The id -1 marks the book that must stay here. Book 7 is saved beside it so that the
        // flush has something to send, and the single request then shows that the other was left
        // out, not that nothing ran.
        PushFixture f;
        f.transport->setHandler([](const HTTPRequest &, std::stop_token) {
            return HTTPResponse { 200, {}, {} };
        });
        f.store->save(placeAt("audio:0@12", 0.1), -1, "audiobook");
        f.store->save(placeAt("5", 0.5), 7, "pdf");
        f.store->flushNow();
        QVERIFY(f.waitForFlush());
        QCOMPARE(f.transport->requests().size(), 1);
        QCOMPARE(f.transport->target(0), QStringLiteral("/book-set-last-read-position/lib/7/PDF"));
        // Saved as "audiobook" and found as "AUDIOBOOK": the format's case does not matter when a
        // place is looked up either.
        QCOMPARE(f.store->location(-1, "AUDIOBOOK")->locator, QStringLiteral("audio:0@12"));
    }

    void failedEntriesWaitForTheNextPush()
    {
        // The 500 answers the first push, which leaves the place pending. The second flushNow
        // sends the same place again and gets the 200, so the transport sees two requests for one
        // save.
        PushFixture f;
        f.transport->enqueue(500);
        f.store->save(placeAt("4"), 1, "pdf");
        f.store->flushNow();
        QVERIFY(f.waitForFlush());
        QCOMPARE(f.store->pendingCount(), 1);
        QCOMPARE(f.store->pending().value({ 1, "PDF" }).locator, QStringLiteral("4"));
        QVERIFY(!f.store->isPushScheduled()); // no retry loop against a failing server
        f.transport->enqueue(200);
        f.store->flushNow();
        QVERIFY(f.waitForFlush());
        QCOMPARE(f.store->pendingCount(), 0);
        QCOMPARE(f.transport->requests().size(), 2);
    }

    void aNewerSaveWinsOverAFailedOne()
    {
        // With an hour's debounce the second save cannot start a push of its own, so what is
        // pending at the end is decided only by how the failed push is put back.
        PushFixture f(std::chrono::hours(1));
        QSemaphore sending, release;
        f.transport->setHandler([&](const HTTPRequest &, std::stop_token) {
            sending.release();
            release.acquire();
            return HTTPResponse { 503, {}, {} };
        });
        f.store->save(placeAt("old"), 1, "pdf");
        f.store->flushNow();
        // Once this permit is taken, "old" is already being sent. Saving "new" any earlier would
        // merely replace it in the slot and the failure would never meet a newer save.
        QVERIFY(sending.tryAcquire(1, 5000));
        f.store->save(placeAt("new"), 1, "pdf");
        // The 503 arrives after "new" was saved. Putting the failed entry back without looking
        // would overwrite the slot with "old" and lose the page the reader is on.
        release.release();
        QVERIFY(f.waitForFlush());
        QCOMPARE(f.store->pending().value({ 1, "PDF" }).locator, QStringLiteral("new"));
    }

    void flushNowWhileWaitingSendsAtOnce()
    {
        // The hour shows that flushNow does the sending: waiting for the schedule would run far
        // past the ten seconds waitForFlush allows.
        PushFixture f(std::chrono::hours(1));
        f.transport->setHandler([](const HTTPRequest &, std::stop_token) {
            return HTTPResponse { 200, {}, {} };
        });
        f.store->save(placeAt("5"), 2, "pdf");
        QVERIFY(f.store->isPushScheduled());
        f.store->flushNow();
        // The schedule is cleared within flushNow itself, before the request is answered, since
        // the event loop has not run in between.
        QVERIFY(!f.store->isPushScheduled());
        QVERIFY(f.waitForFlush());
        QCOMPARE(f.transport->requests().size(), 1);
        // A save after the immediate push schedules a new one.
        f.store->save(placeAt("6"), 2, "pdf");
        QVERIFY(f.store->isPushScheduled());
    }

    void aFlushThatIsSendingIsAwaitedNotCancelled()
    {
        // The short debounce lets the scheduled push start by itself, so that flushNow finds one
        // already sending and must wait behind it.
        PushFixture f(std::chrono::milliseconds(10));
        QSemaphore sending, release;
        std::atomic<int> answered { 0 };
        f.transport->setHandler([&](const HTTPRequest &, std::stop_token stop) {
            // Only the first request is held. This relies on the second one starting after the
            // first is answered: if it came while answered was still 0, it would wait for a second
            // permit that the test never gives.
            if (answered == 0) {
                sending.release();
                release.acquire();
            }
            ++answered;
            // A cancelled push shows itself as a 599, a failure that would leave its place pending
            // and cost a further request. Exactly two requests and nothing pending therefore prove
            // that the first push ran to its end.
            return stop.stop_requested() ? HTTPResponse { 599, {}, {} } : HTTPResponse { 200, {}, {} };
        });
        QSignalSpy scheduled(f.store.get(), &ReadingLocationStore::pushTaskChanged);
        f.store->save(placeAt("1"), 1, "pdf");
        // This push is started by the debounce and not by flushNow, so the test polls with the
        // event loop running where a plain tryAcquire would block it.
        QTRY_VERIFY_WITH_TIMEOUT(sending.available() > 0, 10000);
        sending.acquire(); // the scheduled push is sending
        f.store->flushNow();
        f.store->save(placeAt("2"), 2, "pdf"); // schedules a new push at once
        QVERIFY(f.store->isPushScheduled());
        release.release();
        QTRY_COMPARE_WITH_TIMEOUT(answered.load(), 2, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(f.store->pendingCount(), 0, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!f.store->isPushScheduled(), 10000);
        const auto requests = f.transport->requests();
        QCOMPARE(requests.size(), 2);
    }

    void aStaleTaskNeverClearsANewerSchedule()
    {
        // The second is long enough for the new schedule to be still waiting when the old push and
        // the flush behind it have ended, which is the moment being checked.
        PushFixture f(std::chrono::milliseconds(1000));
        QSemaphore sending, release;
        f.holdPushesOfBookOne(sending, release);
        f.store->save(placeAt("1"), 1, "pdf");
        QTRY_VERIFY_WITH_TIMEOUT(sending.available() > 0, 10000);
        sending.acquire(); // the scheduled push sends
        f.store->flushNow();
        f.store->save(placeAt("2"), 2, "pdf"); // a new schedule, a second away
        QVERIFY(f.store->isPushScheduled());
        release.release();
        QVERIFY(f.waitForFlush()); // the old task and the awaited flush are done
        // The second request is book 2's. It was saved after flushNow was called, yet before the
        // waiting flush got its turn, so that flush takes it along and leaves the new schedule
        // with nothing to do.
        QCOMPARE(f.transport->requests().size(), 2);
        // The old task ends after a newer schedule was set. If it cleared the state without
        // checking that it was still its own, this would be false while a push was still to come.
        QVERIFY(f.store->isPushScheduled());
        QTRY_VERIFY_WITH_TIMEOUT(!f.store->isPushScheduled(), 10000);
        QCOMPARE(f.transport->requests().size(), 2); // nothing was left to send
    }

    void aSaveDuringTheScheduledPushGetsItsOwnPush()
    {
        // No flushNow here: book 2 is saved while the scheduled push is held, and must still go
        // out without any later save or call to prompt it.
        PushFixture f(std::chrono::milliseconds(10));
        QSemaphore sending, release;
        f.holdPushesOfBookOne(sending, release);
        f.store->save(placeAt("1"), 1, "pdf");
        QTRY_VERIFY_WITH_TIMEOUT(sending.available() > 0, 10000);
        sending.acquire();
        f.store->save(placeAt("2"), 2, "pdf");
        release.release();
        QTRY_COMPARE_WITH_TIMEOUT(f.transport->requests().size(), 2, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(f.store->pendingCount(), 0, 10000);
    }

    void withoutSyncNothingIsSent()
    {
        // Default capabilities do not include syncing. The debounce of one millisecond would bring
        // out a push quickly if one were scheduled by mistake.
        PushFixture f(std::chrono::milliseconds(1), ServerCapabilities {});
        f.store->save(placeAt("1"), 1, "pdf");
        QCOMPARE(f.store->pendingCount(), 0);
        QVERIFY(!f.store->isPushScheduled());
        bool called = false;
        f.store->resolve(1, "pdf", [&](const ReadingLocationStore::ServerAnswer &answer) {
            // Set before the check, because a failing QVERIFY returns from this lambda only and
            // the test would then also report that no answer came.
            called = true;
            QVERIFY(!answer.server);
        });
        // Checked without running the event loop: with nothing to ask, resolve answers before it
        // returns.
        QVERIFY(called);
        QVERIFY(drainWorkers()); // a request, had one been started, has been sent
        QVERIFY(f.transport->requests().isEmpty());
    }

    // calibre-server keeps positions per account: an anonymous push would be
    // accepted and never given back, so none is made.
    void withoutAnAccountNothingIsSent()
    {
        // The server can sync and only the account is missing, so this tells the two conditions
        // behind canSync apart.
        PushFixture f(std::chrono::milliseconds(1), syncing(), std::nullopt);
        QVERIFY(!f.store->canSync());
        f.store->save(placeAt("1"), 1, "pdf");
        QCOMPARE(f.store->pendingCount(), 0);
        QVERIFY(!f.store->isPushScheduled());
        f.store->flushNow();
        // A flush with nothing to send still announces its end, so a caller waiting for the signal
        // is not left hanging.
        QVERIFY(f.waitForFlush());
        bool called = false;
        f.store->resolve(1, "pdf", [&](const ReadingLocationStore::ServerAnswer &answer) {
            called = true;
            QVERIFY(!answer.server);
        });
        QVERIFY(called);
        QVERIFY(f.transport->requests().isEmpty());
    }

    // The server's latest record (its own epochs order them) is a place read
    // elsewhere when it is not the one this computer pushed; a place saved
    // here and not yet pushed stands.
    void pullTakesAPlaceReadElsewhere()
    {
        // Three times in order decide the outcome: page 10 saved on Monday and pushed, page 42
        // recorded elsewhere on Tuesday, page 11 saved here on Wednesday and not pushed. The first
        // resolve takes 42 over 10, the second keeps 11 over 42.
        PushFixture f(std::chrono::hours(1));
        const QDateTime monday(QDate(2026, 12, 14), QTime(9, 0), Qt::UTC);
        const double tuesday = QDateTime(QDate(2026, 12, 15), QTime(9, 0), Qt::UTC).toSecsSinceEpoch();
        f.transport->setHandler([&](const HTTPRequest &, std::stop_token) {
            // The record of device a is the newest by 100 seconds but has an empty cfi, so picking
            // by epoch alone would yield no place. The 'f' format with no decimals writes the
            // epochs out in full; the default for a double keeps six digits and would blur the
            // seconds that order the records.
            const QByteArray answer
                = QStringLiteral("{\"3:PDF\": [{\"device\": \"a\", \"cfi\": \"\", \"epoch\": %1},"
                                 " {\"device\": \"b\", \"cfi\": \"42\", \"epoch\": %2, \"pos_frac\": 0.4}]}")
                      .arg(tuesday + 100, 0, 'f', 0)
                      .arg(tuesday, 0, 'f', 0)
                      .toUtf8();
            return HTTPResponse { 200, {}, answer };
        });
        f.store->save(placeAt("10", 0.1, monday), 3, "pdf");
        f.store->flushNow(); // the save's own push; its answer is ignored
        QVERIFY(f.waitForFlush());
        std::optional<ReadingLocation> pulled = resolved(*f.store);
        QVERIFY(pulled);
        QCOMPARE(pulled->locator, QStringLiteral("42")); // the entry without a locator is ignored
        // The place taken from the server is also kept by the store, so a later lookup finds it
        // without asking again.
        QCOMPARE(f.store->location(3, "PDF")->locator, QStringLiteral("42"));

        const QDateTime later(QDate(2026, 12, 16), QTime(9, 0), Qt::UTC);
        f.store->save(placeAt("11", 0.2, later), 3, "pdf");
        pulled = resolved(*f.store);
        QVERIFY(!pulled);
        QCOMPARE(f.store->location(3, "PDF")->locator, QStringLiteral("11"));
    }

    // A position the server holds from the very moment of this device's own
    // is no newer: the page read here stays.
    void onEqualTimesThePositionOnThisDeviceStays()
    {
        // Nothing is flushed here, so the only request is the one resolve makes.
        PushFixture f(std::chrono::hours(1));
        const QDateTime monday(QDate(2026, 12, 14), QTime(9, 0), Qt::UTC);
        f.transport->setHandler([&](const HTTPRequest &, std::stop_token) {
            // The saved time falls on a whole second, so the epoch in the record equals it exactly
            // and no rounding makes either side newer.
            const QByteArray answer = QStringLiteral(
                "{\"3:PDF\": [{\"device\": \"b\", \"cfi\": \"42\", \"epoch\": %1, \"pos_frac\": 0.4}]}")
                                          .arg(monday.toSecsSinceEpoch())
                                          .toUtf8();
            return HTTPResponse { 200, {}, answer };
        });
        f.store->save(placeAt("10", 0.1, monday), 3, "pdf");
        QVERIFY(!resolved(*f.store));
        QCOMPARE(f.store->location(3, "PDF")->locator, QStringLiteral("10"));
    }
};

// The positions a store still owes its server when it goes away (a new
// connection replaces it) and the wait for them when the application quits.
class PendingPositionSenderTests : public QObject
{
    Q_OBJECT

    static CalibreClient clientOver(std::shared_ptr<FakeTransport> transport)
    {
        // Each call builds a fresh client for the same server and library; the transport passed in
        // is what lets a test see the requests of all of them.
        return CalibreClient(CalibreServer { QUrl("http://127.0.0.1:9"),
                                 CalibreServer::Credentials { "marie", "s" }, QString("lib") },
            transport);
    }

    static QStringList targets(const FakeTransport &transport)
    {
        // Sorted so that tests compare which books were sent, not in which order.
        QStringList result;
        for (int i = 0; i < transport.requests().size(); ++i)
            result << transport.target(i);
        result.sort();
        return result;
    }

private slots:
    void positionsWaitingWhenTheStoreGoesAreStillPushed()
    {
        // An hour's debounce guarantees that nothing has been sent when the store goes. The two
        // saves of book 1 share a slot, so three saves give two requests.
        PushFixture f(std::chrono::hours(1));
        f.transport->setHandler([](const HTTPRequest &, std::stop_token) {
            return HTTPResponse { 200, {}, {} };
        });
        f.store->save(placeAt("3"), 1, "pdf");
        f.store->save(placeAt("4", 0.4), 1, "pdf");
        f.store->save(placeAt("audio:2@7", 0.2), 2, "audiobook");
        f.store.reset(); // replaced by the store of a new connection
        // The signal flushFinished cannot be waited for here, since the store that emits it is
        // gone; the transport is watched instead.
        QTRY_COMPARE_WITH_TIMEOUT(f.transport->requests().size(), 2, 10000);
        QCOMPARE(targets(*f.transport),
            (QStringList {
                "/book-set-last-read-position/lib/1/PDF", "/book-set-last-read-position/lib/2/AUDIOBOOK" }));
        const QJsonObject pdf = f.transport->target(0).contains("/1/") ? f.body(0) : f.body(1);
        QCOMPARE(pdf.value("pos"), QJsonValue("4")); // the latest save of the slot
    }

    void aPushUnderWayWhenTheStoreGoesIsFinished()
    {
        // Covers both kinds of debt at once: book 1 is in the middle of its request when the store
        // goes, and book 2 has not been started.
        PushFixture f(std::chrono::hours(1));
        QSemaphore sending, release;
        std::atomic<bool> stoppedWhileHeld { false };
        f.transport->setHandler([&](const HTTPRequest &request, std::stop_token stop) {
            if (request.url.path().contains("/1/")) {
                sending.release();
                release.acquire();
                // Read after the hold ends, by which time the store is gone: had its destruction
                // asked the request to stop, the token would say so here.
                stoppedWhileHeld = stop.stop_requested();
            }
            return HTTPResponse { 200, {}, {} };
        });
        f.store->save(placeAt("5"), 1, "pdf");
        f.store->flushNow();
        QVERIFY(sending.tryAcquire(1, 10000));
        f.store->save(placeAt("6"), 2, "pdf"); // waits behind the push under way
        // The push is still held at this point and is released only on the next line, so
        // destroying the store must not wait for it, or the test would never get further.
        f.store.reset();
        release.release();
        QTRY_COMPARE_WITH_TIMEOUT(f.transport->requests().size(), 2, 10000);
        QVERIFY(!stoppedWhileHeld);
        QCOMPARE(targets(*f.transport),
            (QStringList {
                "/book-set-last-read-position/lib/1/PDF", "/book-set-last-read-position/lib/2/PDF" }));
    }

    void quittingWaitsForEveryPushThatFinishesInTime()
    {
        // No store is involved from here on: the sender is given its entries directly, as slots
        // with their places.
        auto transport = std::make_shared<FakeTransport>();
        transport->setHandler([](const HTTPRequest &, std::stop_token) {
            return HTTPResponse { 200, {}, {} };
        });
        PendingPositionSender sender;
        sender.takeOver(clientOver(transport), std::nullopt, QStringLiteral("ordinateur A"),
            { { { 1, "PDF" }, placeAt("1") }, { { 2, "PDF" }, placeAt("2") }, { { 3, "EPUB" }, placeAt("3") } });
        // The twenty seconds are a limit, not a delay. True means that everything handed over has
        // ended, which is why the requests are counted straight away without polling.
        QVERIFY(sender.finish(std::chrono::seconds(20)));
        QCOMPARE(transport->requests().size(), 3);
    }

    void quittingStopsAPushThatOutlastsTheWait()
    {
        auto transport = std::make_shared<FakeTransport>();
        QSemaphore sending;
        std::atomic<bool> stopped { false };
        // A server that never answers: only the sender's stop ends the request.
        transport->setHandler([&](const HTTPRequest &, std::stop_token stop) -> HTTPResponse {
            // Tells the test that the first request is under way; without that, finish could run
            // out of time before anything had started.
            sending.release();
            std::mutex mutex;
            std::condition_variable_any never;
            std::unique_lock lock(mutex);
            // The predicate is never true and nobody notifies, so the wait ends only when the
            // token is stopped. The mutex and the condition exist just to allow such a wait and
            // are shared with no one.
            never.wait(lock, stop, [] { return false; });
            stopped = stop.stop_requested();
            // The request ends as a cancelled one, by an exception; the 200 below only satisfies
            // the return type.
            throwIfCancelled(stop);
            return HTTPResponse { 200, {}, {} };
        });
        PendingPositionSender sender;
        sender.takeOver(clientOver(transport), std::nullopt, QStringLiteral("ordinateur A"),
            { { { 1, "PDF" }, placeAt("1") }, { { 2, "PDF" }, placeAt("2") } });
        QVERIFY(sending.tryAcquire(1, 10000));
        // False tells the caller that the time ran out. The flag is read right after it, so finish
        // may return only once the stopped handler has got as far as setting it.
        QVERIFY(!sender.finish(std::chrono::milliseconds(50)));
        QVERIFY(stopped);
        QCOMPARE(transport->requests().size(), 1); // the second entry was never sent
        // Anything handed over after the quit is dropped at once.
        sender.takeOver(clientOver(transport), std::nullopt, QStringLiteral("ordinateur A"),
            { { { 3, "PDF" }, placeAt("3") } });
        // True despite the earlier timeout: the entry handed over late was dropped, so nothing is
        // left to wait for, and the count of requests stays at 1.
        QVERIFY(sender.finish(std::chrono::seconds(10)));
        QCOMPARE(transport->requests().size(), 1);
    }
};

// Runs the same store against real calibre servers, to check what a fake can only assume: the
// shape of a record read back, and how a server treats a client without an account.
class RealServerPositionPushTests : public QObject
{
    Q_OBJECT
private slots:
    void pushedPositionReadsBackFromTheServer()
    {
        REQUIRE_REAL_SERVERS(servers);
        QTemporaryDir folder;
        const CalibreClient client = servers->client("digest");
        client.libraryInfo(); // connecting learns the server's default library
        ReadingLocationStore store(client, syncing(), std::nullopt, folder.path(), std::chrono::hours(1));
        store.save(placeAt("17", 0.75), 2, "txt");
        // Created after the save, yet it cannot miss a flush: the hour's debounce means that none
        // starts before flushNow.
        QSignalSpy finished(&store, &ReadingLocationStore::flushFinished);
        store.flushNow();
        QVERIFY(finished.wait(20000));
        QCOMPARE(store.pendingCount(), 0);
        // This computer's record: the suites run before may have left
        // records of other devices on the book.
        QList<CalibreKit::ReadingPosition> ours;
        // Read as "TXT" although saved as "txt", because the store sends the format in upper case.
        for (const CalibreKit::ReadingPosition &position : client.readingPositions(2, "TXT")) {
            if (position.device == ThisComputer::hostName())
                ours << position;
        }
        QCOMPARE(ours.size(), 1);
        // The cfi that was sent holds more than the locator, so this checks that reading the
        // record back recovers the bare "17".
        QCOMPARE(ServerPlace::from(ours.front())->location.locator, QStringLiteral("17"));
        QCOMPARE(ours.front().posFrac, std::optional<double>(0.75));
    }

    // Without an account calibre-server takes a push and never gives it back:
    // a store on that server keeps positions on the device.
    void anAnonymousStoreKeepsPositionsOnTheDevice()
    {
        REQUIRE_REAL_SERVERS(servers);
        QTemporaryDir folder;
        // The first half pins down how the server behaves, with the client alone: the push goes
        // through without an exception, and reading back is refused as notFound. The second half
        // checks that the store draws the consequence.
        const CalibreClient client = servers->client("none");
        client.libraryInfo();
        client.setReadingPosition(
            2, "TXT", ReadingLocationStore::wirePosition(placeAt("18", 0.5), "TXT", ThisComputer::hostName()));
        try {
            client.readingPositions(2, "TXT");
            QFAIL("an anonymous client read positions back");
        } catch (const CalibreError &error) {
            QCOMPARE(error.kind(), CalibreError::Kind::notFound);
        }

        // One millisecond of debounce, so that a push would not be held back by the schedule if
        // the store wrongly made one.
        ReadingLocationStore store(
            client, syncing(), std::nullopt, folder.path(), std::chrono::milliseconds(1));
        QVERIFY(!store.canSync());
        // Saving succeeds although nothing will be sent: the place is kept on the device, where
        // the lookup below finds it.
        QVERIFY(store.save(placeAt("19", 0.6), 2, "txt"));
        QCOMPARE(store.pendingCount(), 0);
        QCOMPARE(store.location(2, "TXT")->locator, QStringLiteral("19"));
    }
};

// These classes are declared in a .cpp file, so the .moc included after these lines is needed to
// give them their signals and slots.
LIRABEL_TEST(PositionPushTests);
LIRABEL_TEST(PendingPositionSenderTests);
LIRABEL_TEST(RealServerPositionPushTests);
#include "tst_PositionPush.moc"
