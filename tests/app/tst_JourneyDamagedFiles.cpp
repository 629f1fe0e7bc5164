#include "Lirabel/LirabelApplication.h"
#include "Lirabel/MainWindow.h"
#include "LirabelUI/core/AppSettings.h"
#include "LirabelUI/core/ReadingLocationStore.h"
#include "LirabelUI/core/StoragePaths.h"
#include "LirabelUI/library/LocalLibraryStore.h"
#include "LirabelUI/library/widgets/LibraryGridModel.h"
#include "LirabelUI/library/widgets/LibraryView.h"
#include "LirabelUI/reader/widgets/PDFController.h"
#include "LirabelUI/reader/widgets/PDFReaderView.h"
#include "LirabelUI/reader/widgets/ReaderView.h"
#include "LirabelUI/reader/widgets/pdfview/PdfView.h"
#include "LirabelUI/settings/widgets/WelcomeView.h"
#include "LirabelUI/stats/ReadingStatsStore.h"

#include "tests/app/AppTestSupport.h"
#include "tests/app/ReaderJourney.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QtTest>

#include <memory>

// A user whose files were damaged while Lirabel was closed starts it: the
// window says what was set aside and where, and what could be saved again.
class DamagedFilesJourneyTests : public QObject, public AppTestSupport::AppFixture
{
    Q_OBJECT

    QString dataPath(const QString &relative) const
    {
        return QDir(StoragePaths::applicationSupportRoot()).filePath(relative);
    }

    // Starts over the user defaults in Lirabel.ini, as left by an earlier start.
    [[nodiscard]] bool startOverOwnDefaults()
    {
        AppTestSupport::StartOptions options;
        options.defaultsFile = QStringLiteral("Lirabel.ini");
        options.welcomeDone = false;
        return startApp(options);
    }

private slots:
    void init() { enterHome(); }
    void cleanup() { QVERIFY(leaveHome()); }

    void damagedFilesAreNamedAtStartAndTheLibraryComesBack()
    {
        writeTestFile(dataPath("LocalLibrary/Files/3.txt"), "Le Horla, journal d'un homme.");
        writeTestFile(dataPath("LocalLibrary/catalog.json"), "\x93\x01garbage that is no catalogue");
        writeTestFile(dataPath("Stats/reading.json"), R"({"goal":{"isEnabled":true,"minutesPer)");
        // The settings file cannot be read: the welcome is done, yet nothing would be kept.
        const QString defaults = env->path("Lirabel.ini");
        QVERIFY(QDir().mkpath(defaults));

        QVERIFY(startOverOwnDefaults());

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

    // The user quits while the books of a damaged catalogue come back from
    // their files: the next start takes the work up again and lists them all.
    void quittingWhileTheLibraryComesBackLosesNoBook()
    {
        writeTestFile(dataPath("LocalLibrary/Files/3.txt"), "Le Horla, journal d'un homme.");
        writeTestFile(dataPath("LocalLibrary/Files/4.txt"), "Boule de suif.");
        writeTestFile(dataPath("LocalLibrary/catalog.json"), "\x93\x01garbage that is no catalogue");
        AppTestSupport::StartOptions options;
        startApplication(options);
        QVERIFY(app->localLibrary()->isRebuilding());
        quitApp();
        QVERIFY(drainWorkers());

        QVERIFY(startApp());
        QTRY_COMPARE(window->libraryView()->gridModel()->rowCount(), 2);
        QTRY_VERIFY(!app->localLibrary()->isRebuilding());
        // Written once whole: the start after reads it and rebuilds nothing.
        quitApp();
        AppTestSupport::StartOptions later;
        startApplication(later);
        QVERIFY(!app->localLibrary()->isRebuilding());
        QCOMPARE(app->localLibrary()->books().size(), 2);
        QVERIFY(openWindow(later));
        QTRY_COMPARE(window->libraryView()->gridModel()->rowCount(), 2);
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
        QVERIFY(startOverOwnDefaults());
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

    // Lirabel was killed in the middle of whole-file writes: what they left
    // beside the files ("unsent.json.Ab12Cd") is cleared at the next start;
    // the files, a damaged file kept aside and a book's own file stay.
    void writesCutShortLeaveNothingBehindAtTheNextStart()
    {
        const QStringList leftovers { dataPath("Positions/unsent.json.Ab12Cd"),
            dataPath("Positions/bibliotheque/12-PDF.json.x9Y8z7"), dataPath("Stats/reading.json.QwErTy"),
            dataPath("LocalLibrary/Files/-3.pdf.Zz09aB"),
            QDir(StoragePaths::cachesFolder("Covers")).filePath("3.jpg.ZZzz99"),
            env->path("Lirabel.ini.a1b2c3") };
        const QStringList kept { dataPath("Positions/unsent.json"),
            dataPath("Positions/12-PDF.json.corrupt-20260301-101010-123"),
            dataPath("LocalLibrary/Files/-4.AbCdEf") };
        // From a run that ended an hour ago.
        const QDateTime anHourAgo = QDateTime::currentDateTime().addSecs(-3600);
        for (const QString &path : leftovers + kept) {
            writeTestFile(path, "[]");
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite)
                && file.setFileTime(anHourAgo, QFileDevice::FileModificationTime));
        }
        AppTestSupport::StartOptions options;
        options.defaultsFile = QStringLiteral("Lirabel.ini");
        QVERIFY(startApp(options));
        for (const QString &path : leftovers)
            QTRY_VERIFY2(!QFileInfo::exists(path), qPrintable(path));
        for (const QString &path : kept)
            QVERIFY2(QFileInfo::exists(path), qPrintable(path));
    }

