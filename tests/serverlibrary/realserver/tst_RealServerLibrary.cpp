/*
 * Runs the application's library classes against real calibre-server processes, from connecting to
 * reading a downloaded or converted book. Every test takes the server addresses from a JSON
 * fixture and is skipped without it. connected() gives the settings and the connection; the client
 * and library identifier read from them then feed a LibraryStore, whose books go to
 * BookPreparation, which writes files and download records under env. The work is asynchronous, so
 * the helpers wait for a signal or a resting phase, and the test then checks the outcome itself.
 */
#include "CalibreKit/URLSessionTransport.h"
#include "LirabelUI/core/ReadingLocationStore.h"
#include "LirabelUI/library/BookPreparation.h"
#include "LirabelUI/library/ConnectionStore.h"
#include "LirabelUI/library/DownloadedBookStore.h"
#include "LirabelUI/library/LibraryStore.h"
#include "LirabelUI/library/LocalLibraryStore.h"
#include "LirabelUI/library/UnifiedLibrary.h"
#include "tests/serverlibrary/TestSettings.h"
#include "tests/support/TestRegistry.h"
#include "tests/support/WorkerDrain.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using Phase = BookPreparation::Phase;

namespace {

// The servers.json that a calibre fixture wrote, named by an environment variable.
std::optional<QJsonObject> fixture(const char *variable)
{
    // An unset variable gives an empty file name, which cannot be opened, so it ends like a
    // missing file: no fixture.
    QFile file(qEnvironmentVariable(variable));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    // Text that does not parse gives a null document, which is not an object either, so it also
    // counts as no fixture.
    return document.isObject() ? std::optional(document.object()) : std::nullopt;
}

QString serverURL(const QJsonObject &fixture, const QString &mode)
{
    // Expects {"servers": {"digest": {"url": "..."}}}. A missing key at any level gives an empty
    // string rather than an error.
    return fixture.value("servers").toObject().value(mode).toObject().value("url").toString();
}

ConnectionStore::TransportFactory realTransports()
{
    return [] { return std::make_shared<CalibreKit::URLSessionTransport>(30.0); };
}

bool connectAndWait(ConnectionStore &store)
{
    // The spy must exist before connect(), or a signal sent during the call would be lost. For the
    // same reason the count is read first: wait() only notices signals that arrive after it
    // begins. True means that the attempt ended, not that it succeeded; the refused credentials
    // test relies on this.
    QSignalSpy finished(&store, &ConnectionStore::connectFinished);
    store.connect();
    return finished.count() > 0 || finished.wait(60000);
}

bool finishLoad(LibraryStore &store, const std::function<void()> &start)
{
    // Takes the load as a function so that the spy is in place before it starts. A load that ended
    // in an error returns true as well, so callers look at the books or the error message
    // afterwards.
    QSignalSpy finished(&store, &LibraryStore::loadFinished);
    start();
    return finished.count() > 0 || finished.wait(60000);
}

bool settle(BookPreparation &preparation, int timeout = 120000)
{
    // The phase can be at rest while work is still going on behind it, so both are awaited before
    // the files and records are examined.
    const bool idle
        = QTest::qWaitFor([&] { return !preparation.phase().isBusy() && !preparation.hasWork(); }, timeout);
    // After a timeout a resting phase is accepted even if hasWork() is still true. The result says
    // nothing about success: callers compare the phase with ready.
    return idle || !preparation.phase().isBusy();
}

// Every file below folder, in its sources' folders too.
QStringList filesBelow(const QString &folder)
{
    QStringList found;
    // Hidden files are included so that a leftover under a dotted name is found too. Folders are
    // not listed, so an empty tree of folders counts as no files.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        found.append(it.next());
    return found;
}

const CalibreKit::CalibreBook *byTitle(const QList<CalibreKit::CalibreBook> &books, const QString &title)
{
    // Returns the first exact match, or null. The pointer leads into the caller's list, so it must
    // not be used once that list is changed or destroyed.
    for (const auto &book : books) {
        if (book.title == title)
            return &book;
    }
    return nullptr;
}

} // namespace

