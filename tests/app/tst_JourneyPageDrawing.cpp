#include "Lirabel/LirabelApplication.h"
#include "Lirabel/MainWindow.h"
#include "LirabelUI/reader/widgets/pdfview/PdfView.h"
#include "LirabelUI/core/AppSettings.h"
#include "LirabelUI/reader/PDFMarkupStore.h"
#include "LirabelUI/reader/widgets/PDFMarkupPresentation.h"
#include "LirabelUI/reader/widgets/PDFReaderView.h"
#include "LirabelUI/reader/widgets/ReaderView.h"

#include "tests/app/AppTestSupport.h"
#include "tests/app/ReaderJourney.h"
#include "tests/pdf/TestPdfs.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestRegistry.h"

#include <QDir>
#include <QMessageBox>
#include <QSettings>
#include <QtTest>

#include <memory>

// Drawing on a PDF page in the application: a stroke the disk does not take
// is said to the user and leaves the page, so nothing shows as kept that the
// next opening would not show; once the disk takes it again, strokes stay.
class JourneyPageDrawingTests : public QObject, public AppTestSupport::AppFixture
{
    Q_OBJECT

    // Opens the library's only book in the reader, drawing on.
    PDFReaderView *openOnlyBookToDraw()
    {
        ReaderView *reader = AppTestSupport::openOnlyBook(*window);
        QAbstractButton *draw
            = reader ? AppTestSupport::control(reader, QStringLiteral("Annoter cette page")) : nullptr;
        if (!draw)
            return nullptr;
        QTest::mouseClick(draw, Qt::LeftButton);
        return reader->pdfReader()->markupPresentation()->isPresented() ? reader->pdfReader() : nullptr;
    }

    static void drawStroke(PDFReaderView *reader)
    {
        PDFMarkupPresentation *surface = reader->markupPresentation();
        const QPoint from = reader->pdfView()->mapFromPage(0, QRectF(100, 300, 0, 0)).topLeft().toPoint();
        QTest::mousePress(surface, Qt::LeftButton, {}, from);
        QTest::mouseMove(surface, from + QPoint(40, 10));
        QTest::mouseRelease(surface, Qt::LeftButton, {}, from + QPoint(80, 0));
    }

    static void closeReader()
    {
        if (auto *reader = AppTestSupport::visibleDialog<ReaderView>())
            reader->close();
        QTRY_VERIFY(!AppTestSupport::visibleDialog<ReaderView>());
    }

private slots:
    void init() { enterHome(); }
    void cleanup() { QVERIFY(leaveHome()); }

    void aStrokeTheDiskRefusesIsToldAndNotKept()
    {
        QVERIFY(startApp());
        const QString path = env->path(QStringLiteral("Carnet.pdf"));
        TestPdfs::writeTextPdf(path, { QStringLiteral("Une page à annoter.") }, QStringLiteral("Carnet"));
        window->openFiles({ path });
        PDFReaderView *reader = openOnlyBookToDraw();
        QVERIFY(reader);

        // The drawings' folder becomes a plain file: no drawing can be written.
        const QString folder = app->services().markup->root();
        QVERIFY(QDir(folder).removeRecursively());
        writeTestFile(folder, "pas un dossier");
        drawStroke(reader);
        QVERIFY(reader->markupPresentation()->drawing(0).isEmpty());
        QMessageBox *told = nullptr;
        QTRY_VERIFY((told = AppTestSupport::visibleDialog<QMessageBox>()));
        QVERIFY2(told->informativeText().contains(QStringLiteral("Dessin de page"))
                && told->informativeText().contains(QDir::toNativeSeparators(folder)),
            qPrintable(told->informativeText()));
        told->accept();

        // The next opening shows no stroke either.
        closeReader();
        reader = openOnlyBookToDraw();
        QVERIFY(reader);
        QVERIFY(reader->markupPresentation()->drawing(0).isEmpty());

        // Once the folder is back, a stroke stays, also after reopening.
        QVERIFY(QFile::remove(folder));
        QVERIFY(QDir().mkpath(folder));
        drawStroke(reader);
        QCOMPARE(reader->markupPresentation()->drawing(0).strokes.size(), qsizetype(1));
        closeReader();
        reader = openOnlyBookToDraw();
        QVERIFY(reader);
        QCOMPARE(reader->markupPresentation()->drawing(0).strokes.size(), qsizetype(1));
    }
};

LIRABEL_TEST(JourneyPageDrawingTests);
#include "tst_JourneyPageDrawing.moc"
