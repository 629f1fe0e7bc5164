/*
 * Checks, through UnifiedLibrary, how an on-device list built from imports and downloads is
 * combined with a book server's catalogue. One test class answers every request with an error and
 * so covers source choice, the on-device list, imports and removal; the other uses a fake server
 * that returns books. Tests usually write catalogue files to disk, build the stores that read
 * them, then hand raw store pointers to the library, so the stores have to outlive it. QtTest
 * calls init() and cleanup() around each test, which gives every case fresh stores. Work that ends
 * later is awaited through futures or signal spies.
 */
#include "LirabelUI/core/BookFileStore.h"
#include "LirabelUI/core/JsonFile.h"
#include "LirabelUI/library/DownloadedBookStore.h"
#include "LirabelUI/library/LocalLibraryStore.h"
#include "LirabelUI/library/UnifiedLibrary.h"
#include "tests/locallibrary/TestLibraryFiles.h"
#include "tests/serverlibrary/FakeCalibreServer.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestRegistry.h"
#include "tests/support/WorkerDrain.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

#include <memory>
#include <mutex>

namespace {

// A server that refuses everything and remembers what was asked.
class RecordingServer : public CalibreKit::HTTPTransport
{
public:
    // The path is noted before the refusal, so a test can count requests even though every load
    // fails with status 500. The lock lets a request be recorded on one thread while count() reads
    // on another.
    CalibreKit::HTTPResponse send(const CalibreKit::HTTPRequest &request, std::stop_token) override
    {
        std::lock_guard lock(mutex);
        paths.append(request.url.path());
        return CalibreKit::HTTPResponse { 500, {}, "no" };
    }
    // Matches by prefix: "/ajax/search" counts every search whatever follows in the path. The
    // query string is not part of what was recorded.
    int count(const QString &prefix)
    {
        std::lock_guard lock(mutex);
        return int(std::count_if(
            paths.cbegin(), paths.cend(), [&](const QString &p) { return p.startsWith(prefix); }));
    }
    std::mutex mutex;
    QStringList paths;
};

QDateTime at(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
}

// Keeps the event loop turning while it waits, so work that reports back to this thread can
// finish; blocking on the future would hold that up. Gives false after 20 seconds. A cancelled
// future counts as finished once it has ended, so cancellation needs its own check.
template <typename T> bool wait(const QFuture<T> &future)
{
    return QTest::qWaitFor([&] { return future.isFinished(); }, 20000);
}

} // namespace

// The two sources, the on-device list, import routing and removal.
class UnifiedLibraryTests : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestEnvironment> env;
    // Shared with the client's transport, so the test can still read the recorded paths after the
    // client has been handed to the catalogue.
    std::shared_ptr<RecordingServer> server;
    std::unique_ptr<LocalLibraryStore> local;
    std::unique_ptr<DownloadedBookStore> downloads;
    // Stays null in tests without a server; get() then passes nullptr to the library, which means
    // there is no server source.
    std::unique_ptr<LibraryStore> catalogue;

    QString localRoot() const { return env->path(QStringLiteral("LocalLibrary")); }
    QString booksRoot() const { return env->path(QStringLiteral("Books")); }
    QString downloadedRoot() const { return env->path(QStringLiteral("Downloaded")); }

    // Writes straight to disk, past the store. Call it before makeStores(), or follow it with a
    // reload, or the store will not know of these books. Each entry also gets a one-byte file
    // under Files, named by its fileName.
    void writeLocalCatalogue(const QList<LocalBook> &books)
    {
        QJsonArray array;
        for (const LocalBook &book : books) {
            array.append(book.toJson());
            writeTestFile(QDir(localRoot()).filePath("Files/" + book.fileName), "x");
        }
        writeTestFile(QDir(localRoot()).filePath("catalog.json"), QJsonDocument(array).toJson());
    }
    // The counterpart for downloads, with the same rule about calling it before the stores are
    // built. The catalogue and the book files live under two different roots.
    void writeDownloads(const QList<DownloadedBook> &books)
    {
        QJsonArray array;
        for (const DownloadedBook &book : books) {
            array.append(book.toJson());
            // The file name comes from the id and the lower-case format: book 42 in "EPUB" becomes
            // 42.epub, the path filesAndRemoval() expects back from fileURL().
            writeTestFile(
                QDir(booksRoot()).filePath(QString::number(book.id) + "." + book.format.toLower()), "y");
        }
        writeTestFile(QDir(downloadedRoot()).filePath("catalog.json"), QJsonDocument(array).toJson());
    }
    void makeStores(bool withServer)
    {
        local = std::make_unique<LocalLibraryStore>(
            localRoot(), nullptr, env->path(QStringLiteral("Positions")));
        downloads = std::make_unique<DownloadedBookStore>(BookFileStore(booksRoot()), downloadedRoot());
        if (withServer)
            catalogue = makeCatalogue();
    }
    // The address is only a label here, since requests go to the recording transport passed beside
    // it. The 60 is the page size, as the paging test in the second class shows.
    std::unique_ptr<LibraryStore> makeCatalogue()
    {
        CalibreKit::CalibreClient client(
            CalibreKit::CalibreServer { QUrl("http://127.0.0.1:9"), {}, {} }, server);
        return std::make_unique<LibraryStore>(client, std::nullopt, 60);
    }
    QStringList titles(const QList<LibraryBook> &books)
    {
        QStringList result;
        for (const LibraryBook &book : books)
            result.append(book.title);
        return result;
    }