// A macro and not a function, because QSKIP has to return from the test function itself. It
// declares name as an optional that is known to hold a value on the lines after it.
#define REQUIRE_FIXTURE(name, variable)                                                            \
    const auto name = fixture(variable);                                                           \
    if (!name)                                                                                     \
        QSKIP("calibre-server fixture not running (run through ctest)");

class RealServerLibraryTests : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestEnvironment> env;

    // A connected store for the server of mode, with the fixture's account
    // (or password) on the authenticated ones.
    std::pair<std::unique_ptr<AppSettings>, std::unique_ptr<ConnectionStore>>
    connected(const QJsonObject &servers, const QString &mode, std::optional<QString> password = {})
    {
        // The "none" server gets no account. On the others, an absent password means the fixture's
        // own, and a given one, such as "mauvais", replaces it.
        const bool auth = mode != u"none";
        auto settings = makeTestSettings(*env, serverURL(servers, mode),
                                         auth ? servers.value("user").toString() : QString(),
                                         auth ? password.value_or(servers.value("password").toString()) : QString());
        // The store keeps a plain pointer to the settings, so both are returned together. Moving
        // the unique_ptr leaves the object where it is, and a pair destroys its second member
        // first, so the store goes before its settings.
        auto store = std::make_unique<ConnectionStore>(settings.get(), realTransports());
        // Only an attempt that never ends gives the empty pair. A refused login still returns a
        // store, with its failed status to inspect.
        if (!connectAndWait(*store))
            return {};
        return {std::move(settings), std::move(store)};
    }

    // The first page of a library, chosen on a connected store; null when it does not load.
    static std::unique_ptr<LibraryStore> loadLibrary(
        ConnectionStore &store, AppSettings &settings, const QString &libraryID)
    {
        // The choice comes first because the client and the library identifier on the next line
        // are read after it. The store must already have a client, and an empty library gives null
        // just like a failed load.
        store.selectLibrary(libraryID);
        auto library = std::make_unique<LibraryStore>(*store.client(), settings.libraryID(), 60);
        if (!finishLoad(*library, [&] { library->reload(); }) || library->books().isEmpty())
            return nullptr;
        return library;
    }

