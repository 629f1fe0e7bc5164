#include "CalibreKit/CalibreClient.h"
#include "CalibreKit/TransportError.h"
#include "CalibreKit/URLOrigin.h"
#include "CalibreKit/URLSessionTransport.h"
#include "Lirabel/LirabelApplication.h"
#include "Lirabel/MainWindow.h"
#include "LirabelUI/core/AppSettings.h"
#include "LirabelUI/core/ReadingLocationStore.h"
#include "LirabelUI/core/ServerPlace.h"
#include "LirabelUI/core/widgets/ResumedElsewhereBar.h"
#include "LirabelUI/library/ConnectionStore.h"
#include "LirabelUI/library/UnifiedLibrary.h"
#include "LirabelUI/library/widgets/BookDetailView.h"
#include "LirabelUI/library/widgets/LibraryGridModel.h"
#include "LirabelUI/library/widgets/LibraryView.h"
#include "LirabelUI/library/widgets/ServerUnreachableLine.h"
#include "LirabelUI/reader/widgets/PDFController.h"
#include "LirabelUI/reader/widgets/PDFReaderView.h"
#include "LirabelUI/reader/widgets/ReaderToolbar.h"
#include "LirabelUI/reader/widgets/ReaderView.h"

#include "tests/app/AppTestSupport.h"
#include "tests/app/Computers.h"
#include "tests/app/ServerThatGoesAway.h"
#include "tests/support/ServerClockWait.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestRegistry.h"
#include "tests/support/WorkerDrain.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <sys/stat.h>

#include <atomic>
#include <memory>

namespace {
constexpr int serverTimeout = 60000;
constexpr qint64 day = 24 * 3600;
const QString pdf = QStringLiteral("PDF");
// Book 1 of the second library: a PDF of four pages, of the same number as
// "Le Petit Prince" in the first one.
const QString secondLibrary = QStringLiteral("Seconde");
const QString secondBook = QStringLiteral("Seconde bibliothèque");
const QString firstLibrary = QStringLiteral("Principale");
const QString prince = QStringLiteral("Le Petit Prince");

} // namespace

// Two computers of one calibre-server account read the same book, each with
// its clock possibly a day off and its network possibly down: whoever
// connects first, the later reading is where both end, and the place it
// replaced is offered as the way back.
class JourneyPlacesAcrossComputersTests : public QObject, public AppTestSupport::AppFixture
{
    Q_OBJECT

    QJsonObject fixture;
    // The server of the slot: the fixture's unless the slot runs its own.
    QString address;
    // How long the window waits before trying an unreachable server again.
    std::chrono::milliseconds firstRetryWait = ServerReachability::firstRetryWait;

    QString serverAddress() const { return address; }

    CalibreKit::CalibreClient account() const
    {
        const CalibreKit::CalibreServer server { QUrl(serverAddress()),
            CalibreKit::CalibreServer::Credentials {
                fixture.value("user").toString(), fixture.value("password").toString() },
            std::nullopt };
        return CalibreKit::CalibreClient(server, std::make_shared<CalibreKit::URLSessionTransport>(30.0));
    }

    // The server's latest place of book 1 in library; one of no device at
    // no page when it holds none or does not answer.
    ServerPlace serverPlace(const QString &library = secondLibrary) const
    {
        try {
            if (auto latest = ServerPlace::latest(account().readingPositions(1, pdf, library)))
                return *latest;
        } catch (...) {
        }
        return ServerPlace {};
    }

    [[nodiscard]] bool start(const Computer &computer, const QString &library = secondLibrary)
    {
        computer.enter();
        AppTestSupport::StartOptions options;
        options.defaultsFile = computer.defaultsFile();
        options.computer = computer.identity();
        options.transport = computer.transport();
        options.window.firstRetryWait = firstRetryWait;
        options.settings = [this, library](AppSettings *settings) {
            settings->setServerURLText(serverAddress());
            settings->setUsername(fixture.value("user").toString());
            settings->setPassword(fixture.value("password").toString());
            settings->setLibraryID(library);
        };
        return startApp(std::move(options));
    }

