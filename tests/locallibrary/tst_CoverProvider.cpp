/*
 * Checks where CoverProvider finds a cover and what it keeps, with a fake transport in place of
 * the network. On-device books are looked up in the library's cover folder; server books go
 * through the disk cache and then the server, whose answer is written to that cache. Found covers
 * are also held in memory up to a limit. The fake server counts requests and can hold them back,
 * which lets a test act while a lookup is under way; it must be released, or the lookup stopped,
 * before anyone waits for the result.
 */
#include "LirabelUI/library/CoverProvider.h"
#include "LirabelPlatform/concurrency/Cancellation.h"
#include "LirabelUI/core/StoreNotices.h"
#include "LirabelUI/library/LibraryBook.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestRegistry.h"
#include "tests/support/WatchedFifo.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

// A server that answers every cover request with the same reply; while held,
// each request waits until released or its caller gives it up.
class FakeCoverServer : public CalibreKit::HTTPTransport
{
public:
    // Atomic because tests read it without the mutex while a lookup's thread may be counting. The
    // plain body and fail are set before the first request.
    std::atomic<int> requests { 0 };
    QByteArray body = "image";
    bool fail = false;

    // The request is counted and announced before it waits, so a test can know it has arrived
    // while it is still held. The inner block frees the mutex before the reply is made.
    CalibreKit::HTTPResponse send(const CalibreKit::HTTPRequest &request, std::stop_token stop) override
    {
        {
            std::unique_lock lock(m_mutex);
            ++requests;
            lastPath = request.url.path();
            m_changed.notify_all();
            // This wait returns the predicate's value, so it is false only when the caller asked
            // to stop while the server still held.
            if (!m_changed.wait(lock, stop, [this] { return !m_held; }))
                throw OperationCancelled();
        }
        if (fail)
            throw std::runtime_error("connection refused");
        return CalibreKit::HTTPResponse { 200, {}, body };
    }
    void hold()
    {
        const std::lock_guard lock(m_mutex);
        m_held = true;
    }
    void release()
    {
        const std::lock_guard lock(m_mutex);
        m_held = false;
        // Held requests and waiting tests share one condition variable, so all are woken and each
        // checks its own predicate again.
        m_changed.notify_all();
    }
    // Waits until a request has reached the server.
    void awaitRequest()
    {
        std::unique_lock lock(m_mutex);
        // Returns at once if a request has already been counted, and has no time limit: without
        // any request it would wait forever.
        m_changed.wait(lock, [this] { return requests > 0; });
    }
    // Whether count requests reach the server within the given time.
    bool awaitRequests(int count, std::chrono::milliseconds within)
    {
        std::unique_lock lock(m_mutex);
        // On timeout this gives the predicate's last value, so a false means the extra request did
        // not come in time.
        return m_changed.wait_for(lock, within, [this, count] { return requests >= count; });
    }
    QString lastPath;

private:
    std::mutex m_mutex;
    // The _any variant is needed because std::condition_variable has no wait that takes a stop
    // token.
    std::condition_variable_any m_changed;
    bool m_held = false;
};

LibraryBook bookWith(qint64 id, LibraryBook::Origin origin)
{
    LibraryBook book;
    book.id = id;
    book.origin = origin;
    return book;
}

// Blocks until the lookup ends, so it must not be used while the server is held. No cover shows as
// empty bytes.
QByteArray coverOf(const CoverProvider &provider, qint64 id, LibraryBook::Origin origin)
{
    return provider.cover(bookWith(id, origin)).result();
}

} // namespace

// Covers from memory, the on-device covers, the disk cache and the server.
class CoverProviderTests : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestEnvironment> env;
    std::shared_ptr<FakeCoverServer> server;

    QString localCovers() const { return env->path(QStringLiteral("LocalLibrary/Covers")); }
    QString cache() const { return env->path(QStringLiteral("cache/Covers")); }
    CalibreKit::CalibreClient client() const
    {
        // The address is only there to build requests; the fake transport answers them.
        return CalibreKit::CalibreClient(
            CalibreKit::CalibreServer { QUrl("http://127.0.0.1:9"), {}, {} }, server);
    }

