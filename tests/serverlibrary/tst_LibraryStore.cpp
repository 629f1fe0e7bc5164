/*
 * Runs LibraryStore against an in-process fake Calibre server and checks what it holds and which
 * requests it sends. Each test builds its own Fixture, starts a load through finish(), then reads
 * the store's books, offset, total and flags beside the server's log of paths and queries. A full
 * page costs one search for ids and one request for those books, so the log alternates between the
 * two and the tests index it by position. The last tests cover the paths that leave this pattern:
 * a failing request, a load overtaken by another, and the refresh of a single book.
 */
#include "FakeCalibreServer.h"
#include "LirabelUI/library/LibraryStore.h"
#include "tests/support/TestRegistry.h"
#include "tests/support/WorkerDrain.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

using CalibreKit::CalibreBook;

namespace {

// A store wired to a fake server. The server stays reachable through its shared pointer, so a test
// can change its answers after the store has been built.
struct Fixture {
    std::shared_ptr<FakeCalibreServer> server;
    std::unique_ptr<LibraryStore> store;

    explicit Fixture(int bookCount, int pageSize = 60)
        : server(std::make_shared<FakeCalibreServer>(bookCount))
    {
        // The fake is handed over as the transport, so requests go to it and nothing has to listen
        // at this address.
        CalibreKit::CalibreClient client(
            CalibreKit::CalibreServer{QUrl("http://127.0.0.1:1"), std::nullopt, std::nullopt}, server);
        store = std::make_unique<LibraryStore>(client, QStringLiteral("Principale"), pageSize);
    }

    // Starts a page load with start and waits for it to end.
    bool finish(const std::function<void()> &start)
    {
        // The spy has to exist before start() runs, or a load that ends at once would go
        // unnoticed. A new one per call also keeps earlier loads out of the count.
        QSignalSpy finished(store.get(), &LibraryStore::loadFinished);
        start();
        // wait() only sees signals emitted while it waits, hence the count check first for a load
        // that has already ended.
        return finished.count() > 0 || finished.wait(5000);
    }
};

} // namespace

class LibraryStoreTests : public QObject
{
    Q_OBJECT
private slots:
    void sortTable_data()
    {
        QTest::addColumn<LibraryStore::Sort>("sort");
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("order");
        // The only descending order of the three: newest books come first.
        QTest::newRow("recent") << LibraryStore::Sort::recentlyAdded << "recentlyAdded" << "Ajout récent" << "timestamp" << "desc";
        QTest::newRow("title") << LibraryStore::Sort::title << "title" << "Titre" << "sort" << "asc";
        QTest::newRow("author") << LibraryStore::Sort::author << "author" << "Auteur" << "author_sort" << "asc";
    }
    void sortTable()
    {
        QFETCH(LibraryStore::Sort, sort);
        QFETCH(QString, raw);
        QFETCH(QString, label);
        QFETCH(QString, field);
        QFETCH(QString, order);
        QCOMPARE(LibraryStore::rawValue(sort), raw);
        QCOMPARE(LibraryStore::sortFromRawValue(raw), sort);
        QCOMPARE(LibraryStore::label(sort), label);

        Fixture f(3);
        f.store->setSort(sort);
        QVERIFY(f.finish([&] { f.store->reload(); }));
        // The first request of a load is the search, and it carries the sort parameters.
        const QUrlQuery query = f.server->queries().first();
        QCOMPARE(query.queryItemValue("sort"), field);
        QCOMPARE(query.queryItemValue("sort_order"), order);
    }