private slots:
    void init()
    {
        env = std::make_unique<TestEnvironment>();
        server = std::make_shared<RecordingServer>();
    }
    // The environment goes last because the stores were built on paths inside it. Each test's
    // UnifiedLibrary is local to the test or reset there, so it is already gone when the stores
    // are destroyed.
    void cleanup()
    {
        catalogue.reset();
        downloads.reset();
        local.reset();
        env.reset();
    }

    // The server source is expected only when a server exists and the device holds nothing; a
    // single import or a single download is enough to start on the device.
    void initialSource_data()
    {
        QTest::addColumn<bool>("withServer");
        QTest::addColumn<bool>("imported");
        QTest::addColumn<bool>("downloaded");
        QTest::addColumn<UnifiedLibrary::Source>("source");
        QTest::newRow("server, nothing here") << true << false << false << UnifiedLibrary::Source::calibre;
        QTest::newRow("server, one import") << true << true << false << UnifiedLibrary::Source::onDevice;
        QTest::newRow("server, one download") << true << false << true << UnifiedLibrary::Source::onDevice;
        QTest::newRow("no server") << false << false << false << UnifiedLibrary::Source::onDevice;
    }

    void initialSource()
    {
        QFETCH(bool, withServer);
        QFETCH(bool, imported);
        QFETCH(bool, downloaded);
        QFETCH(UnifiedLibrary::Source, source);
        // Imports carry negative ids and downloads positive ones throughout these tests. The files
        // must be on disk before makeStores() below.
        if (imported)
            writeLocalCatalogue({ LocalBook(-1, "L", {}, "PDF", "1.pdf", 1, "h", at(10)) });
        if (downloaded)
            writeDownloads({ DownloadedBook(42, "D", {}, "EPUB", 1, at(10)) });
        makeStores(withServer);
        UnifiedLibrary library(local.get(), downloads.get(), catalogue.get());
        QCOMPARE(library.source(), source);
        QCOMPARE(server->count("/ajax/search"), 0); // creation loads nothing
    }

    // The import makes the library start on the device, so the first setSource() is a real change
    // and starts a load. The second finds that source already chosen and must not start another
    // while the first is running.
    void turningToAnEmptyCatalogueLoadsItOnce()
    {
        writeLocalCatalogue({ LocalBook(-1, "L", {}, "PDF", "1.pdf", 1, "h", at(10)) });
        makeStores(true);
        UnifiedLibrary library(local.get(), downloads.get(), catalogue.get());
        // The spy is set up before the switch, so the end of the load cannot be missed.
        QSignalSpy finished(catalogue.get(), &LibraryStore::loadFinished);
        library.setSource(UnifiedLibrary::Source::calibre);
        library.setSource(UnifiedLibrary::Source::calibre);
        QVERIFY(finished.wait(10000));
        QCOMPARE(server->count("/ajax/search"), 1);
        // The load failed with status 500, so an error has to be kept and the loading state has to
        // be cleared all the same.
        QCOMPARE(library.errorMessage().has_value(), true);
        QCOMPARE(library.isLoading(), false);
    }

    // A reload that outlives its library still ends, as cancelled: anyone
    // waiting on it is released, and nothing runs for the library gone.
    void reloadOutlivedByItsLibraryStillEnds()
    {
        makeStores(true);
        auto library = std::make_unique<UnifiedLibrary>(local.get(), downloads.get(), catalogue.get());
        QCOMPARE(library->source(), UnifiedLibrary::Source::calibre);
        // The spy watches the catalogue, not the library, because the catalogue survives and still
        // reports the end of its load.
        QSignalSpy finished(catalogue.get(), &LibraryStore::loadFinished);
        const QFuture<void> reload = library->reload();
        // Destroyed while the load is under way: the event loop has not turned since reload(). The
        // future is a separate handle and stays valid.
        library.reset();
        QVERIFY(finished.wait(10000));
        QVERIFY(wait(reload));
        QVERIFY(reload.isCanceled());
    }

    // Taking the server away while it is the current source must move the library to the device.
    // The signal is expected once per setCalibre() call here: removal, installation and second
    // removal make three.
    void removingTheServerSide()
    {
        makeStores(true);
        UnifiedLibrary library(local.get(), downloads.get(), catalogue.get());
        QCOMPARE(library.availableSources(),
            (QList<UnifiedLibrary::Source> {
                UnifiedLibrary::Source::onDevice, UnifiedLibrary::Source::calibre }));
        QSignalSpy calibreChanged(&library, &UnifiedLibrary::calibreChanged);
        library.setCalibre(nullptr);
        QCOMPARE(calibreChanged.count(), 1);
        QCOMPARE(library.source(), UnifiedLibrary::Source::onDevice);
        QCOMPARE(
            library.availableSources(), QList<UnifiedLibrary::Source> { UnifiedLibrary::Source::onDevice });
        // With no catalogue to ask, sort() falls back to recentlyAdded.
        QCOMPARE(library.sort(), LibraryStore::Sort::recentlyAdded);
        // Installing never changes the source.
        library.setCalibre(catalogue.get());
        QCOMPARE(library.source(), UnifiedLibrary::Source::onDevice);
        library.setCalibre(nullptr);
        QCOMPARE(calibreChanged.count(), 3);
    }

    // The dates 30, 25 and 20 alternate between the two stores, so the expected order shows one
    // merged list, newest first, and not one store after the other.
    void searchOnDevice()
    {
        writeLocalCatalogue(
            { LocalBook(-1, "Émile et les détectives", { "Erich Kästner" }, "PDF", "1.pdf", 1, "h1", at(30)),
                LocalBook(-2, "Le Horla", { "Guy de Maupassant" }, "EPUB", "2.epub", 1, "h2", at(20)) });
        writeDownloads({ DownloadedBook(7, "Bel-Ami", { "Guy de Maupassant" }, "PDF", 1, at(25)) });
        makeStores(false);
        UnifiedLibrary library(local.get(), downloads.get());
        QCOMPARE(titles(library.books()), (QStringList { "Émile et les détectives", "Bel-Ami", "Le Horla" }));
        // Surrounding spaces and the line break are trimmed, case is ignored, and authors are
        // searched as well as titles: the name stands in neither title.
        library.setSearchText(QStringLiteral("  maupassant \n"));
        QCOMPARE(titles(library.books()), (QStringList { "Bel-Ami", "Le Horla" }));
        QCOMPARE(library.totalCount(), 2);
        // Accents count: "emile" does not find "Émile", while "ÉMILE" does, since only case is
        // folded.
        library.setSearchText(QStringLiteral("emile"));
        QCOMPARE(library.totalCount(), 0);
        library.setSearchText(QStringLiteral("ÉMILE"));
        QCOMPARE(library.totalCount(), 1);
        // A search of nothing but spaces trims to empty and filters nothing, so all three books
        // return.
        library.setSearchText(QStringLiteral("   "));
        QCOMPARE(library.totalCount(), 3);
    }

    // Both dates are 50, so the date cannot decide. Imports come first on a tie, which keeps the
    // order stable; filesAndRemoval() relies on it when it indexes the list.
    void importedBeforeDownloadedAtTheSameInstant()
    {
        writeLocalCatalogue({ LocalBook(-1, "Importé", {}, "PDF", "1.pdf", 1, "h1", at(50)) });
        writeDownloads({ DownloadedBook(3, "Téléchargé", {}, "PDF", 1, at(50)) });
        makeStores(false);
        UnifiedLibrary library(local.get(), downloads.get());
        QCOMPARE(titles(library.onDeviceBooks()), (QStringList { "Importé", "Téléchargé" }));
    }

    // The list is kept between reads: every change of either store, and of
    // the search, must show at the next read.
    void onDeviceListFollowsEveryChange()
    {
        writeLocalCatalogue({ LocalBook(-1, "Alpha", { "Anne" }, "PDF", "1.pdf", 1, "h1", at(30)),
            LocalBook(-2, "Beta", { "Bruno" }, "PDF", "2.pdf", 1, "h2", at(10)) });
        writeDownloads({ DownloadedBook(7, "Gamma", { "Anne" }, "PDF", 1, at(20)) });
        makeStores(false);
        UnifiedLibrary library(local.get(), downloads.get());
        QCOMPARE(titles(library.books()), (QStringList { "Alpha", "Gamma", "Beta" }));
        library.setSearchText("anne");
        QCOMPARE(titles(library.books()), (QStringList { "Alpha", "Gamma" }));

        QList<LocalBook> books = local->books();
        // This book has no authors and matches "anne" through its title alone. Its date of 40 puts
        // it ahead of Alpha at 30, with the search still active.
        books.append(LocalBook(-3, "Delta Anne", {}, "EPUB", "3.epub", 1, "h3", at(40)));
        local->setBooks(books);
        QCOMPARE(titles(library.books()), (QStringList { "Delta Anne", "Alpha", "Gamma" }));
        library.setSearchText(QString());
        QCOMPARE(titles(library.books()), (QStringList { "Delta Anne", "Alpha", "Gamma", "Beta" }));

        // Books leave through the stores directly, not through the library, so the kept list has
        // to notice changes it did not make itself.
        local->remove(*local->book(-1));
        QCOMPARE(titles(library.books()), (QStringList { "Delta Anne", "Gamma", "Beta" }));
        downloads->remove(7);
        QCOMPARE(titles(library.books()), (QStringList { "Delta Anne", "Beta" }));

        writeTestFile(env->path("in/Nouveau.txt"), "nouveau");
        QVERIFY(wait(library.importFiles({ env->path("in/Nouveau.txt") })));
        // The title comes from the file name without its extension. The import is dated now, far
        // later than the fixture dates of a few seconds after 1970, so it leads the list; Delta
        // Anne and Beta follow, making three.
        QCOMPARE(titles(library.books()).first(), QStringLiteral("Nouveau"));
        QCOMPARE(library.totalCount(), 3);

        // Re-read from disk, behind the library's back.
        writeLocalCatalogue({ LocalBook(-9, "Epsilon", {}, "PDF", "9.pdf", 1, "h9", at(5)) });
        writeDownloads({ DownloadedBook(8, "Zeta", {}, "PDF", 1, at(6)) });
        // Only the imports are read again. Zeta is already on disk but must stay out until the
        // downloads load too; then its date of 6 puts it before Epsilon at 5.
        local->reload();
        QCOMPARE(titles(library.books()), (QStringList { "Epsilon" }));
        downloads->load();
        QCOMPARE(titles(library.books()), (QStringList { "Zeta", "Epsilon" }));
        library.setSearchText("eps");
        QCOMPARE(titles(library.books()), (QStringList { "Epsilon" }));
        // Emptied while the search "eps" is still set: both the list and the count must drop to
        // nothing.
        local->setBooks({});
        QCOMPARE(titles(library.books()), QStringList {});
        QCOMPARE(library.totalCount(), 0);
    }

    // Mixes a folder of audio with loose files to show how one import is split up. The folder
    // becomes one audiobook, the PDF a book of its own, and the two loose audio files are joined
    // into a single audiobook although the PDF stands between them.
    void importRouting()
    {
        makeStores(true);
        UnifiedLibrary library(local.get(), downloads.get(), catalogue.get());
        QCOMPARE(library.source(), UnifiedLibrary::Source::calibre);
        writeTestFile(env->path("in/Auteur - Dossier/01.mp3"), "audio one");
        writeTestFile(env->path("in/loose/a.mp3"), "loose a");
        writeTestFile(env->path("in/loose/Livre.pdf"), TestLibraryFiles::rawPdf({ { 600, 900 } }));
        writeTestFile(env->path("in/loose/b.M4A"), "loose b");
        const QFuture<void> done = library.importFiles({ env->path("in/Auteur - Dossier"),
            env->path("in/loose/a.mp3"), env->path("in/loose/Livre.pdf"), env->path("in/loose/b.M4A") });
        QVERIFY(wait(done));
        QCOMPARE(library.importFailure(), std::nullopt);
        // The library began on the server source, so importing must have turned it to the device,
        // where the new books can be seen.
        QCOMPARE(library.source(), UnifiedLibrary::Source::onDevice);
        const QList<LocalBook> books = local->books();
        QCOMPARE(books.size(), 3);
        // The newest import stands first, so the folder, taken first, is last and holds the first
        // id, -1. Its title is the part of the folder name after " - ".
        QCOMPARE(books[2].id, -1);
        QCOMPARE(books[2].format, QStringLiteral("AUDIOBOOK"));
        QCOMPARE(books[2].title, QStringLiteral("Dossier"));
        QCOMPARE(books[1].format, QStringLiteral("PDF"));
        QCOMPARE(books[0].format, QStringLiteral("AUDIOBOOK"));
        // Loose tracks are renumbered in the order given, with the extension in lower case: a.mp3
        // becomes 001.mp3 and b.M4A becomes 002.m4a. The "0*" filter leaves out anything else in
        // the folder.
        QCOMPARE(QDir(local->fileURL(books[0])).entryList({ "0*" }, QDir::Files),
            (QStringList { "001.mp3", "002.m4a" }));
    }

    // One call with two refused files gives one message per file, joined by a line break in the
    // order the files were passed.
    void failuresAreGatheredInOrder()
    {
        makeStores(false);
        UnifiedLibrary library(local.get(), downloads.get());
        writeTestFile(env->path("in/a.mobi"), "a");
        writeTestFile(env->path("in/b.azw3"), "b");
        QSignalSpy failureChanged(&library, &UnifiedLibrary::importFailureChanged);
        QVERIFY(wait(library.importFiles({ env->path("in/a.mobi"), env->path("in/b.azw3") })));
        QCOMPARE(library.importFailure(),
            LocalImportError::unsupportedFormat("mobi").localizedDescription() + "\n"
                + LocalImportError::unsupportedFormat("azw3").localizedDescription());
        writeTestFile(env->path("in/ok.txt"), "ok");
        QVERIFY(wait(library.importFiles({ env->path("in/ok.txt") })));
        QCOMPARE(library.importFailure(), std::nullopt);
        // Two changes in all: both failures of the first import arrive as one, and the successful
        // import clears them as the second.
        QCOMPARE(failureChanged.count(), 2);
    }

    // Files opened from the desktop arrive one by one, each its own import:
    // imports running side by side keep each other's failures; the next
    // import on its own starts afresh.
    void failuresOfImportsSideBySideAreAllKept()
    {
        makeStores(false);
        UnifiedLibrary library(local.get(), downloads.get());
        writeTestFile(env->path("in/a.mobi"), "a");
        writeTestFile(env->path("in/b.azw3"), "b");
        const QFuture<void> first = library.importFiles({ env->path("in/a.mobi") });
        // Started before the event loop has turned, so the first import has not been reported as
        // finished yet and the two overlap.
        const QFuture<void> second = library.importFiles({ env->path("in/b.azw3") });
        QVERIFY(wait(first));
        QVERIFY(wait(second));
        const QString failure = library.importFailure().value_or(QString());
        // Looks for each message separately, since the order in which two overlapping imports end
        // is not fixed.
        QVERIFY2(failure.contains(LocalImportError::unsupportedFormat("mobi").localizedDescription()),
            qPrintable(failure));
        QVERIFY2(failure.contains(LocalImportError::unsupportedFormat("azw3").localizedDescription()),
            qPrintable(failure));

        writeTestFile(env->path("in/c.lit"), "c");
        QVERIFY(wait(library.importFiles({ env->path("in/c.lit") })));
        // An exact comparison: both earlier imports have ended, so their messages must be gone.
        QCOMPARE(library.importFailure(), LocalImportError::unsupportedFormat("lit").localizedDescription());
    }

    void emptyImportSwitchesToTheDeviceWhenItHasBooks()
    {
        writeLocalCatalogue({ LocalBook(-1, "L", {}, "PDF", "1.pdf", 1, "h", at(10)) });
        makeStores(true);
        UnifiedLibrary library(local.get(), downloads.get(), catalogue.get());
        // Needed because the stored import makes the library start on the device; without this
        // switch the check at the end would prove nothing.
        library.setSource(UnifiedLibrary::Source::calibre);
        QVERIFY(wait(library.importFiles({})));
        QCOMPARE(library.source(), UnifiedLibrary::Source::onDevice);
    }

    // The catalogues are written after the stores were built, so both stores start out empty. The
    // sign of the id decides which one reads its files again: -3 reloads only the imports, 42 only
    // the downloads.
    void reloadOnDevice()
    {
        makeStores(true);
        UnifiedLibrary library(local.get(), downloads.get(), catalogue.get());
        writeLocalCatalogue({ LocalBook(-3, "L", {}, "PDF", "3.pdf", 1, "h", at(10)) });
        writeDownloads({ DownloadedBook(42, "D", {}, "EPUB", 1, at(10)) });
        QVERIFY(wait(library.reloadOnDevice(-3)));
        QCOMPARE(local->books().size(), 1);
        QVERIFY(downloads->books().isEmpty());
        QVERIFY(wait(library.reloadOnDevice(42)));
        QCOMPARE(downloads->books().size(), 1);
    }

    void sortOnTheDeviceSourceDoesNothing()
    {
        makeStores(true);
        writeLocalCatalogue({ LocalBook(-1, "L", {}, "PDF", "1.pdf", 1, "h", at(10)) });
        // The store was built before the catalogue was written. It has to read it before the
        // library is created, because the starting source is chosen at that moment.
        local->reload();
        UnifiedLibrary library(local.get(), downloads.get(), catalogue.get());
        QCOMPARE(library.source(), UnifiedLibrary::Source::onDevice);
        // The future must still finish, although no request is sent and the order stays as it was.
        QVERIFY(wait(library.setSort(LibraryStore::Sort::title)));
        QCOMPARE(library.sort(), LibraryStore::Sort::recentlyAdded);
        QCOMPARE(server->count("/ajax/search"), 0);
    }

    void filesAndRemoval()
    {
        writeLocalCatalogue({ LocalBook(-1, "L", {}, "PDF", "1.pdf", 1, "h", at(10)) });
        writeDownloads({ DownloadedBook(42, "D", {}, "EPUB", 1, at(10)) });
        makeStores(false);
        UnifiedLibrary library(local.get(), downloads.get());
        const QList<LibraryBook> books = library.onDeviceBooks();
        QCOMPARE(books.size(), 2);
        // Both books are dated 10, so the tie rule puts the import at index 0 and the download at
        // index 1.
        const LibraryBook imported = books[0];
        const LibraryBook downloaded = books[1];
        QCOMPARE(library.fileURL(imported), QDir(localRoot()).filePath("Files/1.pdf"));
        QCOMPARE(library.fileURL(downloaded), QDir(booksRoot()).filePath("42.epub"));
        // A file deleted behind the store's back: no location, still on the device for now.
        QVERIFY(QFile::remove(QDir(booksRoot()).filePath("42.epub")));
        QCOMPARE(library.fileURL(downloaded), std::nullopt);
        // fileURL() looks for the file itself, whereas isOnDevice() goes by the store's record,
        // which is still there.
        QVERIFY(library.isOnDevice(downloaded));
        library.remove(imported);
        QVERIFY(local->books().isEmpty());
        QVERIFY(!QFile::exists(QDir(localRoot()).filePath("Files/1.pdf")));
        QCOMPARE(library.fileURL(imported), std::nullopt);
        // The file is already gone, yet removal must still drop the record.
        library.remove(downloaded);
        QVERIFY(!downloads->contains(42));
    }
};

