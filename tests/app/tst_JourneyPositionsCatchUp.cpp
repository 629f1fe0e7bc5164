#include "CalibreKit/CalibreClient.h"
#include "CalibreKit/TransportError.h"
#include "CalibreKit/URLSessionTransport.h"
#include "Lirabel/LirabelApplication.h"
#include "Lirabel/MainWindow.h"
#include "LirabelPlatform/desktop/UrlOpener.h"
#include "LirabelUI/core/AppSettings.h"
#include "LirabelUI/core/ReadingLocationStore.h"
#include "LirabelUI/core/widgets/ResumedElsewhereBar.h"
#include "LirabelUI/library/BookPreparation.h"
#include "LirabelUI/library/ConnectionStore.h"
#include "LirabelUI/library/widgets/BookDetailView.h"
#include "LirabelUI/library/widgets/LibraryGridModel.h"
#include "LirabelUI/library/widgets/LibraryView.h"
#include "LirabelUI/library/widgets/ServerUnreachableLine.h"
#include "LirabelUI/reader/widgets/PDFController.h"
#include "LirabelUI/reader/widgets/PDFReaderView.h"
#include "LirabelUI/reader/widgets/ReaderToolbar.h"
#include "LirabelUI/reader/widgets/ReaderView.h"

#include "tests/app/AppTestSupport.h"
#include "tests/support/ServerClockWait.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestRegistry.h"
#include "tests/support/WorkerDrain.h"

#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {
constexpr int serverTimeout = 60000;

// The network between the application and its server: while it is down,
// every exchange fails as an unplugged cable makes it fail.
struct Network {
    std::atomic<bool> down { false };
    // Non-zero: the server answers every reading position sent with this
    // status (a 500 of a proxy, a 401 of a password changed meanwhile).
    std::atomic<int> positionStatus { 0 };
};

class CuttableTransport : public CalibreKit::HTTPTransport
{
public:
    explicit CuttableTransport(std::shared_ptr<Network> network)
        : m_network(std::move(network))
    {
    }
    CalibreKit::HTTPResponse send(const CalibreKit::HTTPRequest &request, std::stop_token stop) override
    {
        if (m_network->down)
            throw CalibreKit::TransportError(CalibreKit::TransportError::Code::cannotConnectToHost);
        if (const int status = m_network->positionStatus;
            status != 0 && request.url.path().contains(QLatin1String("/book-set-last-read-position/")))
            return CalibreKit::HTTPResponse { status,
                { { QStringLiteral("content-type"), QStringLiteral("text/plain") } }, "Erreur interne" };
        return m_real.send(request, stop);
    }

private:
    std::shared_ptr<Network> m_network;
    CalibreKit::URLSessionTransport m_real { 30.0 };
};
} // namespace