    [[nodiscard]] bool stop()
    {
        quitApp();
        return drainWorkers();
    }

    // The book's card, as the grid shows it (its copy on this computer
    // first); none when it does not show within the wait.
    std::optional<LibraryBook> card(const QString &title)
    {
        LibraryView *library = window->libraryView();
        std::optional<LibraryBook> found;
        (void)QTest::qWaitFor(
            [&] {
                for (int row = 0; row < library->gridModel()->rowCount(); ++row) {
                    if (library->gridModel()->book(row).title == title)
                        found = library->gridModel()->book(row);
                }
                return found.has_value();
            },
            serverTimeout);
        return found;
    }

    // Opens the book from its sheet as the user does: "Télécharger et lire"
    // the first time on a computer, "Lire (PDF)" after.
    PDFReaderView *open(const QString &title)
    {
        const auto book = card(title);
        if (!book)
            return nullptr;
        LibraryView *library = window->libraryView();
        library->select(*book);
        BookDetailView *sheet = library->bookSheet();
        QAbstractButton *read = nullptr;
        if (!sheet
            || !QTest::qWaitFor(
                [&] {
                    return (read = AppTestSupport::control(sheet, QStringLiteral("Lire (PDF)")))
                        || (read = AppTestSupport::control(sheet, QStringLiteral("Télécharger et lire")));
                },
                serverTimeout))
            return nullptr;
        read->click();
        ReaderView *reader = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                reader = AppTestSupport::visibleDialog<ReaderView>();
                return reader && reader->pdfReader() && reader->pdfReader()->controller()->pageCount() > 0;
            },
            serverTimeout);
        return reader && reader->pdfReader() ? reader->pdfReader() : nullptr;
    }

    // Turns pages with the page bar's "Page suivante" / "Page précédente" up to page (from 0).
    static bool turnTo(PDFReaderView *reader, int page)
    {
        PDFController *controller = reader->controller();
        while (controller->currentPage() != page) {
            const bool forward = controller->currentPage() < page;
            QAbstractButton *button = AppTestSupport::control(
                reader, forward ? QStringLiteral("Page suivante") : QStringLiteral("Page précédente"));
            if (!button)
                return false;
            const int from = controller->currentPage();
            button->click();
            if (!QTest::qWaitFor([&] { return controller->currentPage() == from + (forward ? 1 : -1); }))
                return false;
        }
        return true;
    }

    // Closes the reader with its toolbar's "Fermer", and the book's sheet.
    void close(PDFReaderView *reader)
    {
        QPointer<ReaderView> screen = AppTestSupport::visibleDialog<ReaderView>();
        QVERIFY(screen && screen->pdfReader() == reader);
        auto *button = qobject_cast<QToolButton *>(
            screen->toolbar()->widgetForAction(screen->toolbar()->action(ReaderToolbar::Item::close)));
        QVERIFY(button && button->isVisible());
        button->click();
        QTRY_VERIFY(!screen || !screen->isVisible());
        if (BookDetailView *sheet = window->libraryView()->bookSheet())
            sheet->reject();
    }

    // One reading session: the computer starts, opens the second library's
    // book, reads to page, closes and quits.
    void readOn(const Computer &computer, int page)
    {
        QVERIFY(start(computer));
        PDFReaderView *reader = open(secondBook);
        QVERIFY(reader);
        QVERIFY(turnTo(reader, page));
        JOURNEY_STEP(close(reader));
        QVERIFY(stop());
    }

    // The grid's progression of the card titled title, once read.
    std::optional<double> progressionOf(const QString &title)
    {
        LibraryGridModel *grid = window->libraryView()->gridModel();
        std::optional<double> found;
        (void)QTest::qWaitFor(
            [&] {
                for (int row = 0; row < grid->rowCount(); ++row) {
                    if (grid->book(row).title == title)
                        found = grid->progression(row);
                }
                return found.has_value();
            },
            serverTimeout);
        return found;
    }

    // The computer has the book, read online once: it knows its server.
    void downloadOn(const Computer &computer)
    {
        QVERIFY(start(computer));
        PDFReaderView *reader = open(secondBook);
        QVERIFY(reader);
        JOURNEY_STEP(close(reader));
        QVERIFY(stop());
    }

