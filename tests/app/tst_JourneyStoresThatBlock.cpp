#include "Lirabel/LirabelApplication.h"
#include "Lirabel/MainWindow.h"
#include "LirabelUI/core/AppSettings.h"
#include "LirabelUI/core/StoragePaths.h"
#include "LirabelUI/library/LocalLibraryStore.h"
#include "LirabelUI/library/widgets/AudiobookPlayback.h"
#include "LirabelUI/library/widgets/AudiobookView.h"
#include "LirabelUI/library/widgets/BookDetailView.h"
#include "LirabelUI/library/widgets/LibraryGridModel.h"
#include "LirabelUI/library/widgets/LibraryView.h"
#include "LirabelUI/reader/widgets/PDFMarkupPresentation.h"
#include "LirabelUI/reader/widgets/PDFReaderView.h"
#include "LirabelUI/reader/widgets/ReaderView.h"

#include "tests/app/AppTestSupport.h"
#include "tests/app/ReaderJourney.h"
#include "tests/mediainfo/AudioFixtures.h"
#include "tests/pdf/TestPdfs.h"
#include "tests/support/TestRegistry.h"
#include "tests/support/WatchedFifo.h"

#include <QDirIterator>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QtTest>

#include <memory>

namespace {

const QString audiobookTitle = QStringLiteral("Contes du soir");

QString dataPath(const QString &relative)
{
    return QDir(StoragePaths::applicationSupportRoot()).filePath(relative);
}

} // namespace

using AppTestSupport::visibleDialog;

// A store's file replaced by something that is not a regular file (here a
// FIFO, which blocks whoever opens it to read): Lirabel never waits on it. It
// starts, plays and closes as usual, leaves the thing in place and says in
// French, as for any unreadable file, which data could not be read.
class StoresThatBlockJourneyTests : public QObject, public AppTestSupport::AppFixture
{
    Q_OBJECT

private slots:
    void init() { enterHome(); }
    void cleanup() { QVERIFY(leaveHome()); }

    void aFifoInPlaceOfTheSettingsHoldsNothingUp()
    {
        const QString path = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
            + QStringLiteral("/Lirabel/Lirabel.ini");
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        WatchedFifo fifo(path);
        QVERIFY(fifo.made());

        AppTestSupport::StartOptions standardDefaults;
        standardDefaults.defaultsFile.clear();
        QVERIFY(startApp(std::move(standardDefaults)));
        QTRY_VERIFY(!noticesText().isEmpty());
        const QString text = noticesText();
        QVERIFY2(text.contains(QStringLiteral("Réglages")) && text.contains(QDir::toNativeSeparators(path)),
            qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("ce n'est pas un fichier ordinaire")), qPrintable(text));

