/*
 * Drives BookPreparation through its phases (found on disk, downloading, converting, ready,
 * failed) and checks what each path leaves behind. A test builds a preparation over the fixture's
 * file store and download record, starts it, then waits with settle() or a QTRY macro, because
 * results come back through the event loop. It then compares the phase with the requests the
 * server saw, the files on disk and the recorded books. Tests about cancelling or closing follow a
 * fixed order: hold a request path before start(), wait until the server is holding, act, then
 * release. Without that order the request could end before the action under test.
 */
#include "CalibreKit/URLSessionTransport.h"
#include "FakeCalibreServer.h"
#include "LirabelUI/library/BookPreparation.h"
#include "LirabelUI/library/DownloadedBookStore.h"
#include "tests/calibre/LoopbackPeer.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestRegistry.h"
#include "tests/support/WorkerDrain.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using Phase = BookPreparation::Phase;

namespace {

// Leaves the book's source at its default. The tests use such a book as one listed by the
// connected server, and set the source afterwards when the book must belong to a known or foreign
// server.
LibraryBook serverBook(qint64 id, const QStringList &formats)
{
    LibraryBook book;
    book.id = id;
    book.title = QStringLiteral("Livre %1").arg(id);
    book.formats = formats;
    return book;
}

// A file that cannot be opened reads as empty, so comparing with non-empty expected bytes also
// proves that the file exists.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Waits until the preparation leaves its busy phases.
bool settle(BookPreparation &preparation, int timeout = 10000)
{
    // qWaitFor runs the event loop while it polls, which lets results posted by workers reach the
    // preparation. Both conditions count: the phase may have changed while work is still winding
    // down.
    const bool idle
        = QTest::qWaitFor([&] { return !preparation.phase().isBusy() && !preparation.hasWork(); }, timeout);
    // After a timeout the answer is still true if the phase is no longer busy. A true result
    // therefore does not prove that hasWork() is false, and a test that relies on this has to
    // check it itself.
    return idle || !preparation.phase().isBusy();
}

} // namespace

