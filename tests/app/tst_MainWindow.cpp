#include "CalibreKit/URLSessionTransport.h"
#include "Lirabel/BookPresenter.h"
#include "Lirabel/LirabelApplication.h"
#include "Lirabel/MainWindow.h"
#include "Lirabel/SingleInstance.h"
#include "LirabelPlatform/desktop/UrlOpener.h"
#include "LirabelUI/core/AppSettings.h"
#include "LirabelUI/core/ReadingLocationStore.h"
#include "LirabelUI/digests/widgets/DigestPlaybackView.h"
#include "LirabelUI/digests/widgets/DigestView.h"
#include "LirabelUI/driving/DrivingMode.h"
#include "LirabelUI/driving/widgets/DrivingModeView.h"
#include "LirabelUI/library/BookPreparation.h"
#include "LirabelUI/library/LibraryStore.h"
#include "LirabelUI/library/LocalLibraryStore.h"
#include "LirabelUI/library/UnifiedLibrary.h"
#include "LirabelUI/library/widgets/AudiobookView.h"
#include "LirabelUI/library/widgets/BookDetailView.h"
#include "LirabelUI/library/widgets/LibraryGridModel.h"
#include "LirabelUI/library/widgets/LibraryGridView.h"
#include "LirabelUI/library/widgets/LibraryView.h"
#include "LirabelUI/reader/widgets/PDFController.h"
#include "LirabelUI/reader/widgets/ReaderToolbar.h"
#include "LirabelUI/reader/widgets/ReaderView.h"
#include "LirabelUI/settings/Feedback.h"
#include "LirabelUI/settings/FeedbackCenter.h"
#include "LirabelUI/settings/widgets/FeedbackView.h"
#include "LirabelUI/settings/widgets/NarrationVoiceSettingsView.h"
#include "LirabelUI/settings/widgets/ReviewPromptView.h"
#include "LirabelUI/settings/widgets/SettingsSheet.h"
#include "LirabelUI/settings/widgets/WelcomeView.h"
#include "LirabelUI/stats/ReadingStatsStore.h"
#include "LirabelUI/stats/widgets/ReadingStatsView.h"
#include "LirabelUI/translation/widgets/TranslationPane.h"
#include "LirabelUI/translation/widgets/VocabularyView.h"

#include "tests/app/AppTestSupport.h"
#include "tests/app/ReaderJourney.h"
#include "tests/pdf/TestPdfs.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestRegistry.h"
#include "tests/support/WorkerDrain.h"

#include <QAbstractButton>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenuBar>
#include <QMessageBox>
#include <QMutex>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// A short silent WAV (8 kHz, 16-bit mono): audio the importer reads like any other.
QByteArray silentWav(int milliseconds)
{
    const quint32 rate = 8000;
    const quint32 dataBytes = rate * static_cast<quint32>(milliseconds) / 1000 * 2;
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    out << quint32(36 + dataBytes);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(1) << rate << quint32(rate * 2) << quint16(2) << quint16(16);
    out.writeRawData("data", 4);
    out << dataBytes;
    bytes.append(QByteArray(dataBytes, '\0'));
    return bytes;
}

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The paths of every request the application's transports send, in order.
struct RequestLog {
    QMutex mutex;
    QStringList paths;

    int count(const QString &prefix)
    {
        const QMutexLocker lock(&mutex);
        return static_cast<int>(std::count_if(
            paths.begin(), paths.end(), [&](const QString &path) { return path.startsWith(prefix); }));
    }
};

// The real transport, noting each request's path first.
class LoggingTransport : public CalibreKit::HTTPTransport
{
public:
    explicit LoggingTransport(std::shared_ptr<RequestLog> log)
        : m_log(std::move(log))
    {
    }
    CalibreKit::HTTPResponse send(const CalibreKit::HTTPRequest &request, std::stop_token stop) override
    {
        note(request);
        return m_inner.send(request, stop);
    }
    CalibreKit::HTTPResponse sendInto(
        const CalibreKit::HTTPRequest &request, QIODevice &destination, std::stop_token stop) override
    {
        note(request);
        return m_inner.sendInto(request, destination, stop);
    }

private:
    void note(const CalibreKit::HTTPRequest &request)
    {
        const QMutexLocker lock(&m_log->mutex);
        m_log->paths.append(request.url.path());
    }
    std::shared_ptr<RequestLog> m_log;
    CalibreKit::URLSessionTransport m_inner { 30.0 };
};