// Reading positions saved while the server is out of reach (the connection
// lost, or the server down when the application started) reach the server
// once it is back, unless another device has read further since.
class JourneyPositionsCatchUpTests : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestEnvironment> env;
    std::unique_ptr<LirabelApplication> app;
    std::unique_ptr<MainWindow> window;
    QByteArray home;
    QJsonObject fixture;
    // A PDF of the server, read in the reader.
    const QString serverPdfTitle = QStringLiteral("Le Petit Prince");
    qint64 serverPdfID = 0;

    // The Digest server under the name "localhost", whose password the
    // suites beside this one never replace (they use 127.0.0.1).
    QString serverAddress() const
    {
        QUrl url(fixture.value("servers").toObject().value("digest").toObject().value("url").toString());
        url.setHost(QStringLiteral("localhost"));
        return url.toString();
    }

    // Another device of the same account, straight on the server.
    CalibreKit::CalibreClient otherDevice() const
    {
        const CalibreKit::CalibreServer server { QUrl(serverAddress()),
            CalibreKit::CalibreServer::Credentials {
                fixture.value("user").toString(), fixture.value("password").toString() },
            std::nullopt };
        return CalibreKit::CalibreClient(server, std::make_shared<CalibreKit::URLSessionTransport>(30.0));
    }

    std::shared_ptr<Network> network = std::make_shared<Network>();

    // Starts with the account of the fixture in the settings, or with none.
    void startApplication(bool withAccount = true)
    {
        // Under the host's name, which the server's records are looked up by.
        app = std::make_unique<LirabelApplication>(
            std::make_unique<QSettings>(env->path("defaults.ini"), QSettings::IniFormat),
            [network = network] { return std::make_shared<CuttableTransport>(network); },
            ReadingCalendar::systemClock(), ThisComputer::host());
        app->settings()->setHasCompletedWelcome(true);
        app->settings()->setServerURLText(serverAddress());
        if (withAccount)
            giveAccount();
        else
            app->settings()->setUsername(QString());
        MainWindow::Options options;
        options.opener = std::make_shared<FunctionUrlOpener>([](const QUrl &) { return true; });
        options.checkForUpdates = false;
        window = std::make_unique<MainWindow>(app.get(), options);
        QSignalSpy started(window.get(), &MainWindow::startupFinished);
        window->show();
        QVERIFY(started.count() > 0 || started.wait(serverTimeout));
    }

    // The account typed into the settings.
    void giveAccount()
    {
        app->settings()->setUsername(fixture.value("user").toString());
        app->settings()->setPassword(fixture.value("password").toString());
    }

    void stopApplication()
    {
        window.reset();
        app.reset();
        QVERIFY(drainWorkers());
    }

    // Connects again, as the settings' connect button does.
    void reconnect()
    {
        QSignalSpy finished(app->connection(), &ConnectionStore::connectFinished);
        app->connection()->connect();
        QVERIFY(finished.wait(serverTimeout));
    }

    ReadingLocationStore *positions() const { return app->services().locations; }

    // The server's PDF, opened from its sheet as the user opens it: "Lire
    // (PDF)" once it is on this computer, "Télécharger et lire" before.
    ReaderView *openServerPdf()
    {
        LibraryView *library = window->libraryView();
        int row = -1;
        const auto find = [&] {
            for (int at = 0; at < library->gridModel()->rowCount(); ++at) {
                if (library->gridModel()->book(at).title == serverPdfTitle)
                    row = at;
            }
            return row >= 0;
        };
        if (!QTest::qWaitFor(find, serverTimeout))
            return nullptr;
        library->select(library->gridModel()->book(row));
        BookDetailView *sheet = library->bookSheet();
        QAbstractButton *read = nullptr;
        if (!sheet || !QTest::qWaitFor([&] {
                return (read = AppTestSupport::control(sheet, QStringLiteral("Lire (PDF)")))
                    || (read = AppTestSupport::control(sheet, QStringLiteral("Télécharger et lire")));
            }, serverTimeout))
            return nullptr;
        QTest::mouseClick(read, Qt::LeftButton);
        ReaderView *reader = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                reader = AppTestSupport::visibleDialog<ReaderView>();
                return reader && reader->pdfReader() && reader->pdfReader()->controller()
                    && reader->pdfReader()->controller()->pageCount() > 0 && reader->hasTextSource();
            },
            serverTimeout);
        return reader && reader->hasTextSource() ? reader : nullptr;
    }

    // Turns to page (counted from 0) with the page bar's "Page suivante".
    static bool turnTo(ReaderView *reader, int page)
    {
        PDFController *pdf = reader->pdfReader()->controller();
        QAbstractButton *next = AppTestSupport::control(reader, QStringLiteral("Page suivante"));
        while (next && pdf->currentPage() < page) {
            const int from = pdf->currentPage();
            QTest::mouseClick(next, Qt::LeftButton);
            if (!QTest::qWaitFor([&] { return pdf->currentPage() == from + 1; }))
                return false;
        }
        return pdf->currentPage() == page;
    }

    // Closes the reader with its toolbar's "Fermer", and the book's sheet.
    void closeReader(ReaderView *reader)
    {
        QPointer<ReaderView> alive(reader);
        auto *close = qobject_cast<QToolButton *>(
            reader->toolbar()->widgetForAction(reader->toolbar()->action(ReaderToolbar::Item::close)));
        QVERIFY(close && close->isVisible());
        QTest::mouseClick(close, Qt::LeftButton);
        QTRY_VERIFY(!alive || !alive->isVisible());
        if (BookDetailView *sheet = window->libraryView()->bookSheet())
            sheet->reject();
    }

    // A computer that has met its server and kept its PDF, then quit; the
    // server's place of this computer as it stood then.
    void keepServerPdfHere()
    {
        startApplication();
        ReaderView *reader = openServerPdf();
        QVERIFY(reader);
        closeReader(reader);
        stopApplication();
        placeBefore = pdfPlaceStoredAt();
    }

    // When the server last stored this computer's place in its PDF.
    double pdfPlaceStoredAt() const
    {
        for (const CalibreKit::ReadingPosition &position :
            otherDevice().readingPositions(serverPdfID, QStringLiteral("PDF"))) {
            if (position.device == ThisComputer::hostName() && position.epoch)
                return *position.epoch;
        }
        return 0;
    }

    // This computer's place in the server's PDF, as the server holds it,
    // once stored after the slot began: what came before is not it.
    std::optional<QString> ourPdfPlace() const
    {
        for (const CalibreKit::ReadingPosition &position :
            otherDevice().readingPositions(serverPdfID, QStringLiteral("PDF"))) {
            if (position.device == ThisComputer::hostName() && position.epoch
                && *position.epoch > placeBefore)
                return ServerPlace::from(position)->location.locator;
        }
        return std::nullopt;
    }
    double placeBefore = 0;

    // Each slot's reading starts on the first page: the place an earlier
    // slot left on the server is put back there.
    void startServerPdfAtTheBeginning()
    {
        CalibreKit::ReadingPosition first;
        first.device = ThisComputer::hostName();
        first.cfi = QStringLiteral("0");
        first.pos = CalibreKit::JSONValue(QStringLiteral("0"));
        first.posFrac = 0;
        otherDevice().setReadingPosition(serverPdfID, QStringLiteral("PDF"), first);
        placeBefore = pdfPlaceStoredAt();
    }

