#include "Lirabel/BookPresenter.h"
#include "Lirabel/LirabelApplication.h"
#include "Lirabel/MainWindow.h"
#include "Lirabel/SingleInstance.h"
#include "LirabelPlatform/desktop/UrlOpener.h"
#include "LirabelUI/core/AppSettings.h"
#include "LirabelUI/core/ReadingLocationStore.h"
#include "LirabelUI/driving/widgets/DrivingModeView.h"
#include "LirabelUI/library/BookPreparation.h"
#include "LirabelUI/library/LibraryStore.h"
#include "LirabelUI/library/UnifiedLibrary.h"
#include "LirabelUI/library/widgets/AudiobookView.h"
#include "LirabelUI/library/widgets/BookDetailView.h"
#include "LirabelUI/library/widgets/LibraryGridModel.h"
#include "LirabelUI/library/widgets/LibraryView.h"
#include "LirabelUI/reader/widgets/PDFController.h"
#include "LirabelUI/reader/widgets/ReaderView.h"
#include "LirabelUI/settings/widgets/SettingsSheet.h"
#include "LirabelUI/settings/widgets/WelcomeView.h"
#include "LirabelUI/stats/ReadingStatsStore.h"
#include "LirabelUI/stats/widgets/ReadingStatsView.h"
#include "LirabelUI/translation/widgets/VocabularyView.h"

#include "tests/app/AppTestSupport.h"
#include "tests/pdf/TestPdfs.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestRegistry.h"

#include <QAbstractButton>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

QAbstractButton *buttonNamed(QWidget *root, const QString &text)
{
    const auto buttons = root->findChildren<QAbstractButton *>();
    for (QAbstractButton *button : buttons) {
        if (button->isVisible() && (button->text() == text || button->accessibleName() == text))
            return button;
    }
    return nullptr;
}

} // namespace

// The application as a user starts it: its stores, the main window over the
// library screen, the welcome on a first start, the settings sheet, and
// the server-bound stores following the connection.
class MainWindowTests : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestEnvironment> env;
    std::unique_ptr<LirabelApplication> app;
    std::unique_ptr<MainWindow> window;
    QList<QUrl> opened;

    // An application over fresh user defaults; nothing is asked of the update feed.
    void start(const std::function<void(AppSettings *)> &prepare = {})
    {
        app = std::make_unique<LirabelApplication>(
            std::make_unique<QSettings>(env->path("defaults.ini"), QSettings::IniFormat));
        if (prepare)
            prepare(app->settings());
        MainWindow::Options options;
        options.opener = std::make_shared<FunctionUrlOpener>([this](const QUrl &url) {
            opened.append(url);
            return true;
        });
        options.checkForUpdates = false;
        window = std::make_unique<MainWindow>(app.get(), options);
        window->resize(1280, 800);
    }
    void showAndAwaitStartup()
    {
        QSignalSpy started(window.get(), &MainWindow::startupFinished);
        window->show();
        QVERIFY(started.count() > 0 || started.wait(60000));
    }
    static void completeWelcome(AppSettings *settings) { settings->setHasCompletedWelcome(true); }

