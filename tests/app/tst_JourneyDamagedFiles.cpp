#include "Lirabel/LirabelApplication.h"
#include "Lirabel/MainWindow.h"
#include "LirabelPlatform/desktop/UrlOpener.h"
#include "LirabelUI/core/AppSettings.h"
#include "LirabelUI/core/ReadingLocationStore.h"
#include "LirabelUI/core/StoragePaths.h"
#include "LirabelUI/library/LocalLibraryStore.h"
#include "LirabelUI/library/widgets/LibraryGridModel.h"
#include "LirabelUI/library/widgets/LibraryView.h"
#include "LirabelUI/settings/widgets/WelcomeView.h"
#include "LirabelUI/stats/ReadingStatsStore.h"

#include "tests/app/AppTestSupport.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestRegistry.h"
#include "tests/support/WorkerDrain.h"

#include <QDir>
#include <QMessageBox>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

// A user whose files were damaged while Lirabel was closed starts it: the
// window says what was set aside and where, and what could be saved again.
class DamagedFilesJourneyTests : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestEnvironment> env;
    std::unique_ptr<LirabelApplication> app;
    std::unique_ptr<MainWindow> window;
    QByteArray home;

    QString dataPath(const QString &relative) const
    {
        return QDir(StoragePaths::applicationSupportRoot()).filePath(relative);
    }

    void startAndAwaitStartup(const QString &defaultsPath)
    {
        app = std::make_unique<LirabelApplication>(
            std::make_unique<QSettings>(defaultsPath, QSettings::IniFormat));
        MainWindow::Options options;
        options.opener = std::make_shared<FunctionUrlOpener>([](const QUrl &) { return true; });
        options.checkForUpdates = false;
        window = std::make_unique<MainWindow>(app.get(), options);
        window->resize(1280, 800);
        QSignalSpy started(window.get(), &MainWindow::startupFinished);
        window->show();
        QVERIFY(started.count() > 0 || started.wait(60000));
    }

    QString noticesText() const
    {
        QMessageBox *box = window->noticesBox();
        return box && box->isVisible() ? box->informativeText() : QString();
    }

private slots:
    void init()
    {
        env = std::make_unique<TestEnvironment>();
        home = qgetenv("HOME");
        qputenv("HOME", env->root().toUtf8());
    }
    void cleanup()
    {
        window.reset();
        app.reset();
        QVERIFY(drainWorkers());
        qputenv("HOME", home);
        env.reset();
    }

    void damagedFilesAreNamedAtStartAndTheLibraryComesBack()
    {
        writeTestFile(dataPath("LocalLibrary/Files/3.txt"), "Le Horla, journal d'un homme.");
        writeTestFile(dataPath("LocalLibrary/catalog.json"), "\x93\x01garbage that is no catalogue");
        writeTestFile(dataPath("Stats/reading.json"), R"({"goal":{"isEnabled":true,"minutesPer)");
        // The settings file cannot be read: the welcome is done, yet nothing would be kept.
        const QString defaults = env->path("Lirabel.ini");
        QVERIFY(QDir().mkpath(defaults));

        startAndAwaitStartup(defaults);

        QTRY_VERIFY(!noticesText().isEmpty());
        const QString text = noticesText();
        const QStringList catalogueCopies
            = QDir(dataPath("LocalLibrary")).entryList({ "catalog.json.corrupt-*" });
        QCOMPARE(catalogueCopies.size(), 1);
        QVERIFY2(text.contains(QStringLiteral("Bibliothèque de l'appareil")), qPrintable(text));
        QVERIFY2(text.contains(QDir::toNativeSeparators(dataPath("LocalLibrary/" + catalogueCopies.first()))),
            qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Statistiques de lecture")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Réglages")) && text.contains(defaults), qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("denied"), Qt::CaseInsensitive), qPrintable(text));

        // The book's copy was in "Files": it is in the library again, and on screen.
        QTRY_COMPARE(window->libraryView()->gridModel()->rowCount(), 1);
        QCOMPARE(app->localLibrary()->books().size(), 1);
        QCOMPARE(app->localLibrary()->books().first().id, -3);
        QTRY_VERIFY(noticesText().contains(QStringLiteral("de nouveau dans la liste")));
        QVERIFY(QDir(defaults).exists());

        QAbstractButton *ok = AppTestSupport::control(window->noticesBox(), QStringLiteral("OK"));
        QVERIFY(ok);
        ok->click();
        QTRY_VERIFY(!window->noticesBox());
    }

    // Settings edited by hand are the user's: no final line break loses
    // nothing; an empty file starts the welcome again, and says why.
    void settingsFileIsReadAsTheUserLeftIt_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("welcomeDone");
        QTest::newRow("no final line break")
            << QByteArray("[General]\nlirabel.welcome.completed=true") << true;
        QTest::newRow("empty") << QByteArray() << false;
    }
    void settingsFileIsReadAsTheUserLeftIt()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, welcomeDone);
        const QString defaults = env->path("Lirabel.ini");
        writeTestFile(defaults, bytes);
        startAndAwaitStartup(defaults);
        QCOMPARE(app->settings()->hasCompletedWelcome(), welcomeDone);
        QCOMPARE(QDir(env->root()).entryList({ "Lirabel.ini.corrupt-*" }), QStringList());
        if (welcomeDone) {
            QVERIFY(!window->welcomeSheet() || !window->welcomeSheet()->isVisible());
            QCOMPARE(noticesText(), QString());
        } else {
            QTRY_VERIFY2(noticesText().contains(QStringLiteral("était vide")), qPrintable(noticesText()));
            QVERIFY(noticesText().contains(QDir::toNativeSeparators(defaults)));
        }
    }

    // A failure after the start shows at once, in the same words.
    void laterFailuresShowAsTheyHappen()
    {
        startAndAwaitStartup(env->path("Lirabel.ini"));
        QVERIFY(noticesText().isEmpty());
        QVERIFY(QDir().mkpath(dataPath("Positions/8-PDF.json")));
        app->services().locations->save(
            ReadingLocation { "2", 0.1, QDateTime::currentDateTimeUtc() }, 8, "PDF");
        QTRY_VERIFY(noticesText().contains(QStringLiteral("Position de lecture")));
    }
};

LIRABEL_TEST(DamagedFilesJourneyTests);
#include "tst_JourneyDamagedFiles.moc"
