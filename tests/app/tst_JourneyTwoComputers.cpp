#include "CalibreKit/CalibreClient.h"
#include "CalibreKit/URLSessionTransport.h"
#include "Lirabel/LirabelApplication.h"
#include "Lirabel/MainWindow.h"
#include "LirabelUI/core/AppSettings.h"
#include "LirabelUI/core/FileWriteQueue.h"
#include "LirabelUI/core/ReadingLocationStore.h"
#include "LirabelUI/core/UnsentPositions.h"
#include "LirabelUI/core/widgets/ResumedElsewhereBar.h"
#include "LirabelUI/library/ConnectionStore.h"
#include "LirabelUI/library/UnifiedLibrary.h"
#include "LirabelUI/library/widgets/BookDetailView.h"
#include "LirabelUI/library/widgets/LibraryGridModel.h"
#include "LirabelUI/library/widgets/LibraryView.h"
#include "LirabelUI/reader/widgets/PDFController.h"
#include "LirabelUI/reader/widgets/PDFReaderView.h"
#include "LirabelUI/reader/widgets/ReaderView.h"

#include "tests/app/AppTestSupport.h"
#include "tests/app/Computers.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/ServerClockWait.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestRegistry.h"
#include "tests/support/WorkerDrain.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QSettings>
#include <QtTest>

#include <memory>

namespace {
constexpr int serverTimeout = 60000;
const QString prince = QStringLiteral("Le Petit Prince");
} // namespace

// One calibre-server account read from two computers: two homes, each with
// its own settings, positions and name on the server, opened one after the
// other. Each opens the book where the other left it and says so, with a way back.
class JourneyTwoComputersTests : public QObject, public AppTestSupport::AppFixture
{
    Q_OBJECT

    QJsonObject fixture;
    qint64 bookID = 0;

    // The Basic server: the journeys beside this one read on the Digest one.
    QString serverAddress(const QString &mode = QStringLiteral("basic")) const
    {
        return fixture.value("servers").toObject().value(mode).toObject().value("url").toString();
    }

    CalibreKit::CalibreClient account(const QString &mode = QStringLiteral("basic")) const
    {
        const CalibreKit::CalibreServer server { QUrl(serverAddress(mode)),
            CalibreKit::CalibreServer::Credentials {
                fixture.value("user").toString(), fixture.value("password").toString() },
            std::nullopt };
        return CalibreKit::CalibreClient(server, std::make_shared<CalibreKit::URLSessionTransport>(30.0));
    }

    // Whether the server holds locator as the place of the book that device
    // sent (the journeys beside this one may keep records of their own there).
    bool serverHolds(const QString &device, const QString &locator) const
    {
        for (const CalibreKit::ReadingPosition &position :
            account().readingPositions(bookID, QStringLiteral("PDF"))) {
            if (position.device == device && ServerPlace::from(position)->location.locator == locator)
                return true;
        }
        return false;
    }

    bool start(const Computer &computer)
    {
        computer.enter();
        AppTestSupport::StartOptions options;
        options.defaultsFile = computer.defaultsFile();
        options.computer = computer.identity();
        options.settings = [this](AppSettings *settings) {
            settings->setServerURLText(serverAddress());
            settings->setUsername(fixture.value("user").toString());
            settings->setPassword(fixture.value("password").toString());
        };
        return startApp(std::move(options));
    }

    // Quits the application of the computer; false when a worker is still running.
    bool stop()
    {
        quitApp();
        return drainWorkers();
    }