// The server source over a fake calibre-server: loading, adoption, sorting,
// search and the refresh of one book.
class UnifiedLibraryCatalogueTests : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestEnvironment> env;
    // Kept here as well as in the client, so tests can change its books and count its requests.
    std::shared_ptr<FakeCalibreServer> server;
    std::unique_ptr<LocalLibraryStore> local;
    std::unique_ptr<DownloadedBookStore> downloads;
    std::unique_ptr<LibraryStore> catalogue;
    std::unique_ptr<UnifiedLibrary> library;

    // The source of the catalogue's books: the fake server, its own default library.
    LibrarySource serverSource() const { return { "http://127.0.0.1:9", "" }; }
    // Files of a known source are kept apart from those of other sources, so paths for this
    // server's books must come from this narrowed store and not from the plain one.
    BookFileStore serverFiles() const { return BookFileStore(env->path("Books")).forSource(serverSource()); }
    // Reads the list of the current source, so the book must already be loaded there: the search
    // result is dereferenced without a check for a missing id.
    LibraryBook catalogueBook(qint64 id) const
    {
        const QList<LibraryBook> books = library->books();
        return *std::find_if(books.cbegin(), books.cend(), [id](const LibraryBook &b) { return b.id == id; });
    }

private slots:
    void init()
    {
        env = std::make_unique<TestEnvironment>();
        server = std::make_shared<FakeCalibreServer>(3);
        local
            = std::make_unique<LocalLibraryStore>(env->path("LocalLibrary"), nullptr, env->path("Positions"));
        downloads = std::make_unique<DownloadedBookStore>(
            BookFileStore(env->path("Books")), env->path("Downloaded"));
        CalibreKit::CalibreClient client(
            CalibreKit::CalibreServer { QUrl("http://127.0.0.1:9"), {}, {} }, server);
        catalogue = std::make_unique<LibraryStore>(client, std::nullopt, 60);
        // Built last from raw pointers to the stores above, and reset first in cleanup() for the
        // same reason.
        library = std::make_unique<UnifiedLibrary>(local.get(), downloads.get(), catalogue.get());
    }
    void cleanup()
    {
        library.reset();
        catalogue.reset();
        downloads.reset();
        local.reset();
        env.reset();
    }

    void reloadLoadsThenAdoptsFilesAlreadyHere()
    {
        QCOMPARE(library->source(), UnifiedLibrary::Source::calibre);
        const QString path = serverFiles().fileURL(2, "PDF");
        // Put in place before the reload under the exact name a PDF download of book 2 would have,
        // but with no record in the download store. The reload has to find it and add that record.
        writeTestFile(path, "already here");
        QVERIFY(wait(library->reload()));
        QCOMPARE(library->books().size(), 3);
        QCOMPARE(library->totalCount(), 3);
        QCOMPARE(server->count("/ajax/search"), 1);
        QVERIFY(downloads->contains(2, serverSource()));
        const LibraryBook second = catalogueBook(2);
        QVERIFY(library->isOnDevice(second));
        QCOMPARE(library->fileURL(second), path);
        // Coming back to a loaded catalogue loads nothing more.
        library->setSource(UnifiedLibrary::Source::onDevice);
        library->setSource(UnifiedLibrary::Source::calibre);
        QVERIFY(drainWorkers()); // a load, had one been started, has run
        QCOMPARE(server->count("/ajax/search"), 1);
    }

    // Two libraries number their books on their own: the download of book 2
    // of another library is not this library's book 2, yet the on-device
    // list still opens it.
    void aDownloadOfAnotherLibraryIsNeverOfferedForThisOne()
    {
        // Same address, different library name: only the second part tells the two sources apart.
        const LibrarySource other { "http://127.0.0.1:9", "Seconde" };
        BookFileStore(env->path("Books")).forSource(other).write("autre", 2, "PDF");
        LibraryBook download;
        download.id = 2;
        download.title = "Livre 002"; // even under the same title
        download.formats = { "PDF" };
        // File and record now both exist for the other library, so id, title and format all match
        // book 2 and only the source can keep them apart.
        downloads->record(download, "PDF", other);
        QVERIFY(wait(library->reload()));
        const LibraryBook second = catalogueBook(2);
        QVERIFY(!library->isOnDevice(second));
        QCOMPARE(library->fileURL(second), std::nullopt);
        QVERIFY(!downloads->contains(2, serverSource()));

        const QList<LibraryBook> onDevice = library->onDeviceBooks();
        QCOMPARE(onDevice.size(), 1);
        // The listed book carries its own source, which is how isOnDevice() and fileURL() reach
        // the right file below.
        QCOMPARE(onDevice.first().source, other);
        QVERIFY(library->isOnDevice(onDevice.first()));
        QCOMPARE(library->fileURL(onDevice.first()),
            BookFileStore(env->path("Books")).forSource(other).fileURL(2, "PDF"));
        // Removing this library's book 2 leaves the other one alone.
        library->remove(second);
        QCOMPARE(downloads->books().size(), 1);
    }

    // Each awaited step costs one search request: the reload, the unchanged sort, the title sort
    // and the refresh make four. Setting the search text adds none by itself.
    void sortAndSearchReload()
    {
        QVERIFY(wait(library->reload()));
        QVERIFY(wait(library->setSort(LibraryStore::Sort::recentlyAdded)));
        QCOMPARE(server->count("/ajax/search"), 2); // the same order still reloads
        QVERIFY(wait(library->setSort(LibraryStore::Sort::title)));
        QCOMPARE(library->sort(), LibraryStore::Sort::title);
        library->setSearchText(QStringLiteral("Livre 002"));
        QCOMPARE(catalogue->searchText(), QString()); // stored only
        QVERIFY(wait(library->refresh()));
        QCOMPARE(catalogue->searchText(), QStringLiteral("Livre 002"));
        QCOMPARE(server->count("/ajax/search"), 4);
    }

    // The server list is kept between reads and converted again only from
    // its first changed book: pages, a refreshed book and a reload in
    // another order must all show at the next read.
    void serverListFollowsPagesRefreshesAndReloads()
    {
        // Adds to the three books made in init(), for 150 in all, which is more than two pages of
        // 60. Numbers are padded to three digits, as in "Livre 004".
        for (int i = 4; i <= 150; ++i)
            server->books.insert(
                i, { i, QStringLiteral("Livre %1").arg(i, 3, 10, QLatin1Char('0')), { "PDF" } });
        // Builds the expected list from scratch at each call, so comparing it with the library's
        // kept list reveals any entry that was not converted again.
        const auto converted = [this] {
            QList<LibraryBook> books;
            for (const CalibreKit::CalibreBook &book : catalogue->books())
                books.append(LibraryBook(book));
            return books;
        };
        QVERIFY(wait(library->reload()));
        QCOMPARE(library->books().size(), 60);
        QCOMPARE(library->books(), converted());
        catalogue->loadMore();
        // loadMore() is not awaited through a future here, so the check is repeated until the
        // second page has arrived.
        QTRY_COMPARE(catalogue->books().size(), 120);
        QCOMPARE(library->books(), converted());

        // Changed on the server only; the catalogue keeps the old title until the book is asked
        // for again. Book 140 has to be among the 120 loaded, as catalogueBook() below needs it.
        server->books[140].title = QStringLiteral("Titre revu");
        QVERIFY(wait(library->reloadOnDevice(140)));
        QCOMPARE(library->books(), converted());
        QCOMPARE(catalogueBook(140).title, QStringLiteral("Titre revu"));

        QVERIFY(wait(library->setSort(LibraryStore::Sort::title)));
        QCOMPARE(library->books(), converted());
        // A new order starts again from the first page, so the list shrinks from 120 books to 60.
        QCOMPARE(library->books().size(), 60);
    }

    // Even with the device as the current source, a positive id also refreshes that book in the
    // catalogue. A negative id is an import the server does not know, so the count for the whole
    // "/ajax/book/" prefix stays at one.
    void formatAddedRefreshesTheServerBook()
    {
        QVERIFY(wait(library->reload()));
        library->setSource(UnifiedLibrary::Source::onDevice);
        QVERIFY(wait(library->reloadOnDevice(2)));
        QCOMPARE(server->count("/ajax/book/2"), 1);
        QVERIFY(wait(library->reloadOnDevice(-3)));
        QCOMPARE(server->count("/ajax/book/"), 1);
    }
};

// Both classes use Q_OBJECT inside a .cpp, so the moc output has to be included below them; it
// supplies the meta-objects through which QtTest finds the private slots to run.
LIRABEL_TEST(UnifiedLibraryTests);
LIRABEL_TEST(UnifiedLibraryCatalogueTests);
#include "tst_UnifiedLibrary.moc"