// The entry of the window's menu bar menu named menu, by its text.
QAction *menuEntry(QMainWindow *window, const QString &menu, const QString &entry)
{
    for (QAction *top : window->menuBar()->actions()) {
        // The title read without its mnemonic's "&".
        if (QString(top->text()).remove(QLatin1Char('&')) != menu || !top->menu())
            continue;
        for (QAction *action : top->menu()->actions()) {
            if (action->text() == entry)
                return action;
        }
    }
    return nullptr;
}

} // namespace

// The application as a user starts it: its stores, the main window over the
// library screen, the welcome on a first start, the settings sheet, and
// the server-bound stores following the connection.
class MainWindowTests : public QObject, public AppTestSupport::AppFixture
{
    Q_OBJECT

    QList<QUrl> opened;
    ConnectionStore::TransportFactory makeTransport; // none: the application's
    // The application's clock: a fixed moment, which a slot moves on by hand.
    QDateTime now;

    // An application over fresh user defaults and its window, not shown yet;
    // the links it opens are noted, nothing is asked of the update feed.
    void start(std::function<void(AppSettings *)> prepare = {})
    {
        AppTestSupport::StartOptions options;
        options.welcomeDone = false;
        options.settings = std::move(prepare);
        if (makeTransport)
            options.transport = makeTransport;
        now = QDateTime(QDate(2026, 3, 4), QTime(10, 0));
        options.clock = [this] { return now; };
        options.window.opener = std::make_shared<FunctionUrlOpener>([this](const QUrl &url) {
            opened.append(url);
            return true;
        });
        startApplication(options);
        makeWindow(options);
    }
    void showAndAwaitStartup() { QVERIFY(showWindow()); }
    static void completeWelcome(AppSettings *settings) { settings->setHasCompletedWelcome(true); }
    // A folder of short silent tracks in the test's folder.
    QString audioFolder(const QString &name, const QStringList &tracks)
    {
        const QString folder = env->path(name);
        for (const QString &track : tracks)
            writeTestFile(folder + QLatin1Char('/') + track, silentWav(300));
        return folder;
    }
    // An application whose settings name the fixture's Digest calibre-server, welcome done.
    void startWithDigestServer()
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
    }

