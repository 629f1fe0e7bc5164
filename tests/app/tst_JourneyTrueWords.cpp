#include "Lirabel/SingleInstance.h"
#include "LirabelUI/core/AppSettings.h"
#include "LirabelUI/library/Audiobook.h"
#include "LirabelUI/library/LocalLibraryStore.h"
#include "LirabelUI/library/UnifiedLibrary.h"
#include "tests/app/ReaderJourney.h"
#include "tests/mediainfo/AudioFixtures.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestRegistry.h"

#include <QDir>
#include <QFileDialog>
#include <QJsonObject>
#include <QLabel>
#include <QRegularExpression>
#include <QtTest>

// What the library says of the files it is given is what is the case: a
// path with nothing at it is missing, not unreadable; the import picker
// offers the file names the importer takes; an audiobook's length and
// chapters read as the player shows them.
class TrueWordsJourneyTests : public QObject, public AppTestSupport::AppFixture
{
    Q_OBJECT

    QString importAlertText() const
    {
        auto *alert = window->findChild<QMessageBox *>(QStringLiteral("importAlert"));
        return alert && alert->isVisible() ? alert->informativeText() : QString();
    }

    LibraryView *library() const { return window->libraryView(); }

    int rowOf(const QString &title) const
    {
        for (int row = 0; row < library()->gridModel()->rowCount(); ++row) {
            if (library()->gridModel()->book(row).title == title)
                return row;
        }
        return -1;
    }

    // A folder of three tracks of 31 s each, imported as the command line
    // imports it; its copy in the library, empty when the import fails.
    QString importThreeTracks(const QString &title)
    {
        const QString folder = env->path(title);
        if (!QDir().mkpath(folder))
            return {};
        for (const char *track : { "01 Le départ.mp3", "02 La route.mp3", "03 Le retour.mp3" }) {
            AudioFixtures::Recipe recipe;
            recipe.seconds = 31;
            if (!AudioFixtures::make(QDir(folder).filePath(QString::fromUtf8(track)), recipe).isEmpty())
                return {};
        }
        window->openFiles(SingleInstance::openedPaths({ QStringLiteral("lirabel"), folder }));
        LocalLibraryStore *local = app->localLibrary();
        if (!QTest::qWaitFor([&] { return !local->books().isEmpty() && !local->isImporting(); }, 60000))
            return {};
        return local->fileURL(local->books().first());
    }

    // The server of visitors, for the journeys that read its books and change nothing.
    static QString visitorServer()
    {
        const auto fixture = AppTestSupport::fixtureServers();
        return fixture ? fixture->value("servers").toObject().value("visitor").toObject().value("url").toString()
                       : QString();
    }

    // The sheet of the server's book title, once the library lists it.
    BookDetailView *serverSheet(const QString &title)
    {
        AppTestSupport::StartOptions options;
        options.settings = [](AppSettings *settings) { settings->setServerURLText(visitorServer()); };
        if (!startApp(options) || !QTest::qWaitFor([&] { return rowOf(title) >= 0; }, 60000))
            return nullptr;
        return AppTestSupport::clickCard(*library(), rowOf(title));
    }

    // The meanings the marks of the sheet's files give a screen reader.
    static QStringList fileMarks(BookDetailView *sheet)
    {
        QStringList marks;
        for (QLabel *label : sheet->findChildren<QLabel *>()) {
            if (label->isVisible() && !label->accessibleDescription().isEmpty()
                && label->accessibleName() != label->accessibleDescription())
                marks.append(label->accessibleName());
        }
        return marks;
    }

private slots:
    void init() { enterHome(); }
    void cleanup() { QVERIFY(leaveHome()); }