// Fixture shared by the tests below: one environment, one server, one file store and one download
// record, rebuilt by init() before each test so that canned files, holds and request logs start
// afresh.
class BookPreparationTests : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestEnvironment> env;
    // Shared with each client that client() makes, so a request still running on a worker keeps
    // its server alive after the preparation is gone.
    std::shared_ptr<FakeCalibreServer> server;
    std::unique_ptr<BookFileStore> files;
    std::unique_ptr<DownloadedBookStore> downloads;

    // Nothing is dialled at this address, as the fake server takes the transport's place. The
    // address still matters: it shows up in expected error texts, and it must equal the one in
    // source() for bookPath() to point at the folder where downloads land.
    CalibreKit::CalibreClient client() const
    {
        CalibreKit::CalibreClient client(
            CalibreKit::CalibreServer{QUrl("http://127.0.0.1:1"), std::nullopt, std::nullopt}, server);
        // The fake server's jobs take no time: their state is asked for at once.
        client.setConversionPolling({std::chrono::milliseconds(1), std::chrono::milliseconds(1)});
        return client;
    }
    // The defaults describe a connected book of the library "Principale" with the full set of
    // capabilities. Passing connected as false gives the preparation no client, and existing is
    // the path of a file already known for the book. The download record goes in as a raw pointer,
    // so the fixture has to keep it alive for as long as a run may use it.
    std::unique_ptr<BookPreparation> prepare(const LibraryBook &book, bool connected = true,
                                             ServerCapabilities capabilities = ServerCapabilities::all(),
                                             std::optional<QString> existing = {})
    {
        return std::make_unique<BookPreparation>(
            book, connected ? std::optional(client()) : std::nullopt, QStringLiteral("Principale"), *files,
            capabilities, existing, downloads.get());
    }
    // The source of the fake server's library "Principale", where its books' files lie.
    static LibrarySource source() { return { "http://127.0.0.1:1", "Principale" }; }
    // Builds a path in the folder that the file store assigns to source(). It does not check that
    // the file exists, so tests use it both to plant files and to look for results.
    QString bookPath(const QString &name) const
    {
        return QDir(files->forSource(source()).root()).filePath(name);
    }
    // Everything in the books folder and below, hidden entries included.
    QStringList allEntries() const
    {
        QStringList entries;
        // The System flag adds entries such as broken links, which the other filters would leave
        // out.
        QDirIterator it(files->root(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
            QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString entry = it.next();
            // Folders are skipped because a download may create the library's folder and leave it
            // there. An empty result thus means that no file is left, at whatever depth.
            if (!QFileInfo(entry).isDir())
                entries.append(entry);
        }
        return entries;
    }

private slots:
    // The order matters: both stores take their paths from env, and the download record is built
    // on the file store.
    void init()
    {
        env = std::make_unique<TestEnvironment>();
        server = std::make_shared<FakeCalibreServer>();
        files = std::make_unique<BookFileStore>(env->path("Books"));
        downloads = std::make_unique<DownloadedBookStore>(*files, env->path("Downloaded"));
    }
    // The download record goes first because its folder belongs to env. The file store and the
    // server stay until the next init() replaces them.
    void cleanup()
    {
        downloads.reset();
        env.reset();
    }

    // Each row gives the book's formats and the state of the connection, then the button expected
    // for them. An empty reason stands for no reason at all.
    void buttonRules_data()
    {
        QTest::addColumn<QStringList>("formats");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<bool>("conversion");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("canStart");
        QTest::addColumn<QString>("reason");
        QTest::newRow("readable") << QStringList{"MOBI", "PDF"} << true << true << "Télécharger et lire" << true << "";
        QTest::newRow("no formats") << QStringList{} << true << true << "Aucun fichier" << false
                                    << "Ce livre n'a aucun fichier dans la bibliothèque.";
        // The title is the same as for a connected book; being offline changes whether the button
        // can be used and why, not what it says.
        QTest::newRow("not connected") << QStringList{"PDF"} << false << true << "Télécharger et lire" << false
                                       << "Ce livre vient d'un serveur Calibre qui n'est pas connecté.";
        // "… et lire" only where the reader then shows the pages: a PDF, not
        // an EPUB or a text, which it only names; a conversion gives an EPUB.
        QTest::newRow("readable after the pages it does not show")
            << QStringList { "EPUB", "PDF" } << true << true << "Télécharger et lire" << true << "";
        QTest::newRow("epub only") << QStringList { "EPUB" } << true << true << "Télécharger (EPUB)" << true
                                   << "";
        // The format is given in lower case and expected as TXT in the title, so recognising a
        // format must not depend on its case.
        QTest::newRow("text only") << QStringList { "txt" } << true << true << "Télécharger (TXT)" << true
                                   << "";
        QTest::newRow("conversion offered")
            << QStringList { "MOBI" } << true << true << "Convertir en EPUB" << true << "";
        // The title still names the conversion though it cannot start. The reason lists the
        // formats in the book's own order, joined by a comma.
        QTest::newRow("conversion missing")
            << QStringList { "MOBI", "AZW3" } << true << false << "Convertir en EPUB" << false
            << "Seul MOBI, AZW3 est disponible, et ce serveur n'expose pas la conversion. Convertis-le en "
               "EPUB dans Calibre, ou branche-toi sur un calibre-server.";
        // An audiobook needs no conversion, so a server that offers none does not block it.
        QTest::newRow("audiobook") << QStringList{"AUDIOBOOK"} << true << false << "Télécharger et lire" << true << "";
    }
    void buttonRules()
    {
        QFETCH(QStringList, formats);
        QFETCH(bool, connected);
        QFETCH(bool, conversion);
        QFETCH(QString, title);
        QFETCH(bool, canStart);
        QFETCH(QString, reason);
        // Starts from the full set and changes one flag, so a refusal in a connected row cannot
        // come from another capability.
        ServerCapabilities capabilities = ServerCapabilities::all();
        capabilities.serverSideConversion = conversion;
        auto preparation = prepare(serverBook(5, formats), connected, capabilities);
        QCOMPARE(preparation->phase(), Phase::notStarted());
        QCOMPARE(preparation->actionTitle(), title);
        QCOMPARE(preparation->canStart(), canStart);
        // An absent reason and an empty one compare equal here, which lets the data rows use a
        // plain string.
        QCOMPARE(preparation->unavailableReason().value_or(QString()), reason);
        // A button that is off must also be harmless when pressed: start() may neither begin work
        // nor send a request.
        if (!canStart) {
            preparation->start();
            QVERIFY(!preparation->hasWork());
            QVERIFY(server->paths().isEmpty());
        }
    }

    // The known path decides the format by its extension, even against the book's list:
    // "/x/12.pdf" for a book listing EPUB gives PDF. Without an extension, the book's first format
    // is taken as written, here "epub" in lower case.
    void readyAtOnceForAKnownFile_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("formats");
        QTest::addColumn<QString>("format");
        QTest::newRow("extension") << "/x/12.pdf" << QStringList{"EPUB"} << "PDF";
        QTest::newRow("audiobook folder") << "/x/3.audiobook" << QStringList{"AUDIOBOOK"} << "AUDIOBOOK";
        QTest::newRow("no extension") << "/x/livre" << QStringList{"epub", "PDF"} << "epub";
    }
    void readyAtOnceForAKnownFile()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, formats);
        QFETCH(QString, format);
        auto preparation = prepare(serverBook(12, formats), true, ServerCapabilities::all(), file);
        // Nothing creates the /x paths, so the path handed in is taken at its word and the phase
        // is ready straight from construction.
        QCOMPARE(preparation->phase(), Phase::ready(file, format));
        QCOMPARE(preparation->actionTitle(), "Lire");
        // Starting a preparation that is already ready must not launch a second fetch.
        preparation->start();
        QVERIFY(!preparation->hasWork());
    }

    void readyWhenTheBookFileStoreHoldsAReadableFile()
    {
        // The file has to be there before the preparation is built, since the phase is compared
        // without a start() in between.
        writeTestFile(bookPath("12.pdf"), "pdf");
        LibraryBook downloaded = serverBook(12, { "MOBI", "PDF" });
        // No client is passed, so the book itself has to say which server and library its file
        // belongs to.
        downloaded.source = source();
        auto preparation = prepare(downloaded, false);
        QCOMPARE(preparation->phase(), Phase::ready(bookPath("12.pdf"), "PDF"));
        QVERIFY(downloads->books().isEmpty()); // found, not recorded
        // No extension and no formats: the search of the book file store decides.
        auto none = prepare(serverBook(12, {}), false, ServerCapabilities::all(), QStringLiteral("/x/sans"));
        // The file 12.pdf is still on disk, but this book has no source of its own and lists no
        // formats, so nothing ties it to that file.
        QCOMPARE(none->phase(), Phase::notStarted());
    }

    void downloadsThePagesTheReaderShowsFirst_data()
    {
        QTest::addColumn<QStringList>("formats");
        QTest::addColumn<QString>("format");
        QTest::newRow("mobi then pdf") << QStringList{"MOBI", "PDF"} << "PDF";
        // The PDF, whose pages the reader shows, before an EPUB it only names.
        QTest::newRow("epub then pdf") << QStringList{"EPUB", "PDF"} << "PDF";
        // With no PDF in the list, the TXT listed first is taken and not the EPUB.
        QTest::newRow("txt then epub") << QStringList{"TXT", "EPUB"} << "TXT";
    }
    void downloadsThePagesTheReaderShowsFirst()
    {
        QFETCH(QStringList, formats);
        QFETCH(QString, format);
        // The fake server keys its files by book id and format in capitals, such as "7/PDF".
        server->files.insert("7/" + format, "contenu " + format.toUtf8());
        auto preparation = prepare(serverBook(7, formats));
        // The list keeps each phase change in order, so the comparison below catches a skipped,
        // repeated or extra phase that a check of the final phase would miss.
        QList<Phase::Kind> kinds;
        QObject::connect(preparation.get(), &BookPreparation::phaseChanged, this,
                         [&] { kinds << preparation->phase().kind; });
        preparation->start();
        QVERIFY(settle(*preparation));
        const QString path = bookPath("7." + format.toLower());
        QCOMPARE(preparation->phase(), Phase::ready(path, format));
        QCOMPARE(kinds, (QList<Phase::Kind>{Phase::Kind::downloading, Phase::Kind::ready}));
        QCOMPARE(readFile(path), "contenu " + format.toUtf8());
        // One request in all: the chosen format is fetched directly, with no attempt at the other
        // formats first.
        QCOMPARE(server->paths(), QStringList{"/get/" + format + "/7/Principale"});
        QCOMPARE(downloads->books().size(), 1);
        QCOMPARE(downloads->books().first().format, format);
        // The body is "contenu " plus the format, and the first part is 8 bytes long. For PDF the
        // record must therefore show 8 + 3 = 11 bytes.
        QCOMPARE(downloads->books().first().byteCount, 8 + format.size());
        QVERIFY(!preparation->hasWork());
    }

    void convertsThenDownloadsTheProducedFormat()
    {
        server->files.insert("9/EPUB", "epub converti");
        auto preparation = prepare(serverBook(9, {"MOBI"}));
        QList<Phase> phases;
        QObject::connect(preparation.get(), &BookPreparation::phaseChanged, this,
                         [&] { phases << preparation->phase(); });
        preparation->start();
        // start() sets this phase before it returns. No event has been processed yet, so it cannot
        // depend on an answer from the server.
        QCOMPARE(preparation->phase(), Phase::converting(0, "Demande au serveur…"));
        QVERIFY(settle(*preparation));
        QCOMPARE(preparation->phase(), Phase::ready(bookPath("9.epub"), "EPUB"));
        // The steps at 25 and 75 come from the server's status answers. The test looks for them
        // anywhere in the list, leaving room for further phases around them.
        QVERIFY(phases.contains(Phase::converting(25, "Mise en forme du texte…")));
        QVERIFY(phases.contains(Phase::converting(75, "Mise en forme du texte…")));
        QVERIFY(phases.contains(Phase::downloading()));
        QCOMPARE(readFile(bookPath("9.epub")), "epub converti");
        QCOMPARE(downloads->books().first().format, "EPUB");
    }

    void convertedFileAlreadyOnDeviceIsNotDownloaded()
    {
        auto preparation = prepare(serverBook(9, {"MOBI"}));
        // Written after the preparation is built, so the file is met at the end of the conversion
        // rather than at construction.
        writeTestFile(bookPath("9.epub"), "ancien");
        preparation->start();
        QVERIFY(settle(*preparation));
        QCOMPARE(preparation->phase(), Phase::ready(bookPath("9.epub"), "EPUB"));
        // The server has no file for 9/EPUB, so an attempted download would also have ended in a
        // failure instead of ready.
        QCOMPARE(server->count("/get/"), 0);
        // A file met at the end of a run is recorded, unlike one found at construction, which is
        // offered without an entry.
        QCOMPARE(downloads->books().size(), 1);
    }

    void unsafeProducedFormatFailsAndWritesNothing()
    {
        // The server names the format it produced, and that name becomes part of a file name. This
        // one holds path separators and would lead out of the books folder.
        server->convertedFormat = "../../evil";
        auto preparation = prepare(serverBook(9, {"MOBI"}));
        preparation->start();
        QVERIFY(settle(*preparation));
        QCOMPARE(preparation->phase().kind, Phase::Kind::failed);
        QVERIFY(preparation->phase().message.contains("format de fichier invalide"));
        // The name has to be refused before the download, not when the file is written.
        QCOMPARE(server->count("/get/"), 0);
        QVERIFY(QDir(files->root()).entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty());
        QVERIFY(downloads->books().isEmpty());
    }

    void serverErrorFailsWithItsTextAndRetryWorks()
    {
        auto preparation = prepare(serverBook(4, {"PDF"}));
        preparation->start();
        QVERIFY(settle(*preparation));
        // No file was given to the server for 4/PDF, so it answers that it is missing. The text
        // names the format and ends with the exact request.
        QCOMPARE(preparation->phase(),
            Phase::failed("Le serveur n'a pas le fichier PDF de ce livre\u00a0: il a peut-être été retiré de la "
                          "bibliothèque Calibre.\nGET http://127.0.0.1:1/get/PDF/4/Principale"));
        // A failure is not final: the same object can start again and must fetch the file that has
        // been added since.
        QVERIFY(preparation->canStart());
        server->files.insert("4/PDF", "pdf");
        preparation->start();
        QVERIFY(settle(*preparation));
        QCOMPARE(preparation->phase().kind, Phase::Kind::ready);
    }

    void cancelledDownloadWritesNothingWhenItEnds()
    {
        server->files.insert("7/PDF", "pdf");
        server->hold("/get/");
        auto preparation = prepare(serverBook(7, {"PDF"}));
        preparation->start();
        QTRY_VERIFY(server->isHolding());
        preparation->cancel();
        // cancel() takes effect at once, while the server is still holding the request.
        QCOMPARE(preparation->phase(), Phase::notStarted());
        QVERIFY(!preparation->hasWork());
        server->release();
        QVERIFY(drainWorkers()); // the download's late end has come back
        // Shows that the request did reach the server, so the checks that follow prove its result
        // was dropped and not that nothing was sent.
        QCOMPARE(server->count("/get/"), 1);
        QCOMPARE(preparation->phase(), Phase::notStarted());
        QVERIFY(!QFile::exists(bookPath("7.pdf")));
        QVERIFY(downloads->books().isEmpty());
    }

    void cancelledConversionIgnoresLateProgress()
    {
        // Holding the status request stops the run when the job already exists on the server, so
        // that there is a job to abort.
        server->hold("/conversion/status/");
        auto preparation = prepare(serverBook(9, {"MOBI"}));
        preparation->start();
        QTRY_VERIFY(server->isHolding());
        preparation->cancel();
        QCOMPARE(preparation->phase(), Phase::notStarted());
        server->release();
        QVERIFY(drainWorkers()); // the held status check's late answer has come back
        QCOMPARE(preparation->phase(), Phase::notStarted());
        // The client asked the server to abort the job it left.
        QTRY_VERIFY(std::any_of(server->queries().cbegin(), server->queries().cend(),
                                [](const QUrlQuery &q) { return q.hasQueryItem("abort_job"); }));
    }

    void restartSupersedesTheEarlierRun()
    {
        server->files.insert("7/PDF", "second");
        server->hold("/get/");
        auto preparation = prepare(serverBook(7, {"PDF"}));
        preparation->start();
        QTRY_VERIFY(server->isHolding());
        preparation->cancel();
        // Moves the hold to a path that no request uses. The second download can pass while the
        // first still waits for release().
        server->hold("/none");
        preparation->start();
        QVERIFY(settle(*preparation));
        QCOMPARE(preparation->phase(), Phase::ready(bookPath("7.pdf"), "PDF"));
        server->release();
        QVERIFY(drainWorkers()); // the first run's late download has come back
        QCOMPARE(server->count("/get/"), 2);
        // The first run's late end must not disturb the phase that the second run has reached.
        QCOMPARE(preparation->phase(), Phase::ready(bookPath("7.pdf"), "PDF"));
        // Two downloads were requested for the same book, but it may have one entry in the record.
        QCOMPARE(downloads->books().size(), 1);
    }

    void downloadInFlightIsRecordedAfterTheSheetCloses()
    {
        server->files.insert("7/PDF", "pdf");
        server->hold("/get/");
        auto preparation = prepare(serverBook(7, {"PDF"}));
        preparation->start();
        QTRY_VERIFY(server->isHolding());
        // Destroying the preparation stands for closing the sheet. Unlike cancel(), it lets the
        // transfer go on to be written and recorded.
        preparation.reset();
        server->release();
        QTRY_COMPARE(downloads->books().size(), 1);
        QCOMPARE(readFile(bookPath("7.pdf")), "pdf");
    }

    void conversionInFlightGoesOnAfterTheSheetCloses()
    {
        server->files.insert("9/EPUB", "epub converti");
        server->hold("/conversion/status/");
        auto preparation = prepare(serverBook(9, { "MOBI" }));
        preparation->start();
        QTRY_VERIFY(server->isHolding());
        preparation.reset();
        server->release();
        QTRY_COMPARE_WITH_TIMEOUT(downloads->books().size(), 1, 10000);
        QCOMPARE(downloads->books().first().format, "EPUB");
        QCOMPARE(readFile(bookPath("9.epub")), "epub converti");
        // Closing the sheet must not count as cancelling: no request may have asked the server to
        // abort the job.
        for (const QUrlQuery &query : server->queries())
            QVERIFY(!query.hasQueryItem("abort_job"));
    }

    // Only quitting stops a conversion whose sheet is closed, so the exit
    // never waits for it; the server is asked to abort the job.
    void quittingStopsAConversionWhoseSheetIsClosed()
    {
        server->hold("/conversion/status/");
        auto preparation = prepare(serverBook(9, {"MOBI"}));
        preparation->start();
        QTRY_VERIFY(server->isHolding());
        preparation.reset();
        // The signal is private to QCoreApplication, so it is raised by name through the
        // meta-object. With a direct connection type it is raised before the call returns, and the
        // test process itself does not quit.
        QVERIFY(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
        QTRY_VERIFY(std::any_of(server->queries().cbegin(), server->queries().cend(),
            [](const QUrlQuery &q) { return q.hasQueryItem("abort_job"); }));
        server->release(); // the abort request waits at the hold too
        QVERIFY(downloads->books().isEmpty());
        // The aborted conversion must not move on to its download.
        QCOMPARE(server->count("/get/"), 0);
    }

    // The body streams to a temporary file beside the book's: a download cut
    // short or cancelled midway leaves no file, partial or temporary.
    void interruptedDownloadLeavesNoFile()
    {
        server->files.insert("7/PDF", QByteArray(4096, 'p'));
        // The body is 4096 bytes long and breaks off after 1000, so some bytes have arrived before
        // the failure.
        server->cutDownloadsAt = 1000;
        auto preparation = prepare(serverBook(7, { "PDF" }));
        preparation->start();
        QVERIFY(settle(*preparation));
        QCOMPARE(preparation->phase().kind, Phase::Kind::failed);
        QVERIFY(allEntries().isEmpty());
        QVERIFY(downloads->books().isEmpty());
    }

    // The same over libcurl: a loopback peer that closes the connection
    // before the announced length.
    void downloadCutByTheServerLeavesNoFile()
    {
        // Announces 100000 bytes, sends 5000 and closes. The length that does not match is what
        // reveals the cut.
        LoopbackPeer peer([](const QByteArray &) {
            return QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\nConnection: close\r\n\r\n")
                + QByteArray(5000, 'p');
        });
        const CalibreKit::CalibreClient real(
            CalibreKit::CalibreServer { QUrl(peer.url()), std::nullopt, std::nullopt },
            std::make_shared<CalibreKit::URLSessionTransport>(5.0));
        // Built directly because prepare() would supply the fake server's client.
        BookPreparation preparation(serverBook(7, { "PDF" }), real, QStringLiteral("Principale"), *files,
            ServerCapabilities::all(), std::nullopt, downloads.get());
        preparation.start();
        QVERIFY(settle(preparation));
        QCOMPARE(preparation.phase().kind, Phase::Kind::failed);
        QVERIFY(allEntries().isEmpty());
        QVERIFY(downloads->books().isEmpty());
    }

    void cancelledDownloadMidwayLeavesNoFile()
    {
        server->files.insert("7/PDF", QByteArray(4096, 'p'));
        server->cutDownloadsAt = 1000;
        // Makes the fake pause after the first bytes instead of ending the transfer, which gives
        // the test a moment to cancel with a partial body under way.
        server->stopMidway = true;
        // Created before the guard below, so the guard's cancel() runs while the preparation still
        // exists.
        auto preparation = prepare(serverBook(7, { "PDF" }));
        // The fake waits for the stop: whatever fails below, it gets one.
        const auto stopAtEnd = qScopeGuard([&] { preparation->cancel(); });
        preparation->start();
        QTRY_VERIFY(server->isMidway());
        QVERIFY(!QFile::exists(bookPath("7.pdf"))); // the first bytes are not the book
        preparation->cancel();
        QCOMPARE(preparation->phase(), Phase::notStarted());
        // Retried because the worker clears its temporary file after cancel() has returned.
        QTRY_VERIFY(allEntries().isEmpty());
        QVERIFY(downloads->books().isEmpty());
    }

    // Book 3 of the library "Seconde" is not book 3 of "Principale": the
    // file of the one is never offered for the other, and each download
    // keeps to its own folder and entry.
    void aFileOfAnotherLibraryIsNeverOfferedForThisOne()
    {
        writeTestFile(bookPath("3.pdf"), "principale");
        downloads->record(serverBook(3, { "PDF" }), "PDF", source());
        server->files.insert("3/PDF", "seconde");
        const CalibreKit::CalibreClient secondClient = client();
        // Built directly because prepare() fixes the library to "Principale". Both libraries share
        // the same server address, so the library name alone has to keep the books apart.
        BookPreparation second(serverBook(3, { "PDF" }), secondClient, QStringLiteral("Seconde"), *files,
            ServerCapabilities::all(), std::nullopt, downloads.get());
        QCOMPARE(second.phase(), Phase::notStarted());
        QCOMPARE(second.actionTitle(), "Télécharger et lire");
        second.start();
        QVERIFY(settle(second));
        QCOMPARE(second.phase().kind, Phase::Kind::ready);
        QCOMPARE(server->paths(), QStringList { "/get/PDF/3/Seconde" });
        // The contents differ between the two libraries, so reading both files shows that neither
        // overwrote the other.
        QCOMPARE(readFile(second.phase().url), "seconde");
        QCOMPARE(readFile(bookPath("3.pdf")), "principale");
        const LibrarySource secondSource { "http://127.0.0.1:1", "Seconde" };
        QCOMPARE(downloads->books().size(), 2);
        // The record is looked up by id and source together; the id 3 alone would fit both
        // entries.
        QCOMPARE(downloads->fileURL(3, secondSource), second.phase().url);
        QCOMPARE(downloads->fileURL(3, source()), bookPath("3.pdf"));
    }

    // A downloaded book of another server cannot be fetched through this one.
    void aBookOfAnotherServerIsNotFetchedThroughThisClient()
    {
        LibraryBook elsewhere = serverBook(3, { "PDF" });
        // The library has the same name as the connected one, so the server address has to make
        // the difference.
        elsewhere.source = LibrarySource { "https://autre.example:443", "Principale" };
        auto preparation = prepare(elsewhere);
        QVERIFY(!preparation->canStart());
        QCOMPARE(
            preparation->unavailableReason(), "Ce livre vient d'un serveur Calibre qui n'est pas connecté.");
        preparation->start();
        QVERIFY(server->paths().isEmpty());
    }

    void cancelWhenFailedOrReadyKeepsThePhase()
    {
        // The known path makes this preparation ready at once. cancel() then has no run to stop
        // and must not send the phase back to its start.
        auto preparation = prepare(serverBook(7, {"PDF"}), true, ServerCapabilities::all(), QStringLiteral("/x/7.pdf"));
        preparation->cancel();
        QCOMPARE(preparation->phase().kind, Phase::Kind::ready);
    }
};
LIRABEL_TEST(BookPreparationTests);

#include "tst_BookPreparation.moc"