    // 130 books in pages of 60 give 60 + 60 + 10, so three loads and six requests.
    void pagesThroughTheLibraryTwoRequestsPerPage()
    {
        Fixture f(130);
        QVERIFY(f.finish([&] { f.store->reload(); }));
        QCOMPARE(f.store->books().size(), 60);
        QCOMPARE(f.store->total(), 130);
        // The offset is where the next page starts, not the start of the page just loaded.
        QCOMPARE(f.store->offset(), 60);
        QCOMPARE(f.store->books().first().id, 130); // the server's order is kept
        QVERIFY(f.store->hasMore());
        QVERIFY(f.finish([&] { f.store->loadMore(); }));
        QVERIFY(f.finish([&] { f.store->loadMore(); }));
        QCOMPARE(f.store->books().size(), 130);
        QCOMPARE(f.store->offset(), 130);
        QVERIFY(f.store->reachedEnd());
        QVERIFY(!f.store->hasMore());
        QVERIFY(!f.store->isLoading() && !f.store->isLoadingMore());
        QCOMPARE(f.server->count("/ajax/search"), 3);
        QCOMPARE(f.server->count("/ajax/books"), 3);
        // Entry 1 is the first page's book request. Full decoding makes the ids split on commas
        // even if these were percent-encoded.
        QCOMPARE(f.server->queries().at(1).queryItemValue("ids", QUrl::FullyDecoded).split(',').size(), 60);
        // Entries 0, 2 and 4 are the searches, so entry 4 belongs to the third page, which starts
        // at 120.
        QCOMPARE(f.server->queries().at(4).queryItemValue("offset"), "120");
        QCOMPARE(f.server->paths().first(), "/ajax/search/Principale");

        f.store->loadMore(); // at the end: nothing is asked
        QCOMPARE(f.server->paths().size(), 6);
    }

    void searchTextIsTrimmedAndBlankMeansNone()
    {
        Fixture f(12);
        f.store->setSearchText("   \n");
        QVERIFY(f.finish([&] { f.store->reload(); }));
        // Blank text must leave the parameter out altogether, not send it empty.
        QVERIFY(!f.server->queries().first().hasQueryItem("query"));
        QCOMPARE(f.store->books().size(), 12);

        f.store->setSearchText("  Livre 011 ");
        QVERIFY(f.finish([&] { f.store->reload(); }));
        // Entries 0 and 1 came from the first reload, so entry 2 is the second one's search.
        QCOMPARE(f.server->queries().at(2).queryItemValue("query"), "Livre 011");
        QCOMPARE(f.store->books().size(), 1);
        QCOMPARE(f.store->total(), 1);
    }

    void emptyLibraryEndsWithoutError()
    {
        Fixture f(0);
        QVERIFY(f.finish([&] { f.store->reload(); }));
        QVERIFY(f.store->reachedEnd());
        QVERIFY(f.store->books().isEmpty());
        QVERIFY(!f.store->errorMessage());
        // With no ids found, the second request of the page is skipped.
        QCOMPARE(f.server->count("/ajax/books"), 0);
    }

    // The offset counts the ids the search returned, not the books received. Here 60 ids give 59
    // books, and an offset of 59 would make the next page overlap this one.
    void missingMetadataSkipsBookButAdvancesOffset()
    {
        Fixture f(120);
        f.server->missingFromMetadata.insert(100);
        QVERIFY(f.finish([&] { f.store->reload(); }));
        QCOMPARE(f.store->books().size(), 59);
        QCOMPARE(f.store->offset(), 60);
    }

    void pagingTriggerAtTheLastEightCards()
    {
        Fixture f(130);
        QVERIFY(f.finish([&] { f.store->reload(); }));
        const QList<CalibreBook> books = f.store->books();
        // With 60 books loaded, size - 9 is index 51, one card before the trigger zone of indices
        // 52 to 59.
        f.store->loadMoreIfNeeded(books.at(books.size() - 9));
        // A book that is not in the list has no position, so it must not start a load either.
        CalibreBook stranger;
        stranger.id = 9999;
        f.store->loadMoreIfNeeded(stranger);
        QCOMPARE(f.server->count("/ajax/search"), 1);
        QVERIFY(f.finish([&] { f.store->loadMoreIfNeeded(books.at(books.size() - 8)); }));
        QCOMPARE(f.store->books().size(), 120);
    }

    void loadMoreWhileFirstPageLoadsDoesNothing()
    {
        Fixture f(130);
        f.store->reload();
        // hasMore is false until the total is known, and the busy flag refuses too.
        f.store->loadMore();
        // Making the spy after reload() relies on the load ending later, through the event loop.
        QSignalSpy finished(f.store.get(), &LibraryStore::loadFinished);
        QVERIFY(finished.wait(5000));
        QCOMPARE(f.server->count("/ajax/search"), 1);
    }