private slots:
    void init()
    {
        enterHome();
        opened.clear();
        makeTransport = {};
    }
    // Covers and imports still under way end before the next test (and
    // before the process ends).
    void cleanup() { QVERIFY(leaveHome()); }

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
        quitApp();
        start();
        showAndAwaitStartup();
        QVERIFY(!window->welcomeSheet());
    }

    void settingsButtonOpensTheSettingsSheet()
    {
        start(completeWelcome);
        showAndAwaitStartup();
        QVERIFY(!window->welcomeSheet());
        QAbstractButton *settings
            = AppTestSupport::control(window->libraryView(), QStringLiteral("Réglages"));
        QVERIFY(settings);
        QTest::mouseClick(settings, Qt::LeftButton);
        QTRY_VERIFY(window->settingsSheet() && window->settingsSheet()->isVisible());

        // "Revoir le tutoriel" closes the sheet and shows the welcome again.
        QAbstractButton *tutorial
            = AppTestSupport::control(window->settingsSheet(), QStringLiteral("Revoir le tutoriel"));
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

    // The window's menus reach the statistics, the vocabulary, the feedback
    // sheet (Help menu) and the about box.
    void menusReachTheirScreens()
    {
        start(completeWelcome);
        showAndAwaitStartup();
        QAction *stats = menuEntry(window.get(), QStringLiteral("Affichage"), QStringLiteral("Lecture"));
        QVERIFY(stats);
        stats->trigger();
        QTRY_VERIFY(window->statsSheet() && window->statsSheet()->isVisible());
        window->statsSheet()->close();
        QTRY_VERIFY(!window->statsSheet());

        QAction *words = menuEntry(window.get(), QStringLiteral("Affichage"), QStringLiteral("Vocabulaire"));
        QVERIFY(words);
        words->trigger();
        QTRY_VERIFY(window->vocabularySheet() && window->vocabularySheet()->isVisible());
        window->vocabularySheet()->close();
        QTRY_VERIFY(!window->vocabularySheet());

        QAction *report
            = menuEntry(window.get(), QStringLiteral("Aide"), QStringLiteral("Signaler un problème…"));
        QVERIFY(report);
        report->trigger();
        QTRY_VERIFY(AppTestSupport::visibleChild<FeedbackView>(window.get()));
        AppTestSupport::visibleChild<FeedbackView>(window.get())->reject();
        QTRY_VERIFY(!AppTestSupport::visibleChild<FeedbackView>(window.get()));
        QVERIFY(!FeedbackCenter::shared().kind());

        QAction *about
            = menuEntry(window.get(), QStringLiteral("Aide"), QStringLiteral("À propos de Lirabel"));
        QVERIFY(about);
        // The desktop's standard entry comes before the application's own.
        QCOMPARE(qobject_cast<QMenu *>(about->parent())->actions().first(), about);
        about->trigger();
        QTRY_VERIFY(window->aboutBox() && window->aboutBox()->isVisible());
        QVERIFY(window->aboutBox()->informativeText().contains(Feedback::appVersion()));
        QCOMPARE(window->aboutBox()->textFormat(), Qt::PlainText);
    }

    // The settings sheet reaches its voice page and its own feedback entry.
    void settingsReachTheirPages()
    {
        start(completeWelcome);
        showAndAwaitStartup();
        window->settingsAction()->trigger();
        QTRY_VERIFY(window->settingsSheet() && window->settingsSheet()->isVisible());
        QAbstractButton *voices
            = AppTestSupport::control(window->settingsSheet(), QStringLiteral("Voix de narration"));
        QVERIFY(voices);
        QTest::mouseClick(voices, Qt::LeftButton);
        QTRY_VERIFY(window->settingsSheet()->voices()->isVisible());
        window->settingsSheet()->showForm();
        QAbstractButton *report
            = AppTestSupport::control(window->settingsSheet(), QStringLiteral("Signaler un problème"));
        QVERIFY(report);
        QTest::mouseClick(report, Qt::LeftButton);
        QTRY_VERIFY(AppTestSupport::visibleChild<FeedbackView>(window->settingsSheet()));
    }

    // From the library: a book's sheet, the reader with its translation pane
    // and digests, and the audiobook player; closing a sheet after enough
    // reading days brings the review prompt.
    void booksReachTheirScreens()
    {
        start([this](AppSettings *settings) {
            completeWelcome(settings);
            settings->defaults().setValue(QStringLiteral("lirabel.review.firstLaunchDate"), now.addDays(-30));
        });
        for (int day = 1; day <= 5; ++day)
            app->services().stats->record(600, now.addDays(-day));
        showAndAwaitStartup();
        const QString pdf = env->path(QStringLiteral("Le vent.pdf"));
        TestPdfs::writeTextPdf(pdf, { QStringLiteral("Le vent soufflait sur la lande depuis le matin.") });
        const QString folder = audioFolder(QStringLiteral("Contes"), { QStringLiteral("a.wav") });
        window->openFiles({ pdf, folder });
        QTRY_COMPARE_WITH_TIMEOUT(app->localLibrary()->books().size(), 2, 30000);
        LibraryView *library = window->libraryView();
        QTRY_COMPARE(library->gridModel()->rowCount(), 2);

        const auto openSheetOf = [&](const QString &format) {
            return AppTestSupport::clickCard(*library, AppTestSupport::rowWithFormat(*library, format));
        };

        BookDetailView *sheet = openSheetOf(QStringLiteral("PDF"));
        QVERIFY(sheet);
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        ReaderView *reader = AppTestSupport::readFrom(sheet);
        QVERIFY(reader);
        reader->toolbar()->action(ReaderToolbar::Item::bilingual)->trigger();
        QTRY_VERIFY(reader->translationPane() && reader->translationPane()->isVisible());
        reader->toolbar()->action(ReaderToolbar::Item::digests)->trigger();
        QTRY_VERIFY(AppTestSupport::visibleChild<DigestView>(reader));
        AppTestSupport::visibleChild<DigestView>(reader)->close();
        QTRY_VERIFY(!AppTestSupport::visibleChild<DigestView>(reader));
        reader->close();
        QTRY_VERIFY(!AppTestSupport::visibleChild<ReaderView>(window.get()));
        sheet->reject();
        // Five reading days and a first start a month ago: the review prompt.
        QTRY_VERIFY(AppTestSupport::visibleChild<ReviewPromptView>(window.get()));
        AppTestSupport::visibleChild<ReviewPromptView>(window.get())->reject();
        QTRY_VERIFY(!AppTestSupport::visibleChild<ReviewPromptView>(window.get()));

        sheet = openSheetOf(QStringLiteral("AUDIOBOOK"));
        QVERIFY(sheet);
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        auto *listen = sheet->findChild<QPushButton *>(QStringLiteral("open"));
        QVERIFY(listen);
        QCOMPARE(listen->text(), QStringLiteral("Écouter"));
        QTest::mouseClick(listen, Qt::LeftButton);
        QTRY_VERIFY(AppTestSupport::visibleChild<AudiobookView>(window.get()));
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
        // In the library, its card no longer the one of a file being imported.
        QTRY_COMPARE(app->localLibrary()->books().size(), 1);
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
        // A few seconds of reading on the application's clock, which the
        // closing reader records.
        const qint64 before = app->services().stats->totalSeconds();
        now = now.addSecs(5);

        window.reset();
        QCOMPARE(app->services().stats->totalSeconds(), before + 5);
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
        SingleInstance other;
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

    // "lirabel FOLDER" imports the folder as the folder entry of the library
    // does: one audiobook of its audio files, named after it. A file beside
    // it is imported as a book.
    void commandLineFolderBecomesOneAudiobook()
    {
        start(completeWelcome);
        showAndAwaitStartup();
        const QString folder = audioFolder(QStringLiteral("Le Tour du monde"),
            { QStringLiteral("01 Départ.wav"), QStringLiteral("02 Arrivée.wav") });
        writeTestFile(env->path(QStringLiteral("Fable.txt")), "Le corbeau et le renard.");
        const QString cwd = QDir::currentPath();
        const auto restore = qScopeGuard([&] { QDir::setCurrent(cwd); });
        QVERIFY(QDir::setCurrent(env->root()));
        const QStringList paths = SingleInstance::openedPaths({ QStringLiteral("lirabel"),
            QStringLiteral("Le Tour du monde/"), QStringLiteral("--verbose"), QStringLiteral("Fable.txt") });
        QCOMPARE(paths, (QStringList { folder, env->path(QStringLiteral("Fable.txt")) }));

        window->openFiles(paths);
        LocalLibraryStore *local = app->localLibrary();
        QTRY_COMPARE_WITH_TIMEOUT(local->books().size(), 2, 30000);
        QTRY_VERIFY(!local->isImporting());
        QStringList formats;
        for (const LocalBook &book : local->books())
            formats.append(book.format);
        formats.sort();
        QCOMPARE(formats, (QStringList { QStringLiteral("AUDIOBOOK"), QStringLiteral("TXT") }));
        const auto audiobook = std::find_if(local->books().begin(), local->books().end(),
            [](const LocalBook &book) { return book.format == u"AUDIOBOOK"; });
        QCOMPARE(audiobook->title, QStringLiteral("Le Tour du monde"));
        QVERIFY(!app->library()->importFailure());
    }

    // A folder handed over by a second start takes the same road.
    void handedOverFolderBecomesOneAudiobook()
    {
        start(completeWelcome);
        showAndAwaitStartup();
        const QString folder
            = audioFolder(QStringLiteral("Contes"), { QStringLiteral("a.wav"), QStringLiteral("b.wav") });
        SingleInstance running([this](const QStringList &paths) { window->openFiles(paths); });
        QVERIFY(running.registerOn());
        QDBusConnection second
            = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("second"));
        auto handed = SingleInstance::handOver({ folder }, second);
        QVERIFY(handed);
        QTRY_COMPARE_WITH_TIMEOUT(app->localLibrary()->books().size(), 1, 30000);
        QCOMPARE(app->localLibrary()->books().first().format, QStringLiteral("AUDIOBOOK"));
        QCOMPARE(app->localLibrary()->books().first().title, QStringLiteral("Contes"));
        QDBusConnection::disconnectFromBus(QStringLiteral("second"));
    }

    // Opened files go through the importer: a same-named file is a new book
    // beside the first (never written over it), the same file again and an
    // unknown format are refused with the "Import" alert.
    void openedFilesNeverOverwriteABook()
    {
        start(completeWelcome);
        showAndAwaitStartup();
        const QString first = env->path(QStringLiteral("un/Fable.txt"));
        const QString second = env->path(QStringLiteral("deux/Fable.txt"));
        writeTestFile(first, "Le corbeau et le renard.");
        writeTestFile(second, "La cigale et la fourmi.");
        window->openFiles({ first, second });
        LocalLibraryStore *local = app->localLibrary();
        QTRY_COMPARE_WITH_TIMEOUT(local->books().size(), 2, 30000);
        QTRY_VERIFY(!local->isImporting());
        QSet<QByteArray> stored;
        for (const LocalBook &book : local->books())
            stored.insert(contentOf(local->fileURL(book)));
        QCOMPARE(stored, (QSet<QByteArray> { "Le corbeau et le renard.", "La cigale et la fourmi." }));

        writeTestFile(env->path(QStringLiteral("notes.xyz")), "?");
        window->openFiles({ first });
        QTRY_VERIFY_WITH_TIMEOUT(app->library()->importFailure(), 30000);
        QVERIFY(app->library()->importFailure()->contains(QStringLiteral("déjà dans la bibliothèque")));
        window->openFiles({ env->path(QStringLiteral("notes.xyz")) });
        QTRY_VERIFY_WITH_TIMEOUT(app->library()->importFailure()
                && app->library()->importFailure()->contains(QStringLiteral(".xyz")),
            30000);
        QTRY_VERIFY(!local->isImporting());
        QCOMPARE(local->books().size(), 2);
        QCOMPARE(contentOf(first), QByteArray("Le corbeau et le renard."));
        auto *alert = window->libraryView()->findChild<QMessageBox *>(QStringLiteral("importAlert"));
        QTRY_VERIFY(alert && alert->isVisible());
    }

    void noAddressMeansNoConnectionAndDeviceOnlyStores()
    {
        start(completeWelcome);
        showAndAwaitStartup();
        QVERIFY(!app->library()->calibre());
        QVERIFY(!app->connection()->client());
        QVERIFY(!app->services().locations->canSync());
        // The shared position store and driving mode's are distinct.
        QVERIFY(app->services().driving->locations());
        QVERIFY(app->services().driving->locations() != app->services().locations);
    }

    // The connection made at start-up is applied once: one catalogue store,
    // one server-bound position store, and the catalogue's first page asked
    // for once when the user turns to it.
    void startupConnectionAppliedOnce()
    {
        auto log = std::make_shared<RequestLog>();
        makeTransport = [log] { return std::make_shared<LoggingTransport>(log); };
        startWithDigestServer();
        QVERIFY(app);
        QSignalSpy applied(app.get(), &LirabelApplication::connectionApplied);
        showAndAwaitStartup();
        QVERIFY(app->connection()->client());
        QCOMPARE(applied.count(), 1);

        LibraryGridModel *grid = window->libraryView()->gridModel();
        QSignalSpy covers(grid, &LibraryGridModel::coverArrived);
        app->library()->setSource(UnifiedLibrary::Source::calibre);
        QTRY_VERIFY_WITH_TIMEOUT(!app->library()->books().isEmpty(), 30000);
        // The server's covers come on a pool of their own: all of them in before the end.
        QTRY_VERIFY_WITH_TIMEOUT(grid->coverRequests() > 0 && covers.count() == grid->coverRequests(), 30000);
        QVERIFY(drainWorkers());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(applied.count(), 1);
        QCOMPARE(app->findChildren<LibraryStore *>().size(), 1);
        // The shared store of the start, driving mode's, and the server-bound one.
        QCOMPARE(app->findChildren<ReadingLocationStore *>(Qt::FindDirectChildrenOnly).size(), 3);
        QCOMPARE(log->count(QStringLiteral("/ajax/search")), 1);
    }

    // Connecting turns to the server's catalogue when the computer holds no
    // book yet; with a book on the device, the device stays on screen.
    void connectingShowsTheCatalogueWhenTheDeviceIsEmpty_data()
    {
        QTest::addColumn<bool>("bookOnDevice");
        QTest::addColumn<UnifiedLibrary::Source>("shown");
        QTest::newRow("empty device") << false << UnifiedLibrary::Source::calibre;
        QTest::newRow("a book on the device") << true << UnifiedLibrary::Source::onDevice;
    }
    void connectingShowsTheCatalogueWhenTheDeviceIsEmpty()
    {
        QFETCH(bool, bookOnDevice);
        QFETCH(UnifiedLibrary::Source, shown);
        startWithDigestServer();
        QVERIFY(app);
        if (bookOnDevice) {
            const QString path = env->path(QStringLiteral("Fable.txt"));
            writeTestFile(path, "Le corbeau et le renard.");
            QFuture<LocalBook> imported = app->localLibrary()->importFile(path);
            QTRY_VERIFY_WITH_TIMEOUT(imported.isFinished(), 30000);
            QCOMPARE(app->localLibrary()->books().size(), 1);
        }
        QSignalSpy applied(app.get(), &LirabelApplication::connectionApplied);
        showAndAwaitStartup();
        QTRY_VERIFY_WITH_TIMEOUT(applied.count() > 0, 30000);
        QVERIFY(app->library()->calibre());
        QCOMPARE(app->library()->source(), shown);
        if (shown == UnifiedLibrary::Source::calibre)
            QTRY_VERIFY_WITH_TIMEOUT(!app->library()->books().isEmpty(), 30000);
    }

    // The connection applied again while the catalogue is on screen (the
    // welcome's test, then "Commencer"; a changed server): the new catalogue
    // store shows its first page without the user asking.
    void connectionAppliedAgainShowsTheNewCatalogue()
    {
        startWithDigestServer();
        QVERIFY(app);
        showAndAwaitStartup();
        QTRY_VERIFY_WITH_TIMEOUT(app->library()->calibre(), 30000);
        QCOMPARE(app->library()->source(), UnifiedLibrary::Source::calibre);
        QTRY_VERIFY_WITH_TIMEOUT(window->libraryView()->gridModel()->rowCount() > 0, 30000);
        const LibraryStore *first = app->library()->calibre();

        app->applyConnection();
        QVERIFY(app->library()->calibre() != first);
        QTRY_VERIFY_WITH_TIMEOUT(!app->library()->calibre()->books().isEmpty(), 30000);
        QTRY_VERIFY(window->libraryView()->gridModel()->rowCount() > 0);
    }

    // Connecting at start-up installs the server side; the statistics,
    // markup and signature stores stay; leaving the server gives positions a
    // device-only store, never the server-bound one.
    void connectionAppliedAtStartupAndWhenTheServerGoes()
    {
        startWithDigestServer();
        QVERIFY(app);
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