    // A book of this computer keeps its place in its file alone: that file
    // damaged while Lirabel was closed, the window says the place is lost,
    // which book's, and where the damaged file is kept.
    void aDamagedPlaceFileTellsWhichBooksPlaceIsLost()
    {
        QVERIFY(startApp());
        ReaderView *reader = AppTestSupport::openNewPdf(*window, env->path("Carnet.pdf"),
            { QStringLiteral("Première page."), QStringLiteral("Deuxième page.") },
            QStringLiteral("Carnet de route"));
        QVERIFY(reader);
        QTest::keyClick(reader->pdfReader()->pdfView(), Qt::Key_PageDown);
        QTRY_COMPARE(reader->pdfReader()->controller()->currentPage(), 1);
        const LocalBook book = app->localLibrary()->books().first();
        const QString path = app->services().locations->filePath(book.id, QStringLiteral("PDF"));
        quitApp();
        QVERIFY(drainWorkers());
        writeTestFile(path, "{\"locator\":\"1\",\"upd");

        QVERIFY(startApp());
        QTRY_VERIFY2(noticesText().contains(QStringLiteral("est perdue")), qPrintable(noticesText()));
        QVERIFY2(noticesText().contains(book.title), qPrintable(noticesText()));
        const QStringList aside
            = QDir(QFileInfo(path).path()).entryList({ QFileInfo(path).fileName() + ".corrupt-*" });
        QCOMPARE(aside.size(), 1);
        QVERIFY(noticesText().contains(
            QDir::toNativeSeparators(QDir(QFileInfo(path).path()).filePath(aside.first()))));
    }

    // A failure after the start shows at once, in the same words.
    void laterFailuresShowAsTheyHappen()
    {
        QVERIFY(startOverOwnDefaults());
        QVERIFY(noticesText().isEmpty());
        QVERIFY(QDir().mkpath(dataPath("Positions/8-PDF.json")));
        app->services().locations->save(
            ReadingLocation { "2", 0.1, QDateTime::currentDateTimeUtc() }, 8, "PDF");
        QTRY_VERIFY(noticesText().contains(QStringLiteral("Position de lecture")));
    }

    // A failure met at every page turn is told once, not at each turn: the
    // alert gains the next, different failure and nothing of the first again.
    void aFailureMetAgainIsToldOnce()
    {
        QVERIFY(startOverOwnDefaults());
        const QString refused = QDir::toNativeSeparators(dataPath("Positions/8-PDF.json"));
        const QString other = QDir::toNativeSeparators(dataPath("Positions/9-PDF.json"));
        QVERIFY(QDir().mkpath(refused));
        QVERIFY(QDir().mkpath(other));
        ReadingLocationStore *positions = app->services().locations;
        const ReadingLocation place { "2", 0.1, QDateTime(QDate(2026, 3, 5), QTime(10, 0), Qt::UTC) };
        positions->save(place, 8, "PDF");
        QTRY_VERIFY(noticesText().contains(refused));
        for (const char *page : { "3", "4" })
            positions->save(ReadingLocation { page, 0.2, place.updatedAt }, 8, "PDF");
        // Saves are written in the order made: once the later book's failure
        // shows, the repeats of the first have been met.
        positions->save(place, 9, "PDF");
        QTRY_VERIFY(noticesText().contains(other));
        QCOMPARE(noticesText().count(refused), 1);
    }
};

LIRABEL_TEST(DamagedFilesJourneyTests);
#include "tst_JourneyDamagedFiles.moc"