    // "lirabel lighthouse.pdf" with no such file says it is not there; a
    // file that is there but no PDF inside is the one called unreadable.
    void aPathOnTheCommandLineIsToldMissingOrUnreadable_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QString>("message");
        QTest::newRow("nothing at the path")
            << false << QStringLiteral("Fichier introuvable\u00a0: lighthouse.pdf");
        QTest::newRow("no PDF inside") << true << QStringLiteral("Fichier illisible\u00a0: lighthouse.pdf");
    }
    void aPathOnTheCommandLineIsToldMissingOrUnreadable()
    {
        QFETCH(bool, exists);
        QFETCH(QString, message);
        QVERIFY(startApp());
        const QString path = env->path(QStringLiteral("lighthouse.pdf"));
        if (exists)
            writeTestFile(path, "pas un PDF");
        window->openFiles(SingleInstance::openedPaths({ QStringLiteral("lirabel"), path }));
        QTRY_VERIFY_WITH_TIMEOUT(!importAlertText().isEmpty(), 30000);
        QCOMPARE(importAlertText(), message);
        QVERIFY(app->localLibrary()->books().isEmpty());
    }

    // "Ajouter › Des fichiers…" lists, for each kind, the file names the
    // importer takes ("*.txt"), none of the type database's other globs
    // ("*.asc", "*,v"), and the first filter holds them all.
    void theImportPickerOffersTheNamesTheImporterTakes()
    {
        QVERIFY(startApp());
        QAction *pick = window->findChild<QAction *>(QStringLiteral("importFiles"));
        QVERIFY(pick);
        pick->trigger();
        QFileDialog *picker = nullptr;
        QTRY_VERIFY((picker = AppTestSupport::visibleDialog<QFileDialog>()));
        const QStringList filters = picker->nameFilters();
        picker->reject();
        static const QRegularExpression inBrackets(QStringLiteral("\\((.*)\\)$"));
        static const QRegularExpression clean(QStringLiteral("^\\*\\.[a-z0-9]+$"));
        QSet<QString> offered;
        for (const QString &filter : filters) {
            for (const QString &pattern : inBrackets.match(filter).captured(1).split(QLatin1Char(' '))) {
                QVERIFY2(clean.match(pattern).hasMatch(), qPrintable(filter));
                offered.insert(pattern.mid(2));
            }
        }
        QCOMPARE(offered, LocalLibraryStore::supportedExtensions() + Audiobook::audioExtensions());
        QCOMPARE(
            inBrackets.match(filters.value(0)).captured(1).split(QLatin1Char(' ')).size(), offered.size());
    }

    // A server book's sheet promises reading ("… et lire", "Lisible dans
    // Lirabel") only for pages the reader shows: a PDF, not an EPUB or a
    // text, which it only names, nor the EPUB a conversion makes.
    void theSheetPromisesReadingOnlyWherePagesShow_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("mark");
        QTest::newRow("PDF") << QStringLiteral("Le Petit Prince") << QStringLiteral("Télécharger et lire")
                             << QStringLiteral("Lisible dans Lirabel");
        QTest::newRow("EPUB") << QStringLiteral("Les Misérables") << QStringLiteral("Télécharger (EPUB)")
                              << QStringLiteral("Pas encore affiché dans Lirabel");
        QTest::newRow("TXT") << QStringLiteral("C++ en pratique") << QStringLiteral("Télécharger (TXT)")
                             << QStringLiteral("Pas encore affiché dans Lirabel");
        QTest::newRow("to convert")
            << QStringLiteral("Carnet de route") << QStringLiteral("Convertir en EPUB")
            << QStringLiteral("Converti en EPUB par le serveur, pas encore affiché dans Lirabel");
    }
    void theSheetPromisesReadingOnlyWherePagesShow()
    {
        QFETCH(QString, title);
        QFETCH(QString, action);
        QFETCH(QString, mark);
        QVERIFY2(!visitorServer().isEmpty(), "the calibre-server fixture starts a server for visitors");
        BookDetailView *sheet = serverSheet(title);
        QVERIFY(sheet);
        auto *prepare = sheet->findChild<QPushButton *>(QStringLiteral("prepare"));
        QVERIFY(prepare);
        QCOMPARE(prepare->text(), action);
        QCOMPARE(fileMarks(sheet), QStringList { mark });
    }

    // A text of this computer opens on the reader's notice, named "Ouvrir",
    // and the reader offers no bilingual page where it shows no page.
    void aTextIsOpenedNotReadAndHasNoBilingualPage()
    {
        QVERIFY(startApp());
        const QString path = env->path(QStringLiteral("Fable.txt"));
        writeTestFile(path, "Le corbeau et le renard.");
        window->openFiles({ path });
        QTRY_VERIFY_WITH_TIMEOUT(rowOf(QStringLiteral("Fable")) >= 0, 30000);
        BookDetailView *sheet = AppTestSupport::clickCard(*library(), rowOf(QStringLiteral("Fable")));
        QVERIFY(sheet);
        QCOMPARE(fileMarks(sheet), QStringList { QStringLiteral("Pas encore affiché dans Lirabel") });
        QVERIFY(!AppTestSupport::control(sheet, QStringLiteral("Lire (TXT)")));
        QAbstractButton *open = AppTestSupport::control(sheet, QStringLiteral("Ouvrir (TXT)"));
        QVERIFY(open);
        open->click();
        ReaderView *reader = nullptr;
        QTRY_VERIFY((reader = AppTestSupport::visibleDialog<ReaderView>()));
        QVERIFY(!reader->pdfReader());
        QVERIFY(!AppTestSupport::control<QToolButton>(reader->toolbar(), QStringLiteral("Bilingue")));
        reader->reject();
    }

    // A visitor without an account asks a server that lets visitors read
    // but change nothing to convert a book: the sheet says the server wants
    // an account, in its own words, and speaks of no password accepted.
    void aConversionRefusedToAVisitorSaysAnAccountIsNeeded()
    {
        QVERIFY2(!visitorServer().isEmpty(), "the calibre-server fixture starts a server for visitors");
        BookDetailView *sheet = serverSheet(QStringLiteral("Carnet de route"));
        QVERIFY(sheet);
        QAbstractButton *convert = AppTestSupport::control(sheet, QStringLiteral("Convertir en EPUB"));
        QVERIFY(convert && convert->isEnabled());
        convert->click();
        QLabel *failure = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((failure = sheet->findChild<QLabel *>(QStringLiteral("failure"))), 60000);
        QVERIFY2(failure->text().startsWith(
                     QStringLiteral("⚠ Le serveur ne laisse rien modifier sans compte\u00a0:\nPOST ")),
            qPrintable(failure->text()));
        QVERIFY2(failure->text().contains(
                     QStringLiteral("«\u00a0Anonymous users are not allowed to make changes\u00a0»")),
            qPrintable(failure->text()));
        QVERIFY2(!failure->text().contains(QStringLiteral("mot de passe")), qPrintable(failure->text()));
        AppTestSupport::closeSheet(*library());
    }

    // Three chapters of 31 s read "3 chapitres · 1:33" on the sheet, as the
    // player counts time, not "1 min"; when the chapter list kept beside the
    // copies is refused, the player names the chapters "Chapitre 1"…, never
    // by the copies' file names ("001").
    void anAudiobooksLengthAndChaptersReadAsOnThePlayer()
    {
        if (!AudioFixtures::available())
            QSKIP("ffmpeg is not installed");
        QVERIFY(startApp());
        const QString title = QStringLiteral("Contes du lundi");
        const QString copy = importThreeTracks(title);
        QVERIFY(!copy.isEmpty());
        QTRY_VERIFY(rowOf(title) >= 0);
        BookDetailView *sheet = AppTestSupport::clickCard(*library(), rowOf(title));
        QVERIFY(sheet);
        QLabel *summary = nullptr;
        QTRY_VERIFY((summary = sheet->findChild<QLabel *>(QStringLiteral("audiobookSummary")))
            && !summary->text().isEmpty());
        QCOMPARE(summary->text(), QStringLiteral("3 chapitres · 1:33"));
        AppTestSupport::closeSheet(*library());

        writeTestFile(QDir(copy).filePath(QStringLiteral("tracks.json")), "{ pas du JSON");
        sheet = AppTestSupport::clickCard(*library(), rowOf(title));
        AudiobookView *player = AppTestSupport::listenFrom(sheet);
        QVERIFY(player);
        QTRY_COMPARE(player->chapterLabel()->text(), QStringLiteral("Chapitre 1"));
        player->closeButton()->click();
        QTRY_VERIFY(!AppTestSupport::visibleDialog<AudiobookView>());
    }
};

LIRABEL_TEST(TrueWordsJourneyTests);

#include "tst_JourneyTrueWords.moc"