private slots:
    // QtTest runs init() and cleanup() around each test function and each of its data rows, so no
    // row sees the files or settings of another.
    void init() { env = std::make_unique<TestEnvironment>(); }
    void cleanup() { env.reset(); }

    void connectsWithEachAuthentication_data()
    {
        // The mode is the key of the server in the fixture, and any mode other than "none" makes
        // connected() use the account.
        QTest::addColumn<QString>("mode");
        QTest::newRow("none") << "none";
        QTest::newRow("digest") << "digest";
        QTest::newRow("basic") << "basic";
    }
    void connectsWithEachAuthentication()
    {
        REQUIRE_FIXTURE(servers, "LIRABEL_CALIBRE_SERVERS");
        QFETCH(QString, mode);
        auto [settings, store] = connected(*servers, mode);
        QVERIFY(store);
        QVERIFY2(store->status() == ConnectionStore::Status::connected(), qPrintable(store->status().message));
        QCOMPARE(store->flavor(), CalibreKit::ServerFlavor::calibreServer);
        // Positions sync only with an account: calibre-server never gives anonymous ones back.
        ServerCapabilities expected = ServerCapabilities::all();
        expected.positionSync = mode != u"none";
        QCOMPARE(store->capabilities(), expected);
        const ReadingLocationStore positions(*store->client(), store->capabilities(), settings->libraryID(),
                                             env->path("Positions"));
        QCOMPARE(positions.canSync(), expected.positionSync);
        // The list stands in parentheses because the preprocessor would otherwise split the
        // macro's arguments at the commas inside the braces.
        QCOMPARE(store->libraries(), (QList<ConnectionStore::LibraryChoice>{{"Principale", "Principale"},
                                                                          {"Seconde", "Seconde"}}));
        // The test has selected nothing, so connecting must have chosen a library by itself.
        QVERIFY(settings->libraryID().has_value());

        // The client is usable: the first page of the chosen library.
        LibraryStore library(*store->client(), settings->libraryID(), 60);
        QVERIFY(finishLoad(library, [&] { library.reload(); }));
        QVERIFY2(!library.errorMessage(), qPrintable(library.errorMessage().value_or(QString())));
        QVERIFY(!library.books().isEmpty());
    }

    void refusedCredentialsAreReportedWithoutHttpsRetry_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("digest") << "digest";
        QTest::newRow("basic") << "basic";
    }
    void refusedCredentialsAreReportedWithoutHttpsRetry()
    {
        REQUIRE_FIXTURE(servers, "LIRABEL_CALIBRE_SERVERS");
        QFETCH(QString, mode);
        auto [settings, store] = connected(*servers, mode, QStringLiteral("mauvais"));
        // A store is expected here although the login fails: null would mean that the attempt
        // never finished.
        QVERIFY(store);
        QCOMPARE(store->status().kind, ConnectionStore::Status::Kind::failed);
        // The character before the colon is a no-break space; an ordinary space would not match.
        QVERIFY2(store->status().message.startsWith("Identifiants refusés sur cette requête\u00a0:"),
                 qPrintable(store->status().message));
        QCOMPARE(settings->serverURLText(), serverURL(*servers, mode)); // never rewritten as https
        // A failed connection leaves no client, which is why other tests check store->client()
        // before they dereference it.
        QVERIFY(!store->client());
    }

    void switchesBetweenTwoLibraries()
    {
        REQUIRE_FIXTURE(servers, "LIRABEL_CALIBRE_SERVERS");
        auto [settings, store] = connected(*servers, "none");
        QVERIFY(store && store->client());
        store->selectLibrary("Principale");
        LibraryStore first(*store->client(), settings->libraryID(), 60);
        QVERIFY(finishLoad(first, [&] { first.reload(); }));
        QCOMPARE(first.total(), 5);
        QVERIFY(byTitle(first.books(), "Le Petit Prince"));

        // Created after the first selection, so that the count covers only the switch to the
        // second library.
        QSignalSpy clientChanged(store.get(), &ConnectionStore::clientChanged);
        store->selectLibrary("Seconde");
        QCOMPARE(clientChanged.count(), 1);
        // A new LibraryStore is built from the client and identifier read after the switch; the
        // first one was built for the other library.
        LibraryStore second(*store->client(), settings->libraryID(), 60);
        QVERIFY(finishLoad(second, [&] { second.reload(); }));
        QCOMPARE(second.total(), 1);
        QCOMPARE(second.books().first().title, "Seconde bibliothèque");
    }

    void pagesThroughOneHundredThirtyBooks_data()
    {
        QTest::addColumn<LibraryStore::Sort>("sort");
        QTest::newRow("recently added") << LibraryStore::Sort::recentlyAdded;
        QTest::newRow("title") << LibraryStore::Sort::title;
        QTest::newRow("author") << LibraryStore::Sort::author;
    }
    void pagesThroughOneHundredThirtyBooks()
    {
        REQUIRE_FIXTURE(bulk, "LIRABEL_BULK_SERVERS");
        QFETCH(LibraryStore::Sort, sort);
        auto [settings, store] = connected(*bulk, "none");
        QVERIFY(store && store->client());
        LibraryStore library(*store->client(), settings->libraryID(), 60);
        library.setSort(sort);
        QVERIFY(finishLoad(library, [&] { library.reload(); }));
        QCOMPARE(library.books().size(), 60);
        QVERIFY(finishLoad(library, [&] { library.loadMore(); }));
        // The pages add up as 60 + 60 + 10 = 130, so the second loadMore() brings a short page and
        // reaches the end.
        QVERIFY(finishLoad(library, [&] { library.loadMore(); }));
        QCOMPARE(library.books().size(), 130);
        QCOMPARE(library.total(), 130);
        QVERIFY(library.reachedEnd());
        QVERIFY(!library.errorMessage());
        // A book repeated on two pages could hide a missing one and still give 130 entries; 130
        // distinct identifiers rule that out.
        QSet<qint64> ids;
        for (const auto &book : library.books())
            ids.insert(book.id);
        QCOMPARE(ids.size(), 130);

        const auto &books = library.books();
        switch (sort) {
        case LibraryStore::Sort::recentlyAdded:
            QVERIFY(books.first().timestamp && books.last().timestamp);
            // Equal dates are accepted, so this only requires that the first book is not older
            // than the last.
            QVERIFY(*books.first().timestamp->date >= *books.last().timestamp->date);
            break;
        case LibraryStore::Sort::title:
            QCOMPARE(books.first().title, "Livre 0000");
            // Titles count from 0000, so index 60 is the first book of the second page: it shows
            // that the order carries on across the page boundary.
            QCOMPARE(books.at(60).title, "Livre 0060");
            QCOMPARE(books.last().title, "Livre 0129");
            break;
        case LibraryStore::Sort::author:
            // Only the two ends are compared: the list begins with this author and has moved on to
            // another by its last book.
            QCOMPARE(books.first().authors, QStringList{"Auteur 0"});
            QVERIFY(books.last().authors != QStringList{"Auteur 0"});
            break;
        }
    }

    void searchesOnTheServer()
    {
        REQUIRE_FIXTURE(bulk, "LIRABEL_BULK_SERVERS");
        auto [settings, store] = connected(*bulk, "none");
        QVERIFY(store && store->client());
        LibraryStore library(*store->client(), settings->libraryID(), 60);
        // The spaces around the query must not affect the result. Among titles 0000 to 0129,
        // "Livre 012" matches 0120 to 0129, ten books, which fit in one page, so the end is
        // reached without loadMore().
        library.setSearchText(QStringLiteral("  title:\"Livre 012\"  "));
        library.setSort(LibraryStore::Sort::title);
        QVERIFY(finishLoad(library, [&] { library.reload(); }));
        QCOMPARE(library.total(), 10);
        QCOMPARE(library.books().size(), 10);
        QCOMPARE(library.books().first().title, "Livre 0120");
        QVERIFY(library.reachedEnd());
    }

    void preparesByDownloadAndByConversion()
    {
        REQUIRE_FIXTURE(servers, "LIRABEL_CALIBRE_SERVERS");
        auto [settings, store] = connected(*servers, "none");
        QVERIFY(store && store->client());
        store->selectLibrary("Principale");
        LibraryStore library(*store->client(), settings->libraryID(), 60);
        QVERIFY(finishLoad(library, [&] { library.reload(); }));
        const BookFileStore files(env->path("Books"));
        // The three preparations below share this record and the same files, so what one step
        // leaves behind is visible to the next.
        DownloadedBookStore downloads(files, env->path("Downloaded"));

        // A PDF is downloaded as it is.
        const auto *pdfBook = byTitle(library.books(), "Le Petit Prince");
        QVERIFY(pdfBook);
        BookPreparation pdf(LibraryBook(*pdfBook), store->client(), settings->libraryID(), files,
                            store->capabilities(), std::nullopt, &downloads);
        // The button's text depends on the book's formats: a readable one offers a download, and
        // the RTF copy further down offers a conversion.
        QCOMPARE(pdf.actionTitle(), "Télécharger et lire");
        pdf.start();
        QVERIFY(settle(pdf));
        QCOMPARE(pdf.phase().kind, Phase::Kind::ready);
        QCOMPARE(pdf.phase().format, "PDF");
        QFile pdfFile(pdf.phase().url);
        QVERIFY(pdfFile.open(QIODevice::ReadOnly));
        // PDF files begin with these characters, so an error page saved under the book's name
        // would fail here.
        QVERIFY(pdfFile.readAll().startsWith("%PDF"));
        // The client and the library together identify where a book comes from; the identifier
        // alone does not, as each library numbers its own books.
        const LibrarySource source = LibrarySource::of(*store->client(), settings->libraryID());
        QVERIFY(downloads.contains(pdfBook->id, source));

        // TXT is read as it is too: the TXT book is downloaded, not converted.
        // (Another suite may already have added an EPUB to it on the shared
        // server, so the first readable format listed is the one expected.)
        const auto *txtBook = byTitle(library.books(), "C++ en pratique");
        QVERIFY(txtBook);
        const LibraryBook txtValue(*txtBook);
        QVERIFY(txtValue.readableFormats().contains("TXT"));
        BookPreparation txt(txtValue, store->client(), settings->libraryID(), files,
                            store->capabilities(), std::nullopt, &downloads);
        QList<Phase> txtPhases;
        // Connected before start() so that the first phase is recorded too. Each signal stores a
        // copy of the phase at that moment.
        QObject::connect(&txt, &BookPreparation::phaseChanged, this, [&] { txtPhases << txt.phase(); });
        txt.start();
        QVERIFY(settle(txt));
        QCOMPARE(txt.phase().format, txtValue.readableFormats().first());
        for (const Phase &phase : txtPhases)
            QVERIFY(phase.kind != Phase::Kind::converting);

        // The same book seen without a readable format is converted to EPUB on
        // the server, from its TXT, with the job's percentage, then downloaded.
        LibraryBook unreadable(*txtBook);
        // Only this local copy loses its formats. The server still holds the TXT and can convert
        // from it.
        unreadable.formats = {"RTF"};
        // The previous step downloads an EPUB when that is the first readable format. Such a file
        // is removed here so that the conversion cannot find it already on disk.
        QFile::remove(files.forSource(source).fileURL(txtBook->id, "epub"));
        BookPreparation conversion(unreadable, store->client(), settings->libraryID(), files,
                                   store->capabilities(), std::nullopt, &downloads);
        QCOMPARE(conversion.actionTitle(), "Convertir en EPUB");
        QList<Phase> phases;
        QObject::connect(&conversion, &BookPreparation::phaseChanged, this, [&] { phases << conversion.phase(); });
        conversion.start();
        QVERIFY(settle(conversion));
        QVERIFY2(conversion.phase().kind == Phase::Kind::ready, qPrintable(conversion.phase().message));
        QCOMPARE(conversion.phase().format, "EPUB");
        // start() announces the request to the server before any percentage is known, so this
        // phase must come first.
        QCOMPARE(phases.first(), Phase::converting(0, "Demande au serveur…"));
        // Either sign that the job ended is enough: its final report, or the download that follows
        // it.
        QVERIFY(phases.contains(Phase::converting(100, "Terminé")) || phases.contains(Phase::downloading()));
        QFile epub(conversion.phase().url);
        QVERIFY(epub.open(QIODevice::ReadOnly));
        // An EPUB is a ZIP archive, and those begin with "PK".
        QVERIFY(epub.readAll().startsWith("PK"));
        // The same book and source were recorded by the TXT step, so the record must now give the
        // converted format.
        QCOMPARE(downloads.book(txtBook->id, source)->format, "EPUB");
    }

    void cancelsAConversion()
    {
        REQUIRE_FIXTURE(servers, "LIRABEL_CALIBRE_SERVERS");
        auto [settings, store] = connected(*servers, "none");
        QVERIFY(store && store->client());
        store->selectLibrary("Seconde");
        LibraryStore library(*store->client(), settings->libraryID(), 60);
        QVERIFY(finishLoad(library, [&] { library.reload(); }));
        QVERIFY(!library.books().isEmpty());
        const BookFileStore files(env->path("Books"));
        DownloadedBookStore downloads(files, env->path("Downloaded"));
        LibraryBook book(library.books().first());
        book.formats = {"RTF"};
        BookPreparation conversion(book, store->client(), settings->libraryID(), files, store->capabilities(),
                                   std::nullopt, &downloads);
        conversion.start();
        // Checked without running the event loop: start() has to enter this phase before it
        // returns.
        QCOMPARE(conversion.phase().kind, Phase::Kind::converting);
        const Phase asking = conversion.phase();
        // The job is started and the server reported on it once.
        QTRY_VERIFY_WITH_TIMEOUT(conversion.phase() != asking, 60000);
        // The new phase must still be a conversion; had the job failed or finished already, the
        // cancel below would test nothing.
        QCOMPARE(conversion.phase().kind, Phase::Kind::converting);
        conversion.cancel();
        // cancel() must reset the phase at once, without waiting for the workers.
        QCOMPARE(conversion.phase(), Phase::notStarted());
        // Whatever the server or the client still answer changes nothing.
        QVERIFY(drainWorkers(nullptr, 120000));
        QCOMPARE(conversion.phase(), Phase::notStarted());
        // Hidden files count as well, so a partial download left behind would fail this check.
        QVERIFY(filesBelow(files.root()).isEmpty());
        QVERIFY(downloads.books().isEmpty());
    }

    // Both libraries of the fixture number their books from 1: book 1 of
    // "Seconde" is not book 1 of "Principale", on this server or another.
    void librariesWithOverlappingIdentifiersKeepTheirOwnFiles()
    {
        REQUIRE_FIXTURE(servers, "LIRABEL_CALIBRE_SERVERS");
        auto [settings, store] = connected(*servers, "none");
        QVERIFY(store && store->client());
        const BookFileStore files(env->path("Books"));
        DownloadedBookStore downloads(files, env->path("Downloaded"));

        const auto second = loadLibrary(*store, *settings, "Seconde");
        QVERIFY(second);
        // Copied from the LibraryStore because the connection moves to the other library below,
        // while this client is needed afterwards.
        const CalibreKit::CalibreClient secondClient = second->client();
        const auto *secondBook = byTitle(second->books(), "Seconde bibliothèque");
        QVERIFY(secondBook);

        const auto first = loadLibrary(*store, *settings, "Principale");
        QVERIFY(first);
        const CalibreKit::CalibreClient firstClient = first->client();
        // Searches by identifier, not by title, to get the one book of this library that could be
        // confused with the other. The title check below confirms that they are different books.
        const auto sameID = std::find_if(first->books().cbegin(), first->books().cend(),
            [&](const CalibreKit::CalibreBook &book) { return book.id == secondBook->id; });
        QVERIFY(sameID != first->books().cend());
        QVERIFY(sameID->title != secondBook->title);

        BookPreparation firstPreparation(LibraryBook(*sameID), firstClient, QStringLiteral("Principale"),
            files, store->capabilities(), std::nullopt, &downloads);
        // This download runs first so that a file and a record with the shared identifier exist
        // before the other library's book is looked up.
        firstPreparation.start();
        QVERIFY(settle(firstPreparation));
        QVERIFY2(firstPreparation.phase().kind == Phase::Kind::ready,
            qPrintable(firstPreparation.phase().message));

        // The other library's book of the same identifier is still to
        // download: the library does not list it as on the device, and knows
        // no file for it.
        LocalLibraryStore local(env->path("LocalLibrary"), nullptr, env->path("Positions"));
        UnifiedLibrary unified(&local, &downloads, second.get());
        // Called once the first file is on disk, so that adoption has something it could wrongly
        // attach to the second library's book.
        unified.adoptDownloadedFiles();
        QVERIFY(!unified.isOnDevice(LibraryBook(*secondBook)));
        QCOMPARE(unified.fileURL(LibraryBook(*secondBook)), std::nullopt);
        BookPreparation secondPreparation(LibraryBook(*secondBook), secondClient, QStringLiteral("Seconde"),
            files, store->capabilities(), std::nullopt, &downloads);
        // A new preparation looks for an existing file when it is built. It must not take the
        // first library's file for its own, or it would not be at notStarted.
        QCOMPARE(secondPreparation.phase(), Phase::notStarted());
        QCOMPARE(secondPreparation.actionTitle(), "Télécharger et lire");
        QVERIFY(
            !downloads.contains(secondBook->id, LibrarySource::of(secondClient, QStringLiteral("Seconde"))));
        secondPreparation.start();
        QVERIFY(settle(secondPreparation));
        QVERIFY2(secondPreparation.phase().kind == Phase::Kind::ready,
            qPrintable(secondPreparation.phase().message));
        // Different paths alone would not show that each file has its own content, so the bytes
        // are compared as well.
        QVERIFY(secondPreparation.phase().url != firstPreparation.phase().url);
        QFile firstFile(firstPreparation.phase().url);
        QFile secondFile(secondPreparation.phase().url);
        QVERIFY(firstFile.open(QIODevice::ReadOnly) && secondFile.open(QIODevice::ReadOnly));
        QVERIFY(firstFile.readAll() != secondFile.readAll());
        // Two records with one identifier: the second download must be added beside the first, not
        // replace it.
        QCOMPARE(downloads.books().size(), 2);
        // adoptDownloadedFiles() is not called again, so the unified library has to see the new
        // record by itself.
        QVERIFY(unified.isOnDevice(LibraryBook(*secondBook)));
        QCOMPARE(unified.fileURL(LibraryBook(*secondBook)), secondPreparation.phase().url);

        // The same library on another server (the fixture's digest one) is
        // another source as well.
        auto [digestSettings, digestStore] = connected(*servers, "digest");
        QVERIFY(digestStore && digestStore->client());
        BookPreparation elsewhere(LibraryBook(*sameID), *digestStore->client(), QStringLiteral("Principale"),
            files, digestStore->capabilities(), std::nullopt, &downloads);
        // Book number and library name equal those of the first download, and only the server
        // differs. Nothing is started here: the initial phase alone shows that the first server's
        // file was not picked up.
        QCOMPARE(elsewhere.phase(), Phase::notStarted());
    }

    // Closing the book sheet lets the server's conversion go on; its EPUB is
    // downloaded and recorded all the same.
    void conversionGoesOnAfterTheSheetCloses()
    {
        REQUIRE_FIXTURE(servers, "LIRABEL_CALIBRE_SERVERS");
        auto [settings, store] = connected(*servers, "none");
        QVERIFY(store && store->client());
        const auto library = loadLibrary(*store, *settings, "Seconde");
        QVERIFY(library);
        const BookFileStore files(env->path("Books"));
        DownloadedBookStore downloads(files, env->path("Downloaded"));
        LibraryBook book(library->books().first());
        book.formats = { "RTF" }; // only the server can make it readable
        // Worked out before the preparation is destroyed, since it is the key for finding the
        // result in the download records.
        const LibrarySource source = LibrarySource::of(library->client(), library->libraryID());
        auto conversion = std::make_unique<BookPreparation>(book, library->client(), library->libraryID(), files,
            store->capabilities(), std::nullopt, &downloads);
        conversion->start();
        QCOMPARE(conversion->phase().kind, Phase::Kind::converting);
        // Destroys the preparation in the middle of its job. files and downloads are declared
        // before it and live until the test ends, so the work that continues still has somewhere
        // to deliver the EPUB.
        conversion.reset();
        // No preparation is left to report a phase, so the test keeps asking the records, for up
        // to two minutes.
        QTRY_VERIFY_WITH_TIMEOUT(downloads.contains(book.id, source), 120000);
        QCOMPARE(downloads.book(book.id, source)->format, "EPUB");
        // The path comes from the record this time, which shows that the record leads to a real
        // file.
        QFile epub(*downloads.fileURL(book.id, source));
        QVERIFY(epub.open(QIODevice::ReadOnly));
        QVERIFY(epub.readAll().startsWith("PK"));
    }
};
LIRABEL_TEST(RealServerLibraryTests);

#include "tst_RealServerLibrary.moc"