private slots:
    void initTestCase()
    {
        const auto document = AppTestSupport::fixtureServers();
        QVERIFY2(document, "the calibre-server fixture writes servers.json (run through ctest)");
        fixture = *document;
        const auto pdf = otherDevice().search(
            QStringLiteral("title:\"%1\"").arg(serverPdfTitle), 0, 1, "title", "asc");
        QCOMPARE(pdf.bookIDs.size(), 1);
        serverPdfID = pdf.bookIDs.front();
    }
    void init()
    {
        network->down = false;
        network->positionStatus = 0;
        startServerPdfAtTheBeginning();
        env = std::make_unique<TestEnvironment>();
        home = qgetenv("HOME");
        qputenv("HOME", env->root().toUtf8());
    }
    void cleanup()
    {
        stopApplication();
        qputenv("HOME", home);
        env.reset();
    }

    // The connection lost, the server's PDF read on to a page; meanwhile, and
    // so later on the server's clock, another device reads it too. The
    // later reading wins: it is not sent over, and this computer follows it,
    // keeping its own page as the way back.
    void aPlaceReadWhileTheConnectionIsLostGivesWayToALaterOneElsewhere()
    {
        startApplication();
        QVERIFY(positions()->canSync());
        ReaderView *reader = openServerPdf();
        QVERIFY(reader);
        closeReader(reader);
        placeBefore = pdfPlaceStoredAt();

        network->down = true;
        reconnect();
        QTRY_VERIFY_WITH_TIMEOUT(!positions()->canSync(), serverTimeout);
        reader = openServerPdf();
        QVERIFY(reader);
        QVERIFY(turnTo(reader, 2));
        closeReader(reader);
        QVERIFY(serverClockPasses(otherDevice()));
        CalibreKit::ReadingPosition later;
        later.device = QStringLiteral("Liseuse du salon");
        later.cfi = QStringLiteral("1");
        later.pos = CalibreKit::JSONValue(QStringLiteral("1"));
        later.posFrac = 0.5;
        otherDevice().setReadingPosition(serverPdfID, QStringLiteral("PDF"), later);

        network->down = false;
        reconnect();
        QTRY_VERIFY_WITH_TIMEOUT(positions()->canSync(), serverTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(positions()->location(serverPdfID, QStringLiteral("PDF"))->locator,
            QStringLiteral("1"), serverTimeout);
        QCOMPARE(positions()->storedPlace(serverPdfID, QStringLiteral("PDF"))->replaced->locator,
            QStringLiteral("2"));
        QVERIFY(drainWorkers());
        QCOMPARE(ourPdfPlace(), std::nullopt);
        reader = openServerPdf();
        QVERIFY(reader);
        QCOMPARE(reader->pdfReader()->controller()->currentPage(), 1);
        QTRY_VERIFY(reader->pdfReader()->resumedElsewhereBar()->isVisible());
        QCOMPARE(reader->pdfReader()->resumedElsewhereBar()->backButton()->text(),
            QStringLiteral("Revenir à la page 3"));
    }

    void positionsSavedWhileTheServerWasDownAreSentAtTheNextStart()
    {
        // A computer that has met its server and kept its PDF, started
        // while the server is down.
        startApplication();
        ReaderView *reader = openServerPdf();
        QVERIFY(reader);
        closeReader(reader);
        stopApplication();
        network->down = true;
        placeBefore = pdfPlaceStoredAt();
        startApplication();
        QVERIFY(!positions()->canSync());
        reader = openServerPdf();
        QVERIFY(reader);
        QVERIFY(turnTo(reader, 2));
        closeReader(reader);
        stopApplication();
        QCOMPARE(ourPdfPlace(), std::nullopt);

        network->down = false;
        startApplication();
        QVERIFY(positions()->canSync());
        QTRY_COMPARE_WITH_TIMEOUT(ourPdfPlace(), std::optional<QString>("2"), serverTimeout);
    }

    // A server down at start is told where the source switch was, with
    // "Réessayer", which connects and sends what was read meanwhile.
    void aServerDownAtStartIsToldWithAWayToRetry()
    {
        JOURNEY_STEP(keepServerPdfHere());
        network->down = true;
        startApplication();
        ServerUnreachableLine *line = window->libraryView()->serverUnreachableLine();
        QVERIFY(line->isVisible());
        QVERIFY2(line->text().startsWith(
                     QStringLiteral("Serveur injoignable\u00a0: les livres de cet ordinateur restent lisibles")),
            qPrintable(line->text()));
        QCOMPARE(line->retryButton()->accessibleName(), QStringLiteral("Réessayer"));
        ReaderView *reader = openServerPdf();
        QVERIFY(reader);
        QVERIFY(turnTo(reader, 2));
        closeReader(reader);
        QCOMPARE(ourPdfPlace(), std::nullopt);

        network->down = false;
        line->retryButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(positions()->canSync(), serverTimeout);
        QVERIFY(!line->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(ourPdfPlace(), std::optional<QString>("2"), serverTimeout);
    }

    // A push that fails while reading says so on the same line, and the
    // page read reaches the server once "Réessayer" finds it again.
    void aPushThatFailsWhileReadingIsTold()
    {
        startApplication();
        ServerUnreachableLine *line = window->libraryView()->serverUnreachableLine();
        QVERIFY(!line->isVisible());
        ReaderView *reader = openServerPdf();
        QVERIFY(reader);
        placeBefore = pdfPlaceStoredAt();
        network->down = true;
        QVERIFY(turnTo(reader, 2));
        closeReader(reader);
        QTRY_VERIFY_WITH_TIMEOUT(line->isVisible(), serverTimeout);
        QCOMPARE(ourPdfPlace(), std::nullopt);
        network->down = false;
        line->retryButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!line->isVisible(), serverTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(ourPdfPlace(), std::optional<QString>("2"), serverTimeout);
    }

    // A push the server answers with an error is told as the server's
    // answer, never as a server out of reach; the place is sent again once
    // the server takes it.
    void aPushTheServerAnswersWithAnErrorIsNotCalledUnreachable()
    {
        startApplication();
        ServerUnreachableLine *line = window->libraryView()->serverUnreachableLine();
        ReaderView *reader = openServerPdf();
        QVERIFY(reader);
        placeBefore = pdfPlaceStoredAt();
        network->positionStatus = 500;
        QVERIFY(turnTo(reader, 2));
        closeReader(reader);
        QTRY_VERIFY_WITH_TIMEOUT(line->isVisible(), serverTimeout);
        QVERIFY2(line->text().startsWith(QStringLiteral("Le serveur n'a pas pris la dernière position de "
                                                        "lecture\u00a0; elle lui sera envoyée de nouveau.\n"
                                                        "HTTP 500")),
            qPrintable(line->text()));
        QVERIFY2(!line->text().contains(QStringLiteral("injoignable")), qPrintable(line->text()));
        network->positionStatus = 0;
        line->retryButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!line->isVisible(), serverTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(ourPdfPlace(), std::optional<QString>("2"), serverTimeout);
    }

    // The server's PDF, kept on this computer, read on while the server is
    // away and the settings hold no account; the server, back, asks for
    // one. The line says the place is kept and waits for an account (not
    // that a password was refused), nothing goes without one, and the place
    // reaches the server once the account is given.
    void aPlaceKeptForAServerThatAsksForAnAccountGoesOnceOneIsGiven()
    {
        JOURNEY_STEP(keepServerPdfHere());
        network->down = true;
        startApplication(false);
        ServerUnreachableLine *line = window->libraryView()->serverUnreachableLine();
        QVERIFY(line->isVisible());
        ReaderView *reader = openServerPdf();
        QVERIFY(reader);
        QVERIFY(turnTo(reader, 2));
        closeReader(reader);

        network->down = false;
        line->retryButton()->click();
        const QString waiting = QStringLiteral(
            "Les positions de lecture gardées sur cet ordinateur ne sont pas envoyées au serveur\u00a0: il "
            "demande un compte. Elles lui seront envoyées une fois le compte saisi.\n"
            "Ce serveur demande un compte. Saisis un nom d'utilisateur et un mot de passe dans les réglages "
            "du serveur.");
        QTRY_COMPARE_WITH_TIMEOUT(line->text(), waiting, serverTimeout);
        QVERIFY(line->isVisible());
        QVERIFY(drainWorkers());
        QCOMPARE(ourPdfPlace(), std::nullopt);

        giveAccount();
        line->retryButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(ourPdfPlace(), std::optional<QString>("2"), serverTimeout);
        QTRY_VERIFY(!line->isVisible());
    }

    // Without an account calibre-server keeps no reading position, so a
    // server out of reach at start promises none.
    void aServerOutOfReachWithoutAnAccountPromisesNoPositions()
    {
        network->down = true;
        app = std::make_unique<LirabelApplication>(
            std::make_unique<QSettings>(env->path("defaults.ini"), QSettings::IniFormat),
            [network = network] { return std::make_shared<CuttableTransport>(network); });
        app->settings()->setHasCompletedWelcome(true);
        app->settings()->setServerURLText(
            fixture.value("servers").toObject().value("none").toObject().value("url").toString());
        window = AppTestSupport::openMainWindow(app.get());
        QVERIFY(window);
        ServerUnreachableLine *line = window->libraryView()->serverUnreachableLine();
        QVERIFY(line->isVisible());
        QVERIFY2(line->text().startsWith(QStringLiteral(
                     "Serveur injoignable\u00a0: les livres de cet ordinateur restent lisibles.\n")),
            qPrintable(line->text()));
        QVERIFY2(!line->text().contains(QStringLiteral("positions")), qPrintable(line->text()));
    }
};

LIRABEL_TEST(JourneyPositionsCatchUpTests);
#include "tst_JourneyPositionsCatchUp.moc"