        // A change is kept for the run and written nowhere.
        app->settings()->setTranslationLanguage(QStringLiteral("es"));
        QCOMPARE(app->settings()->translationLanguage(), QStringLiteral("es"));
        QCOMPARE(fifo.blockedReaders(), 0);
        QVERIFY(fifo.stillThere());
    }

    void aFifoInPlaceOfAnAudiobooksTrackListHoldsNothingUp()
    {
        QVERIFY2(AudioFixtures::available(), "ffmpeg makes the audiobook");
        const QString folder = env->path(audiobookTitle);
        QVERIFY(QDir().mkpath(folder));
        for (int i = 0; i < 2; ++i) {
            AudioFixtures::Recipe recipe;
            recipe.seconds = 4;
            recipe.tags = { { QStringLiteral("title"), QStringLiteral("Chapitre %1").arg(i + 1) },
                { QStringLiteral("album"), audiobookTitle } };
            const QString error
                = AudioFixtures::make(QDir(folder).filePath(QStringLiteral("0%1.mp3").arg(i + 1)), recipe);
            QVERIFY2(error.isEmpty(), qPrintable(error));
        }
        QVERIFY(startApp());
        window->openFiles({ folder });
        QTRY_COMPARE_WITH_TIMEOUT(app->localLibrary()->books().size(), 1, 30000);

        // The library's copy of the track list becomes a FIFO.
        QDirIterator found(StoragePaths::applicationSupportRoot(), { QStringLiteral("tracks.json") },
            QDir::Files, QDirIterator::Subdirectories);
        QVERIFY(found.hasNext());
        const QString trackList = found.next();
        QVERIFY(QFile::remove(trackList));
        WatchedFifo fifo(trackList);
        QVERIFY(fifo.made());

        LibraryView *library = window->libraryView();
        QTRY_COMPARE(library->gridModel()->rowCount(), 1);
        library->select(library->gridModel()->book(0));
        BookDetailView *sheet = library->bookSheet();
        QVERIFY(sheet);
        QPushButton *listen = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((listen = sheet->findChild<QPushButton *>(QStringLiteral("open")))
                && listen->isVisible() && listen->text() == QStringLiteral("Écouter"),
            30000);
        listen->click();
        // The player opens on the audio files themselves.
        AudiobookView *player = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((player = visibleDialog<AudiobookView>()) && player->page() == 2, 30000);
        QCOMPARE(player->playback()->segments().size(), 2);
        QTRY_VERIFY(!noticesText().isEmpty());
        const QString text = noticesText();
        QVERIFY2(text.contains(QStringLiteral("Chapitres du livre audio"))
                && text.contains(QDir::toNativeSeparators(trackList)),
            qPrintable(text));
        QCOMPARE(fifo.blockedReaders(), 0);
        QVERIFY(fifo.stillThere());
    }

    // The drawings and the signature are read while the page is painted and
    // when the user places the signature; each FIFO is told once and stays.
    void fifosInPlaceOfTheDrawingAndTheSignatureHoldNothingUp()
    {
        // Book -1's first page and the signature, left so by an earlier run.
        QVERIFY(QDir().mkpath(dataPath("Markup")));
        QVERIFY(QDir().mkpath(dataPath("Signature")));
        WatchedFifo drawing(dataPath("Markup/-1-0.drawing"));
        WatchedFifo signature(dataPath("Signature/signature.drawing"));
        QVERIFY(drawing.made() && signature.made());

        QVERIFY(startApp());
        const QString path = env->path(QStringLiteral("Carnet.pdf"));
        TestPdfs::writeTextPdf(path, { QStringLiteral("Une page à signer.") }, QStringLiteral("Carnet"));
        window->openFiles({ path });
        ReaderView *reader = AppTestSupport::openOnlyBook(*window);
        QVERIFY(reader);
        QAbstractButton *draw = AppTestSupport::control(reader, QStringLiteral("Annoter cette page"));
        QVERIFY(draw);
        draw->click();
        PDFMarkupPresentation *surface = reader->pdfReader()->markupPresentation();
        QTRY_VERIFY(surface->isPresented());
        QAbstractButton *sign = AppTestSupport::control(surface, QStringLiteral("Placer ma signature"));
        QVERIFY(sign && sign->isEnabled());
        sign->click();
        QVERIFY(surface->drawing(0).isEmpty());
        QTRY_VERIFY(noticesText().contains(QDir::toNativeSeparators(dataPath("Signature/signature.drawing"))));
        QVERIFY2(noticesText().contains(QStringLiteral("Dessin de page"))
                && noticesText().contains(QDir::toNativeSeparators(dataPath("Markup/-1-0.drawing"))),
            qPrintable(noticesText()));
        QCOMPARE(drawing.blockedReaders(), 0);
        QVERIFY(drawing.stillThere());

        // Once the page's own file is a file again, a stroke kept as the
        // signature is refused over the signature's FIFO, and said.
        QVERIFY(QFile::remove(dataPath("Markup/-1-0.drawing")));
        const QPoint from = reader->pdfReader()->pdfView()->mapFromPage(0, QRectF(100, 300, 0, 0)).topLeft().toPoint();
        QTest::mousePress(surface, Qt::LeftButton, {}, from);
        QTest::mouseMove(surface, from + QPoint(40, 10));
        QTest::mouseRelease(surface, Qt::LeftButton, {}, from + QPoint(80, 0));
        QAbstractButton *keep = AppTestSupport::control(surface, QStringLiteral("Garder comme signature"));
        QVERIFY(keep && keep->isEnabled());
        keep->click();

        QTRY_VERIFY(noticesText().contains(QStringLiteral("les changements n'ont pas pu")));
        const QString text = noticesText();
        QVERIFY2(text.contains(QStringLiteral("Signature"))
                && text.contains(QStringLiteral("ce n'est pas un fichier ordinaire")),
            qPrintable(text));
        QCOMPARE(surface->drawing(0).strokes.size(), qsizetype(1));
        QCOMPARE(signature.blockedReaders(), 0);
        QVERIFY(signature.stillThere());
    }

    // Covers are read on a worker for each card of the grid: a FIFO there
    // would hold that worker, and the cover of every later card, for ever.
    void aFifoInPlaceOfACoverHoldsNothingUp()
    {
        QVERIFY(startApp());
        const QString path = env->path(QStringLiteral("Carnet.pdf"));
        TestPdfs::writeTextPdf(path, { QStringLiteral("Une page de garde.") }, QStringLiteral("Carnet"));
        window->openFiles({ path });
        QTRY_COMPARE(app->localLibrary()->books().size(), 1);
        const QString cover = app->localLibrary()->coverURL(app->localLibrary()->books().first().id);
        QTRY_VERIFY(QFileInfo(cover).isFile());
        quitApp();

        QVERIFY(QFile::remove(cover));
        WatchedFifo fifo(cover);
        QVERIFY(fifo.made());
        QVERIFY(startApp());
        QTRY_COMPARE(window->libraryView()->gridModel()->rowCount(), 1);
        QTRY_VERIFY(!noticesText().isEmpty());
        const QString text = noticesText();
        QVERIFY2(text.contains(QStringLiteral("Couverture de livre")) && text.contains(QDir::toNativeSeparators(cover)),
            qPrintable(text));
        QCOMPARE(fifo.blockedReaders(), 0);
        QVERIFY(fifo.stillThere());
    }
};

LIRABEL_TEST(StoresThatBlockJourneyTests);

#include "tst_JourneyStoresThatBlock.moc"