private slots:
    void init()
    {
        env = std::make_unique<TestEnvironment>();
        opened.clear();
    }
    void cleanup()
    {
        window.reset();
        app.reset();
        env.reset();
    }

    void firstStartShowsTheWelcomeOverTheLibrary()
    {
        start();
        showAndAwaitStartup();
        QCOMPARE(window->centralWidget(), window->libraryView());
        QTRY_VERIFY(window->welcomeSheet() && window->welcomeSheet()->isVisible());
        QVERIFY(
            window->welcomeSheet()->isModal() || window->welcomeSheet()->windowModality() != Qt::NonModal);

        // Skipping ends the welcome for good: the next start shows none.
        QTest::mouseClick(window->welcomeSheet()->skipButton(), Qt::LeftButton);
        QTRY_VERIFY(!window->welcomeSheet());
        QVERIFY(app->settings()->hasCompletedWelcome());
        window.reset();
        app.reset();
        start();
        showAndAwaitStartup();
        QVERIFY(!window->welcomeSheet());
    }

    void settingsButtonOpensTheSettingsSheet()
    {
        start(completeWelcome);
        showAndAwaitStartup();
        QVERIFY(!window->welcomeSheet());
        QAbstractButton *settings = buttonNamed(window->libraryView(), QStringLiteral("Réglages"));
        QVERIFY(settings);
        QTest::mouseClick(settings, Qt::LeftButton);
        QTRY_VERIFY(window->settingsSheet() && window->settingsSheet()->isVisible());

        // "Revoir le tutoriel" closes the sheet and shows the welcome again.
        QAbstractButton *tutorial
            = buttonNamed(window->settingsSheet(), QStringLiteral("Revoir le tutoriel"));
        QVERIFY(tutorial);
        QTest::mouseClick(tutorial, Qt::LeftButton);
        QTRY_VERIFY(window->welcomeSheet() && window->welcomeSheet()->isVisible());
        QTRY_VERIFY(!window->settingsSheet() || !window->settingsSheet()->isVisible());
    }

    void statisticsAndVocabularyOpenFromTheLibrary()
    {
        start(completeWelcome);
        showAndAwaitStartup();
        emit window->libraryView()->statsRequested();
        QTRY_VERIFY(window->statsSheet() && window->statsSheet()->isVisible());
        window->statsSheet()->close();
        QTRY_VERIFY(!window->statsSheet());
        emit window->libraryView()->vocabularyRequested();
        QTRY_VERIFY(window->vocabularySheet() && window->vocabularySheet()->isVisible());
    }

    // The book sheet's ready file opens the audiobook player only for an
    // "AUDIOBOOK" folder (exact name), the reader for everything else.
    void readyFileOpensItsScreen_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("audiobook");
        QTest::newRow("audiobook") << QStringLiteral("AUDIOBOOK") << true;
        QTest::newRow("pdf") << QStringLiteral("PDF") << false;
        QTest::newRow("epub") << QStringLiteral("EPUB") << false;
        QTest::newRow("lower-case audiobook") << QStringLiteral("audiobook") << false;
    }
    void readyFileOpensItsScreen()
    {
        QFETCH(QString, format);
        QFETCH(bool, audiobook);
        start(completeWelcome);
        BookPresenter presenter(app.get());
        LibraryBook book;
        book.id = 7;
        book.title = QStringLiteral("Livre");
        const ReadableFile file { 7, QUrl::fromLocalFile(env->path("missing")), format, book.title };
        std::unique_ptr<QDialog> screen(presenter.present(file, book, window.get()));
        QVERIFY(screen);
        QCOMPARE(qobject_cast<AudiobookView *>(screen.get()) != nullptr, audiobook);
        QCOMPARE(qobject_cast<ReaderView *>(screen.get()) != nullptr, !audiobook);
        QCOMPARE(screen->parentWidget(), window.get());
    }

    // The reader's car mode plays through the shared driving mode, over the reader.
    void readerCarModeOpensOverTheReader()
    {
        start(completeWelcome);
        window->show();
        BookPresenter presenter(app.get());
        LibraryBook book;
        book.id = 8;
        book.title = QStringLiteral("Livre");
        const QString path = env->path("livre.pdf");
        TestPdfs::writeTextPdf(path,
            { QStringLiteral("Le vent soufflait sur la lande depuis le matin."),
                QStringLiteral("Les bergers rentraient leurs troupeaux avant la nuit.") });
        const ReadableFile file { 8, QUrl::fromLocalFile(path), QStringLiteral("PDF"), book.title };
        std::unique_ptr<QDialog> screen(presenter.present(file, book, window.get()));
        auto *reader = qobject_cast<ReaderView *>(screen.get());
        QVERIFY(reader);
        reader->show();
        QVERIFY(QTest::qWaitForWindowExposed(reader));
        QTRY_VERIFY(reader->hasTextSource());
        reader->startDriving();
        QTRY_VERIFY_WITH_TIMEOUT(reader->findChild<DrivingModeView *>(), 30000);
        QVERIFY(reader->findChild<DrivingModeView *>()->isVisible());
    }

    // Quitting while a book is open: the reader closes before the library
    // screen goes, so its reading time and position are written without
    // reaching a half-destroyed screen.
    void quittingWhileReadingClosesTheReaderFirst()
    {
        start(completeWelcome);
        showAndAwaitStartup();
        const QString path = env->path("quitter.pdf");
        TestPdfs::writeTextPdf(path,
            { QStringLiteral("Le vent soufflait sur la lande."), QStringLiteral("Les bergers rentraient.") },
            QStringLiteral("Livre à quitter"));
        window->openFiles({ path });
        QTRY_COMPARE(window->libraryView()->gridModel()->rowCount(), 1);
        const LibraryBook book = window->libraryView()->gridModel()->book(0);
        window->libraryView()->select(book);
        BookDetailView *sheet = window->libraryView()->bookSheet();
        QVERIFY(sheet);
        QTRY_COMPARE(sheet->preparation()->phase().kind, BookPreparation::Phase::Kind::ready);
        sheet->open(sheet->preparation()->phase().url, sheet->preparation()->phase().format);
        auto *reader = sheet->findChild<ReaderView *>();
        QVERIFY(reader);
        QTRY_VERIFY(reader->hasTextSource());
        reader->pdfReader()->controller()->goTo(1);
        QTRY_COMPARE(reader->pdfReader()->controller()->currentPage(), 1);
        // A couple of seconds of reading, which the closing reader records.
        const qint64 before = app->services().stats->totalSeconds();
        QTest::qWait(2000);

        window.reset();
        QVERIFY(app->services().stats->totalSeconds() > before);
        const auto location = app->services().locations->location(book.id, QStringLiteral("PDF"));
        QVERIFY(location);
        QCOMPARE(location->locator, QStringLiteral("1"));
    }

    // A second start hands its files to the running instance over the
    // session bus; relative paths are refused there.
    void secondStartHandsItsFilesOver()
    {
        QVERIFY(!SingleInstance::handOver({ QStringLiteral("/tmp/a.pdf") }));
        QList<QStringList> received;
        SingleInstance running([&](const QStringList &paths) { received.append(paths); });
        QVERIFY(running.registerOn());
        SingleInstance other({});
        QVERIFY(!other.registerOn());

        QDBusConnection second
            = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("second"));
        auto handed
            = SingleInstance::handOver({ QStringLiteral("/tmp/a.pdf"), QStringLiteral("b.pdf") }, second);
        QVERIFY(handed);
        QTRY_COMPARE(received.size(), 1);
        QCOMPARE(received.first(), QStringList { QStringLiteral("/tmp/a.pdf") });
        QDBusConnection::disconnectFromBus(QStringLiteral("second"));
    }

    void noAddressMeansNoConnectionAndDeviceOnlyStores()
    {
        start(completeWelcome);
        showAndAwaitStartup();
        QVERIFY(!app->library()->calibre());
        QVERIFY(!app->connection()->client());
        QVERIFY(!app->services().locations->canSync());
        // The shared position store and driving mode's are distinct.
        QVERIFY(app->services().driving);
    }

    // Connecting at start-up installs the server side; the statistics,
    // markup and signature stores stay; leaving the server gives positions a
    // device-only store, never the server-bound one.
    void connectionAppliedAtStartupAndWhenTheServerGoes()
    {
        const auto fixture = AppTestSupport::fixtureServers();
        QVERIFY2(fixture, "the calibre-server fixture writes servers.json (run through ctest)");
        const QJsonObject digest = fixture->value("servers").toObject().value("digest").toObject();
        start([&](AppSettings *settings) {
            completeWelcome(settings);
            settings->setServerURLText(digest.value("url").toString());
            settings->setUsername(fixture->value("user").toString());
            settings->setPassword(fixture->value("password").toString());
        });
        const ReadingServices before = app->services();
        showAndAwaitStartup();
        QVERIFY(app->connection()->client());
        QVERIFY(app->library()->calibre());
        ReadingLocationStore *serverPositions = app->services().locations;
        QVERIFY(serverPositions != before.locations);
        QCOMPARE(app->services().stats, before.stats);
        QCOMPARE(app->services().markup, before.markup);
        QCOMPARE(app->services().signatures, before.signatures);
        QCOMPARE(app->services().vocabulary, before.vocabulary);
        QVERIFY(!window->welcomeSheet());

        // The server goes away: the next attempt is refused, the client disappears.
        QSignalSpy applied(app.get(), &LirabelApplication::connectionApplied);
        app->settings()->setServerURLText(QStringLiteral("http://127.0.0.1:9"));
        app->connection()->connect();
        QTRY_VERIFY_WITH_TIMEOUT(!app->connection()->client(), 30000);
        QTRY_VERIFY(applied.count() > 0);
        QVERIFY(!app->library()->calibre());
        QVERIFY(app->services().locations != serverPositions);
        QVERIFY(!app->services().locations->canSync());
        QCOMPARE(app->services().stats, before.stats);
    }
};

LIRABEL_TEST(MainWindowTests);
#include "tst_MainWindow.moc"