    // Opens the book through its sheet's read button, as the user does;
    // with fromSource, the copy downloaded from that server.
    PDFReaderView *openPrince(const std::optional<QString> &fromServer = std::nullopt)
    {
        LibraryView *library = window->libraryView();
        std::optional<LibraryBook> book;
        (void)QTest::qWaitFor(
            [&] {
                for (int row = 0; row < library->gridModel()->rowCount(); ++row) {
                    const LibraryBook candidate = library->gridModel()->book(row);
                    const bool fromThere
                        = !fromServer || (candidate.source && candidate.source->server == *fromServer);
                    if (candidate.title == prince && fromThere)
                        book = candidate;
                }
                return book.has_value();
            },
            serverTimeout);
        if (!book)
            return nullptr;
        library->select(*book);
        BookDetailView *sheet = library->bookSheet();
        if (!sheet)
            return nullptr;
        // Downloaded once per computer, which opens the reader; read from
        // this computer's copy after.
        if (QAbstractButton *download
            = AppTestSupport::control(sheet, QStringLiteral("Télécharger et lire"))) {
            download->click();
        } else {
            QAbstractButton *read = AppTestSupport::control(sheet, QStringLiteral("Lire (PDF)"));
            if (!read)
                return nullptr;
            read->click();
        }
        ReaderView *reader = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                reader = AppTestSupport::visibleDialog<ReaderView>();
                return reader && reader->pdfReader() && reader->pdfReader()->controller()->pageCount() > 0;
            },
            serverTimeout);
        return reader && reader->pdfReader() ? reader->pdfReader() : nullptr;
    }

    // Turns pages with the page bar's "Page suivante" / "Page précédente" up to index.
    static bool turnTo(PDFReaderView *pdf, int index)
    {
        PDFController *controller = pdf->controller();
        while (controller->currentPage() != index) {
            const bool forward = controller->currentPage() < index;
            QAbstractButton *button = AppTestSupport::control(
                pdf, forward ? QStringLiteral("Page suivante") : QStringLiteral("Page précédente"));
            const int from = controller->currentPage();
            if (!button)
                return false;
            button->click();
            if (!QTest::qWaitFor([&] { return controller->currentPage() == from + (forward ? 1 : -1); }))
                return false;
        }
        return true;
    }

    // Reads on to page index as the user does, then closes the reader, which
    // pushes the running computer's place.
    bool readToAndClose(PDFReaderView *pdf, int index)
    {
        if (!turnTo(pdf, index))
            return false;
        AppTestSupport::visibleDialog<ReaderView>()->close();
        const QString device = app->computer().deviceName;
        return QTest::qWaitFor([&] { return serverHolds(device, QString::number(index)); }, serverTimeout);
    }