private slots:
    void initTestCase()
    {
        const auto document = AppTestSupport::fixtureServers();
        QVERIFY2(document, "the calibre-server fixture writes servers.json (run through ctest)");
        fixture = *document;
    }
    void init()
    {
        enterHome();
        address = fixture.value("servers").toObject().value("basic").toObject().value("url").toString();
        firstRetryWait = ServerReachability::firstRetryWait;
    }
    void cleanup() { QVERIFY(leaveHome()); }

    // Who read earlier and who later, whose clock is a day off, and who
    // connects last; each was out of reach while reading when offline says so.
    void theLaterReadingWinsWhateverTheClocksAndTheOrder_data()
    {
        QTest::addColumn<bool>("aReadsFirst");
        QTest::addColumn<qint64>("aSkew");
        QTest::addColumn<qint64>("bSkew");
        QTest::addColumn<bool>("bothOffline");
        QTest::addColumn<bool>("aConnectsLast");
        // The earlier reading connects last: the order of connection would pick it.
        QTest::newRow("A read offline earlier, its clock a day ahead")
            << true << day << qint64(0) << false << true;
        QTest::newRow("A read offline earlier, B's clock a day behind")
            << true << qint64(0) << -day << false << true;
        QTest::newRow("B read offline earlier, its clock a day ahead")
            << false << qint64(0) << day << false << false;
        QTest::newRow("B read offline earlier, A's clock a day behind")
            << false << -day << qint64(0) << false << false;
        QTest::newRow("both offline, the earlier connects last")
            << true << qint64(0) << qint64(0) << true << true;
        QTest::newRow("both offline, the earlier connects first")
            << true << qint64(0) << qint64(0) << true << false;
    }

    void theLaterReadingWinsWhateverTheClocksAndTheOrder()
    {
        QFETCH(bool, aReadsFirst);
        QFETCH(qint64, aSkew);
        QFETCH(qint64, bSkew);
        QFETCH(bool, bothOffline);
        QFETCH(bool, aConnectsLast);
        QVERIFY(forgetServerPlaces(account(), 1, pdf, secondLibrary));
        Computer a { QStringLiteral("ordinateur A"), aSkew };
        Computer b { QStringLiteral("ordinateur B"), bSkew };
        JOURNEY_STEP(downloadOn(a));
        JOURNEY_STEP(downloadOn(b));

        // The earlier reader reads offline to page 2; then the other, online
        // unless both are offline, to page 4.
        Computer &earlier = aReadsFirst ? a : b;
        Computer &later = aReadsFirst ? b : a;
        *earlier.offline = true;
        JOURNEY_STEP(readOn(earlier, 1));
        // Later by more than the second the server's clock is read to.
        QVERIFY(serverClockPasses(account()));
        *later.offline = bothOffline;
        JOURNEY_STEP(readOn(later, 3));

        // Back online, each starts once, in the row's order.
        *a.offline = *b.offline = false;
        Computer &first = aConnectsLast ? b : a;
        Computer &last = aConnectsLast ? a : b;
        for (Computer *computer : { &first, &last }) {
            QVERIFY(start(*computer));
            QTRY_VERIFY_WITH_TIMEOUT(app->services().locations->canSync(), serverTimeout);
            QVERIFY(drainWorkers());
            QVERIFY(stop());
        }
        QTRY_COMPARE_WITH_TIMEOUT(serverPlace().location.locator, QStringLiteral("3"), serverTimeout);
        QCOMPARE(serverPlace().device, later.name);

        // The earlier reader opens at the later page, told so, with its own page as the way back.
        QVERIFY(serverClockPasses(account()));
        QVERIFY(start(earlier));
        PDFReaderView *reader = open(secondBook);
        QVERIFY(reader);
        QTRY_COMPARE_WITH_TIMEOUT(reader->controller()->currentPage(), 3, serverTimeout);
        ResumedElsewhereBar *bar = reader->resumedElsewhereBar();
        QTRY_VERIFY_WITH_TIMEOUT(bar->isVisible(), serverTimeout);
        QCOMPARE(bar->message(), QStringLiteral("Repris à la page 4, lue sur un autre appareil."));
        QCOMPARE(bar->backButton()->text(), QStringLiteral("Revenir à la page 2"));
        bar->backButton()->click();
        QTRY_COMPARE(reader->controller()->currentPage(), 1);
        JOURNEY_STEP(close(reader));
        QVERIFY(stop());
        // Going back is a reading of its own, the latest now: the other
        // computer follows it, its own later record on the server older now.
        QTRY_COMPARE_WITH_TIMEOUT(serverPlace().location.locator, QStringLiteral("1"), serverTimeout);
        QCOMPARE(serverPlace().device, earlier.name);
        QVERIFY(start(later));
        reader = open(secondBook);
        QVERIFY(reader);
        QTRY_COMPARE_WITH_TIMEOUT(reader->controller()->currentPage(), 1, serverTimeout);
        JOURNEY_STEP(close(reader));
        QVERIFY(stop());
    }

    // A reads offline, then B later, online; A's network comes back while
    // Lirabel runs: A's card leaves A's own page for B's later one, the
    // page the book then opens at, with A's own offered as the way back.
    void theCardFollowsTheLaterReadingWhenTheNetworkComesBack()
    {
        QVERIFY(forgetServerPlaces(account(), 1, pdf, secondLibrary));
        firstRetryWait = std::chrono::milliseconds(500);
        Computer a { QStringLiteral("ordinateur A") };
        Computer b { QStringLiteral("ordinateur B") };
        JOURNEY_STEP(downloadOn(a));
        JOURNEY_STEP(downloadOn(b));
        *a.offline = true;
        JOURNEY_STEP(readOn(a, 1));
        QVERIFY(serverClockPasses(account()));
        JOURNEY_STEP(readOn(b, 3));
        QTRY_COMPARE_WITH_TIMEOUT(serverPlace().location.locator, QStringLiteral("3"), serverTimeout);
        const std::optional<double> later = serverPlace().location.progression;
        QVERIFY(later);

        QVERIFY(start(a));
        const std::optional<double> own = progressionOf(secondBook);
        QVERIFY(own);
        QVERIFY(!qFuzzyCompare(*own, *later));
        *a.offline = false;
        LibraryGridModel *grid = window->libraryView()->gridModel();
        const auto shown = [&]() -> std::optional<double> {
            for (int row = 0; row < grid->rowCount(); ++row) {
                if (grid->book(row).title == secondBook)
                    return grid->progression(row);
            }
            return std::nullopt;
        };
        QTRY_VERIFY_WITH_TIMEOUT(shown() && qFuzzyCompare(*shown(), *later), 2 * serverTimeout);
        PDFReaderView *reader = open(secondBook);
        QVERIFY(reader);
        QTRY_COMPARE_WITH_TIMEOUT(reader->controller()->currentPage(), 3, serverTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(reader->resumedElsewhereBar()->isVisible(), serverTimeout);
        QCOMPARE(reader->resumedElsewhereBar()->backButton()->text(), QStringLiteral("Revenir à la page 2"));
        JOURNEY_STEP(close(reader));
        QVERIFY(stop());
    }

    // This computer's place file lost (cut short, garbage, a FIFO in its
    // place): the book opens at the server's place, even its own record, and
    // the next page turned goes on from there.
    void aLostPlaceFileTakesTheServersPlace_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("cut short") << "truncated";
        QTest::newRow("not JSON") << "garbage";
        QTest::newRow("a FIFO in its place") << "fifo";
    }

    void aLostPlaceFileTakesTheServersPlace()
    {
        QFETCH(QString, damage);
        QVERIFY(forgetServerPlaces(account(), 1, pdf, secondLibrary));
        Computer a { QStringLiteral("ordinateur A") };
        JOURNEY_STEP(readOn(a, 2));
        QTRY_COMPARE_WITH_TIMEOUT(serverPlace().location.locator, QStringLiteral("2"), serverTimeout);

        QVERIFY(start(a));
        const QString path = app->services().locations->filePath(1, pdf);
        QVERIFY(stop());
        QVERIFY(QFile::remove(path));
        if (damage == "truncated")
            writeTestFile(path, "{\"locator\":\"2\",\"updat");
        else if (damage == "garbage")
            writeTestFile(path, "\x7f\x01 pas une position");
        else
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);

        QVERIFY(start(a));
        PDFReaderView *reader = open(secondBook);
        QVERIFY(reader);
        QTRY_COMPARE_WITH_TIMEOUT(reader->controller()->currentPage(), 2, serverTimeout);
        QTRY_VERIFY(reader->resumedElsewhereBar()->isVisible());
        QCOMPARE(reader->resumedElsewhereBar()->message(),
            QStringLiteral("Repris à la page 3, la dernière que le serveur a gardée."));
        QVERIFY(turnTo(reader, 3));
        JOURNEY_STEP(close(reader));
        QVERIFY(stop());
        QTRY_COMPARE_WITH_TIMEOUT(serverPlace().location.locator, QStringLiteral("3"), serverTimeout);
    }

    // The list of places owed to the server lost (cut short, garbage, a FIFO
    // in its place): the place read offline still reaches the server, and
    // the user is told it will.
    void placesOwedStillGoWhenTheirListIsLost_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("cut short") << "truncated";
        QTest::newRow("not JSON") << "garbage";
        QTest::newRow("a FIFO in its place") << "fifo";
    }

    void placesOwedStillGoWhenTheirListIsLost()
    {
        QFETCH(QString, damage);
        QVERIFY(forgetServerPlaces(account(), 1, pdf, secondLibrary));
        Computer a { QStringLiteral("ordinateur A") };
        JOURNEY_STEP(downloadOn(a));
        *a.offline = true;
        JOURNEY_STEP(readOn(a, 2));
        QVERIFY(start(a));
        const QString path = QDir(app->services().locations->root()).filePath("unsent.json");
        QVERIFY(stop());
        QVERIFY(QFile::remove(path));
        if (damage == "truncated")
            writeTestFile(path, "[{\"bookID\":1,\"format\":\"PD");
        else if (damage == "garbage")
            writeTestFile(path, "\x7f\x01 pas une liste");
        else
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);

        *a.offline = false;
        QVERIFY(start(a));
        QVERIFY2(noticesText().contains(QStringLiteral("le seront quand même")), qPrintable(noticesText()));
        QTRY_COMPARE_WITH_TIMEOUT(serverPlace().location.locator, QStringLiteral("2"), serverTimeout);
        QCOMPARE(serverPlace().device, a.name);
        QVERIFY(stop());
    }

    // Book 1 of each library is another book: each keeps its own place, on
    // the server and on this computer, its card shows its own progress, and
    // a place read in one is only ever sent to that one.
    void twoLibrariesKeepTheirOwnPlaces()
    {
        QVERIFY(forgetServerPlaces(account(), 1, pdf, firstLibrary));
        QVERIFY(forgetServerPlaces(account(), 1, pdf, secondLibrary));
        Computer a { QStringLiteral("ordinateur A") };
        QVERIFY(start(a, firstLibrary));
        PDFReaderView *reader = open(prince);
        QVERIFY(reader);
        QVERIFY(turnTo(reader, 1));
        JOURNEY_STEP(close(reader));
        QVERIFY(stop());
        QTRY_COMPARE_WITH_TIMEOUT(
            serverPlace(firstLibrary).location.locator, QStringLiteral("1"), serverTimeout);

        QVERIFY(start(a, secondLibrary));
        // The second library's catalogue: this computer has only the first one's book yet.
        app->library()->setSource(UnifiedLibrary::Source::calibre);
        reader = open(secondBook);
        QVERIFY(reader);
        QCOMPARE(reader->controller()->currentPage(), 0);
        QVERIFY(turnTo(reader, 3));
        JOURNEY_STEP(close(reader));
        QTRY_COMPARE_WITH_TIMEOUT(serverPlace().location.locator, QStringLiteral("3"), serverTimeout);
        QCOMPARE(serverPlace(firstLibrary).location.locator, QStringLiteral("1"));

        // The books on this computer: each card its own book's progress.
        app->library()->setSource(UnifiedLibrary::Source::onDevice);
        QCOMPARE(progressionOf(prince), std::optional<double>(0.5));
        QCOMPARE(progressionOf(secondBook), std::optional<double>(1.0));
        // The first library's copy opens at its own page, and what is read
        // there is owed to the first library only.
        reader = open(prince);
        QVERIFY(reader);
        QCOMPARE(reader->controller()->currentPage(), 1);
        QVERIFY(turnTo(reader, 2));
        JOURNEY_STEP(close(reader));
        QVERIFY(stop());
        QCOMPARE(serverPlace().location.locator, QStringLiteral("3"));

        QVERIFY(start(a, firstLibrary));
        QTRY_COMPARE_WITH_TIMEOUT(
            serverPlace(firstLibrary).location.locator, QStringLiteral("2"), serverTimeout);
        QCOMPARE(serverPlace().location.locator, QStringLiteral("3"));
        QVERIFY(stop());
    }

    // Lirabel starts with the network down and the book is opened from this
    // computer; the network comes back while it is read: the pages turned
    // since reach the server, as every page turned online does, with no
    // restart.
    void pagesTurnedOnceTheNetworkIsBackReachTheServer()
    {
        QVERIFY(forgetServerPlaces(account(), 1, pdf, secondLibrary));
        firstRetryWait = std::chrono::milliseconds(500);
        Computer a { QStringLiteral("ordinateur A") };
        JOURNEY_STEP(downloadOn(a));
        *a.offline = true;
        QVERIFY(start(a));
        PDFReaderView *reader = open(secondBook);
        QVERIFY(reader);
        QVERIFY(turnTo(reader, 1));
        *a.offline = false;
        QTRY_COMPARE_WITH_TIMEOUT(serverPlace().location.locator, QStringLiteral("1"), 2 * serverTimeout);
        QVERIFY(turnTo(reader, 2));
        JOURNEY_STEP(close(reader));
        QTRY_COMPARE_WITH_TIMEOUT(serverPlace().location.locator, QStringLiteral("2"), serverTimeout);
        QCOMPARE(serverPlace().device, a.name);
        QVERIFY(stop());
    }

    // The server goes down while a book is read and comes back while Lirabel
    // still runs: the place read meanwhile reaches it with no step of the
    // user's, and the line that told of the failure goes.
    void aPlaceOwedGoesWhenTheServerComesBack()
    {
        ServerThatGoesAway server;
        QVERIFY2(server.setUp(), "a calibre-server of the slot's own (run through ctest)");
        address = server.url();
        firstRetryWait = std::chrono::milliseconds(500);
        Computer a { QStringLiteral("ordinateur A") };
        QVERIFY(start(a, firstLibrary));
        PDFReaderView *reader = open(prince);
        QVERIFY(reader);
        QVERIFY(turnTo(reader, 1));
        QTRY_COMPARE_WITH_TIMEOUT(
            serverPlace(firstLibrary).location.locator, QStringLiteral("1"), serverTimeout);

        QVERIFY(server.stop());
        QVERIFY(turnTo(reader, 2));
        ServerUnreachableLine *line = window->libraryView()->serverUnreachableLine();
        QTRY_VERIFY_WITH_TIMEOUT(line->isVisible(), serverTimeout);
        QVERIFY2(line->text().contains(QStringLiteral("n'a pas pu lui être envoyée")), qPrintable(line->text()));

        QVERIFY(server.start());
        QTRY_COMPARE_WITH_TIMEOUT(
            serverPlace(firstLibrary).location.locator, QStringLiteral("2"), 2 * serverTimeout);
        QCOMPARE(serverPlace(firstLibrary).device, a.name);
        QTRY_VERIFY(!line->isVisible());
        QCOMPARE(reader->controller()->currentPage(), 2);
        JOURNEY_STEP(close(reader));
        QVERIFY(stop());
    }
};

LIRABEL_TEST(JourneyPlacesAcrossComputersTests);
#include "tst_JourneyPlacesAcrossComputers.moc"