private slots:
    void init()
    {
        env = std::make_unique<TestEnvironment>();
        server = std::make_shared<FakeCoverServer>();
        // Both folders exist before a provider is made, so the tests can put covers or a FIFO
        // straight into them.
        QDir().mkpath(cache());
        QDir().mkpath(localCovers());
    }
    void cleanup() { env.reset(); }

    void onDeviceCoversComeFromTheLibraryFolderOnly()
    {
        CoverProvider provider(client(), std::nullopt, localCovers(), 300, cache());
        // On-device ids are negative and the file name drops the sign: book -12 is read from
        // 12.jpg.
        writeTestFile(QDir(localCovers()).filePath("12.jpg"), "local twelve");
        QCOMPARE(coverOf(provider, -12, LibraryBook::Origin::local), QByteArray("local twelve"));
        // A missing on-device cover ends the lookup there; the request count below shows the
        // server is not asked instead.
        QCOMPARE(coverOf(provider, -13, LibraryBook::Origin::local), QByteArray());
        QCOMPARE(server->requests.load(), 0);
        // Remembered: the file is no longer read.
        QVERIFY(QFile::remove(QDir(localCovers()).filePath("12.jpg")));
        QCOMPARE(coverOf(provider, -12, LibraryBook::Origin::local), QByteArray("local twelve"));
    }

    void diskCacheAnswersWithoutTheServer()
    {
        CoverProvider provider(client(), std::nullopt, localCovers(), 300, cache());
        writeTestFile(QDir(cache()).filePath("42.jpg"), "cached");
        QCOMPARE(coverOf(provider, 42, LibraryBook::Origin::calibre), QByteArray("cached"));
        QCOMPARE(server->requests.load(), 0);
        // A cover read from disk is kept in memory too, not only one fetched from the server.
        QCOMPARE(provider.memoryCount(), 1);
    }

    void simultaneousRequestsShareOneFetch()
    {
        // The library name given here becomes the last part of the request path, checked below.
        CoverProvider provider(client(), QStringLiteral("Livres"), localCovers(), 300, cache());
        // The second request comes while the server still holds the first.
        server->hold();
        // A failing check returns early. Declared after the provider, this guard runs before the
        // provider is destroyed, so no request is left held.
        const auto releaseAtEnd = qScopeGuard([this] { server->release(); });
        const QFuture<QByteArray> first = provider.cover(bookWith(7, LibraryBook::Origin::calibre));
        server->awaitRequest();
        const QFuture<QByteArray> second = provider.cover(bookWith(7, LibraryBook::Origin::calibre));
        // The second joins the fetch under way rather than asking again.
        QVERIFY(!server->awaitRequests(2, std::chrono::milliseconds(500)));
        server->release();
        QCOMPARE(first.result(), QByteArray("image"));
        QCOMPARE(second.result(), QByteArray("image"));
        QCOMPARE(server->requests.load(), 1);
        QCOMPARE(server->lastPath, QStringLiteral("/get/cover/7/Livres"));
        // The answer must have reached the disk by the time the futures are done.
        QFile written(QDir(cache()).filePath("7.jpg"));
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), QByteArray("image"));
        // Later providers are served from disk.
        CoverProvider later(client(), std::nullopt, localCovers(), 300, cache());
        // The new provider's memory is empty, so with the request count still at 1 the cover can
        // only come from disk.
        QCOMPARE(coverOf(later, 7, LibraryBook::Origin::calibre), QByteArray("image"));
        QCOMPARE(server->requests.load(), 1);
    }

    // A server that never answers does not hold the process's end: the
    // lookup under way ends with its provider, leaving nothing behind.
    void aLookupUnderWayEndsWithItsProvider()
    {
        server->hold();
        const auto releaseAtEnd = qScopeGuard([this] { server->release(); });
        // Held by pointer so the test can destroy it in the middle of the lookup.
        auto provider = std::make_unique<CoverProvider>(client(), std::nullopt, localCovers(), 300, cache());
        const QFuture<QByteArray> underWay = provider->cover(bookWith(7, LibraryBook::Origin::calibre));
        server->awaitRequest();
        // The server is still holding at this point, so only a stop reaching its wait can end the
        // request.
        provider.reset();
        QVERIFY(QTest::qWaitFor([&] { return underWay.isFinished(); }));
        // The abandoned lookup gives empty bytes rather than an exception.
        QCOMPARE(underWay.result(), QByteArray());
        QVERIFY(!QFile::exists(QDir(cache()).filePath("7.jpg")));
    }

    void failuresAreNeverRemembered_data()
    {
        QTest::addColumn<bool>("throws");
        QTest::newRow("empty answer") << false;
        QTest::newRow("transport failure") << true;
    }

    void failuresAreNeverRemembered()
    {
        QFETCH(bool, throws);
        // The body is empty in both rows; with throws set, send fails before it would answer at
        // all.
        server->body.clear();
        server->fail = throws;
        CoverProvider provider(client(), std::nullopt, localCovers(), 300, cache());
        QCOMPARE(coverOf(provider, 9, LibraryBook::Origin::calibre), QByteArray());
        QCOMPARE(coverOf(provider, 9, LibraryBook::Origin::calibre), QByteArray());
        // Two lookups, two requests: the first failure was not kept as an answer.
        QCOMPARE(server->requests.load(), 2);
        QCOMPARE(provider.memoryCount(), 0);
        QVERIFY(!QFile::exists(QDir(cache()).filePath("9.jpg")));
    }

    // Something that is not a regular file where a cover would be (a FIFO
    // blocks whoever opens it) is never opened, never replaced, and told.
    void aFifoInACoverFolderIsLeftAlone_data()
    {
        // The on-device row expects nothing, as there is nowhere else to look; the server row
        // skips the blocked cache and gets the server's image.
        QTest::addColumn<bool>("serverBook");
        QTest::addColumn<QByteArray>("cover");
        QTest::newRow("on-device cover") << false << QByteArray();
        QTest::newRow("server cover in the cache") << true << QByteArray("image");
    }
    void aFifoInACoverFolderIsLeftAlone()
    {
        QFETCH(bool, serverBook);
        QFETCH(QByteArray, cover);
        const LibraryBook::Origin origin = serverBook ? LibraryBook::Origin::calibre : LibraryBook::Origin::local;
        StoreNotices notices;
        const QString path = QDir(serverBook ? cache() : localCovers()).filePath("12.jpg");
        WatchedFifo fifo(path);
        QVERIFY(fifo.made());
        CoverProvider provider(client(), std::nullopt, localCovers(), 300, cache());
        QCOMPARE(coverOf(provider, 12, origin), cover);
        // A reader stuck on the FIFO would show here, even though the lookup itself came back.
        QCOMPARE(fifo.blockedReaders(), 0);
        QVERIFY(fifo.stillThere());
        const QString told = notices.take().join('\n');
        QVERIFY2(told.contains(QDir::toNativeSeparators(path)), qPrintable(told));
    }

    void withoutClientServerBooksHaveNoCover()
    {
        // The cache folder is empty too, so nothing is left to answer from.
        CoverProvider provider(std::nullopt, std::nullopt, localCovers(), 300, cache());
        QCOMPARE(coverOf(provider, 5, LibraryBook::Origin::calibre), QByteArray());
    }

    void memoryStaysWithinItsLimit()
    {
        // With room for three, the count after each lookup runs 1, 2, 3, 3: the fourth cover
        // pushes one out instead of growing the memory.
        CoverProvider provider(std::nullopt, std::nullopt, localCovers(), 3, cache());
        for (int id = 1; id <= 4; ++id) {
            writeTestFile(
                QDir(localCovers()).filePath(QStringLiteral("%1.jpg").arg(id)), QByteArray::number(id));
            QCOMPARE(coverOf(provider, -id, LibraryBook::Origin::local), QByteArray::number(id));
            QVERIFY(provider.memoryCount() <= 3);
        }
        QCOMPARE(provider.memoryCount(), 3);
    }
};

LIRABEL_TEST(CoverProviderTests);
#include "tst_CoverProvider.moc"