private slots:
    void initTestCase()
    {
        const auto document = AppTestSupport::fixtureServers();
        QVERIFY2(document, "the calibre-server fixture writes servers.json (run through ctest)");
        fixture = *document;
        const auto found = account().search(QStringLiteral("title:\"%1\"").arg(prince), 0, 1, "title", "asc");
        QCOMPARE(found.bookIDs.size(), 1);
        bookID = found.bookIDs.front();
    }
    void init()
    {
        enterHome();
        // No place of the book on either server, whatever the suites run before left there.
        for (const QString &mode : { QStringLiteral("basic"), QStringLiteral("digest") })
            QVERIFY(forgetServerPlaces(account(mode), bookID, QStringLiteral("PDF")));
    }
    void cleanup() { QVERIFY(leaveHome()); }

    void eachComputerOpensWhereTheOtherLeftOff()
    {
        Computer first { QStringLiteral("ordinateur du bureau") };
        QVERIFY(start(first));
        PDFReaderView *reader = openPrince();
        QVERIFY(reader);
        QVERIFY(readToAndClose(reader, 2));
        QVERIFY(stop());
        // The next reading later than this one on the server's clock, read to the second.
        QVERIFY(serverClockPasses(account()));

        {
            // A second computer, new on this account, opens at the first
            // one's page; it had no page of its own to go back to.
            Computer second { QStringLiteral("ordinateur du salon") };
            QVERIFY(start(second));
            reader = openPrince();
            QVERIFY(reader);
            QTRY_COMPARE_WITH_TIMEOUT(reader->controller()->currentPage(), 2, serverTimeout);
            ResumedElsewhereBar *bar = reader->resumedElsewhereBar();
            QTRY_VERIFY(bar->isVisible());
            QCOMPARE(bar->message(), QStringLiteral("Repris à la page 3, lue sur un autre appareil."));
            QVERIFY(bar->backButton()->isHidden());
            QVERIFY(readToAndClose(reader, 1));
            QVERIFY(stop());
            QVERIFY(serverClockPasses(account()));
        }

        // The first computer, back, follows the second one, and can go back to its own page.
        QVERIFY(start(first));
        reader = openPrince();
        QVERIFY(reader);
        QTRY_COMPARE_WITH_TIMEOUT(reader->controller()->currentPage(), 1, serverTimeout);
        ResumedElsewhereBar *bar = reader->resumedElsewhereBar();
        QTRY_VERIFY(bar->isVisible());
        QCOMPARE(bar->message(), QStringLiteral("Repris à la page 2, lue sur un autre appareil."));
        QCOMPARE(bar->backButton()->accessibleName(), QStringLiteral("Revenir à la page 3"));
        bar->backButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(reader->controller()->currentPage(), 2, serverTimeout);
        QVERIFY(!bar->isVisible());
        QVERIFY(stop());
    }

    // Two computers of one host name, as Debian's installer names them
    // both "debian": each names itself with a part of its own, and each
    // follows the other as two computers of different names do.
    void computersOfOneHostNameFollowEachOther()
    {
        // No name given: each names itself, as the application does.
        Computer first { QString() };
        QVERIFY(start(first));
        const QString firstName = app->computer().deviceName;
        QVERIFY2(firstName.startsWith(ThisComputer::hostName() + QStringLiteral(" \u00b7 ")),
            qPrintable(firstName));
        PDFReaderView *reader = openPrince();
        QVERIFY(reader);
        QVERIFY(readToAndClose(reader, 1));
        QVERIFY(stop());
        QVERIFY(serverClockPasses(account()));

        Computer second { QString() };
        QVERIFY(start(second));
        QVERIFY(app->computer().deviceName != firstName);
        reader = openPrince();
        QVERIFY(reader);
        QTRY_COMPARE_WITH_TIMEOUT(reader->controller()->currentPage(), 1, serverTimeout);
        QVERIFY(readToAndClose(reader, 2));
        QVERIFY(stop());
        QVERIFY(serverClockPasses(account()));

        // The first one, started again under the name it kept, follows the second.
        QVERIFY(start(first));
        QCOMPARE(app->computer().deviceName, firstName);
        reader = openPrince();
        QVERIFY(reader);
        QTRY_COMPARE_WITH_TIMEOUT(reader->controller()->currentPage(), 2, serverTimeout);
        ResumedElsewhereBar *bar = reader->resumedElsewhereBar();
        QTRY_VERIFY(bar->isVisible());
        QCOMPARE(bar->message(), QStringLiteral("Repris à la page 3, lue sur un autre appareil."));
        QCOMPARE(bar->backButton()->text(), QStringLiteral("Revenir à la page 2"));
        QVERIFY(stop());
    }

    // A computer that read on this account before computers had names of
    // their own names itself at its first start since: the places it sent
    // under its host name then stay its own and never move it back; one
    // sent under that host name since is another computer's of that name
    // that has no name of its own yet, and a later reading, so it is followed.
    void placesSentUnderTheHostNameBeforeItHadANameOfItsOwn_data()
    {
        QTest::addColumn<bool>("sentBefore");
        QTest::newRow("sent before: its own") << true;
        QTest::newRow("sent since: another computer of that name") << false;
    }
    void placesSentUnderTheHostNameBeforeItHadANameOfItsOwn()
    {
        QFETCH(bool, sentBefore);
        Computer computer { QString() };
        // What an earlier version left: the account, and no name of its own.
        {
            QSettings earlier(computer.defaultsFile(), QSettings::IniFormat);
            earlier.setValue(QStringLiteral("lirabel.server.url"), serverAddress());
            earlier.setValue(QStringLiteral("lirabel.server.username"), fixture.value("user").toString());
        }
        const QDateTime readHere = QDateTime::currentDateTimeUtc().addSecs(-3600);
        // The first start names it; the library's folder is known once connected.
        QVERIFY(start(computer));
        QTRY_VERIFY_WITH_TIMEOUT(app->services().locations->canSync(), serverTimeout);
        const QString name = app->computer().deviceName;
        QVERIFY(name != ThisComputer::hostName());
        const LibrarySource source = *app->services().locations->source();
        const QString placeFile = app->services().locations->filePath(bookID, QStringLiteral("PDF"));
        const QString unsentFile
            = QDir(app->services().locations->root()).filePath(QStringLiteral("unsent.json"));
        QVERIFY(stop());

        // Page 3 read here an hour ago and not sent yet; the server's page 2
        // under the host name, read after it.
        writeTestFile(placeFile,
            ReadingLocationStore::StoredPlace {
                ReadingLocation { QStringLiteral("2"), 0.9, readHere }, std::nullopt }
                .toJsonBytes());
        writeTestFile(unsentFile,
            QJsonDocument(QJsonArray { QJsonObject { { "bookID", bookID }, { "format", "PDF" },
                              { "server", source.server }, { "library", source.library } } })
                .toJson());
        const QDateTime readThere = sentBefore ? readHere.addSecs(60) : QDateTime::currentDateTimeUtc();
        account().setReadingPosition(bookID, QStringLiteral("PDF"),
            ReadingLocationStore::wirePosition(ReadingLocation { QStringLiteral("1"), 0.5, readThere },
                QStringLiteral("PDF"), ThisComputer::hostName()));

        QVERIFY(start(computer));
        QCOMPARE(app->computer().deviceName, name);
        if (sentBefore) {
            // Its own page goes to the server, under its name now.
            QTRY_VERIFY_WITH_TIMEOUT(serverHolds(name, QStringLiteral("2")), serverTimeout);
            PDFReaderView *reader = openPrince();
            QVERIFY(reader);
            QCOMPARE(reader->controller()->currentPage(), 2);
        } else {
            PDFReaderView *reader = openPrince();
            QVERIFY(reader);
            QTRY_COMPARE_WITH_TIMEOUT(reader->controller()->currentPage(), 1, serverTimeout);
            ResumedElsewhereBar *bar = reader->resumedElsewhereBar();
            QTRY_VERIFY(bar->isVisible());
            QCOMPARE(bar->message(), QStringLiteral("Repris à la page 2, lue sur un autre appareil."));
            QCOMPARE(bar->backButton()->text(), QStringLiteral("Revenir à la page 3"));
        }
        QVERIFY(stop());
    }

    // This computer's places could not be written (its disk full): the page
    // read still went to the server, and stays the place while the run goes
    // on. Still full when quitting, the file keeps the earlier page, and the
    // next opening takes the page back from the server. With room again
    // before quitting, the page goes to its file then: the list of places
    // owed could not take its update either and still names the slot, and
    // the earlier page must not go to the server over it.
    void aPageItsFileCouldNotKeepIsTakenBackFromTheServer_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<bool>("roomWhenQuitting");
        QTest::addColumn<QString>("filed");
        QTest::addColumn<QString>("told");
        QTest::newRow("the place files take no page, up to the quit")
            << qint64(8) << false << QStringLiteral("1")
            << QStringLiteral("Repris à la page 3, la dernière que le serveur a gardée.");
        QTest::newRow("nor the list its update; room again before quitting")
            << qint64(1) << true << QStringLiteral("2") << QString();
    }
    void aPageItsFileCouldNotKeepIsTakenBackFromTheServer()
    {
        QFETCH(qint64, bytes);
        QFETCH(bool, roomWhenQuitting);
        QFETCH(QString, filed);
        QFETCH(QString, told);
        Computer computer { QStringLiteral("ordinateur du bureau") };
        QVERIFY(start(computer));
        PDFReaderView *reader = openPrince();
        QVERIFY(reader);
        QVERIFY(turnTo(reader, 1));
        QVERIFY(FileWriteQueue::shared().drain());
        const LibrarySource source = *app->services().locations->source();
        const ReadingLocationStore::Key slot { bookID, QStringLiteral("PDF") };
        const std::shared_ptr<UnsentPositions> unsent = app->unsentPositions();
        QVERIFY(unsent->contains(source, slot));
        {
            // Page 1 still waits for its push when the disk fills up.
            auto full = std::make_unique<FileSizeLimit>(static_cast<rlim_t>(bytes));
            QVERIFY(full->isSet());
            QVERIFY(turnTo(reader, 2));
            AppTestSupport::visibleDialog<ReaderView>()->close();
            QTRY_VERIFY_WITH_TIMEOUT(serverHolds(computer.name, QStringLiteral("2")), serverTimeout);
            // The push settled: the list dropped the slot, and its update
            // went to the disk while it was still full.
            QTRY_VERIFY_WITH_TIMEOUT(!unsent->contains(source, slot), serverTimeout);
            QVERIFY(FileWriteQueue::shared().drain());
            QTRY_VERIFY2(noticesText().contains(QStringLiteral("n'ont pas pu être enregistrés")),
                qPrintable(noticesText()));
            QCOMPARE(app->services().locations->location(bookID, "PDF")->locator, QStringLiteral("2"));
            if (roomWhenQuitting)
                full.reset();
            QVERIFY(stop());
        }

        QVERIFY(start(computer));
        // Opened once connected, so the opening asks the server for its place.
        QTRY_VERIFY_WITH_TIMEOUT(app->services().locations->canSync(), serverTimeout);
        QCOMPARE(app->services().locations->storedPlace(bookID, "PDF")->location.locator, filed);
        QSignalSpy moved(app->services().locations, &ReadingLocationStore::placeMoved);
        reader = openPrince();
        QVERIFY(reader);
        if (!told.isEmpty()) {
            // The server answered with the page, which the reader shows with its word at once.
            QTRY_VERIFY_WITH_TIMEOUT(!moved.isEmpty(), serverTimeout);
            QTRY_COMPARE_WITH_TIMEOUT(reader->controller()->currentPage(), 2, serverTimeout);
            QVERIFY(reader->resumedElsewhereBar()->isVisible());
            QCOMPARE(reader->resumedElsewhereBar()->message(), told);
        }
        QCOMPARE(reader->controller()->currentPage(), 2);
        QVERIFY(stop());
        QVERIFY(serverHolds(computer.name, QStringLiteral("2")));
    }

    // Both servers serve copies of one library: the same book numbers. A
    // book downloaded from one keeps its place while the other is connected,
    // and that server's book of the same number gets none of it.
    void aBookOfAnotherServerKeepsItsOwnPlace()
    {
        Computer computer { QStringLiteral("ordinateur du bureau") };
        QVERIFY(start(computer));
        PDFReaderView *reader = openPrince();
        QVERIFY(reader);
        QVERIFY(readToAndClose(reader, 2));
        window->libraryView()->bookSheet()->close();

        app->settings()->setServerURLText(serverAddress(QStringLiteral("digest")));
        app->connection()->connect();
        QTRY_VERIFY_WITH_TIMEOUT(app->services().locations->canSync()
                && app->services().locations->source()->server == serverAddress(QStringLiteral("digest")),
            serverTimeout);
        ReadingLocationStore *connected = app->services().locations;
        const std::optional<ReadingLocation> connectedBefore = connected->location(bookID, "PDF");

        // The copy downloaded from the first server, from the books on this computer.
        app->library()->setSource(UnifiedLibrary::Source::onDevice);
        reader = openPrince(serverAddress());
        QVERIFY(reader);
        QCOMPARE(reader->controller()->currentPage(), 2);
        QVERIFY(turnTo(reader, 1));
        AppTestSupport::visibleDialog<ReaderView>()->close();
        QVERIFY(drainWorkers());
        QCOMPARE(connected->location(bookID, "PDF"), connectedBefore);
        QCOMPARE(connected->pendingCount(), 0);
        // The page read was kept, for the copy of its own server: opened
        // again, it is where the reader left it.
        window->libraryView()->bookSheet()->close();
        reader = openPrince(serverAddress());
        QVERIFY(reader);
        QCOMPARE(reader->controller()->currentPage(), 1);
        AppTestSupport::visibleDialog<ReaderView>()->close();
        QVERIFY(stop());
    }
};

LIRABEL_TEST(JourneyTwoComputersTests);
#include "tst_JourneyTwoComputers.moc"