    void failureKeepsPagesAndStopsPagingUntilReload()
    {
        Fixture f(200);
        // The first two pages get their books; the third page's search succeeds but its book
        // request fails.
        f.server->failFrom("/ajax/books", 3);
        QVERIFY(f.finish([&] { f.store->reload(); }));
        QVERIFY(f.finish([&] { f.store->loadMore(); }));
        QVERIFY(f.finish([&] { f.store->loadMore(); }));
        QCOMPARE(f.store->books().size(), 120);
        QCOMPARE(f.store->offset(), 120);
        QVERIFY(f.store->errorMessage());
        QVERIFY(f.store->errorMessage()->startsWith("HTTP 500"));
        // The failure marks the end although 80 books remain, so that scrolling does not repeat a
        // failing request. The loadMore() below therefore leaves the search count at 3.
        QVERIFY(f.store->reachedEnd());
        QCOMPARE(f.store->total(), 200); // from the search that answered
        f.store->loadMore();
        QCOMPARE(f.server->count("/ajax/search"), 3);

        f.server->failFrom(QString());
        // An explicit reload is the way out: it clears the error and starts again with the first
        // page, giving 60 books and not 180.
        QVERIFY(f.finish([&] { f.store->reload(); }));
        QVERIFY(!f.store->errorMessage());
        QCOMPARE(f.store->books().size(), 60);
        QCOMPARE(f.store->books().first().id, 200);
    }

    void reloadSupersedesALoadUnderWay()
    {
        Fixture f(130);
        // Blocks the first load between its two requests: the search is answered, the books are
        // not.
        f.server->hold("/ajax/books");
        f.store->reload();
        QTRY_VERIFY(f.server->isHolding());
        f.store->setSort(LibraryStore::Sort::title);
        QSignalSpy finished(f.store.get(), &LibraryStore::loadFinished);
        f.server->hold("/ajax/none"); // the new load passes
        f.store->reload();
        QVERIFY(finished.wait(5000));
        // One signal for two reloads: the overtaken load does not announce an end of its own.
        QCOMPARE(finished.count(), 1);
        // Lets the old answer through after the new load has ended. It must change neither the
        // books, the offset nor the signal count.
        f.server->release();
        QVERIFY(drainWorkers()); // the first load's late answer has come back
        QCOMPARE(finished.count(), 1);
        QCOMPARE(f.store->books().size(), 60);
        QCOMPARE(f.store->offset(), 60);
        QVERIFY(!f.store->isLoading());
        QCOMPARE(f.server->queries().last().queryItemValue("ids", QUrl::FullyDecoded).split(',').size(), 60);
        // Entries 0 and 1 belong to the first load, so entry 2 is the new load's search with the
        // title order.
        QCOMPARE(f.server->queries().at(2).queryItemValue("sort"), "sort");
    }

    void refreshReplacesOneBookInPlace()
    {
        Fixture f(5);
        QVERIFY(f.finish([&] { f.store->reload(); }));
        const int requests = f.server->paths().size();

        QSignalSpy refreshed(f.store.get(), &LibraryStore::refreshFinished);
        f.store->refreshBook(77); // not loaded: no request
        QCOMPARE(f.server->paths().size(), requests);

        f.server->books[3].formats = {"PDF", "EPUB"};
        f.store->refreshBook(3);
        QVERIFY(refreshed.wait(5000));
        QCOMPARE(f.server->paths().last(), "/ajax/book/3/Principale");
        // Ids run downwards from 5, so id 3 sits at index 2 and must stay there after the refresh.
        QCOMPARE(f.store->books().at(2).id, 3);
        QCOMPARE(f.store->books().at(2).formats, (QStringList{"PDF", "EPUB"}));
        QCOMPARE(f.store->books().size(), 5);
        QCOMPARE(f.store->offset(), 5);

        f.server->failFrom("/ajax/book/");
        const auto before = f.store->books();
        f.store->refreshBook(2);
        // refreshFinished is emitted for a failed refresh too. The list and errorMessage() stay as
        // they were.
        QVERIFY(refreshed.wait(5000));
        QCOMPARE(f.store->books(), before);
        QVERIFY(!f.store->errorMessage());
    }
};
LIRABEL_TEST(LibraryStoreTests);

#include "tst_LibraryStore.moc"
