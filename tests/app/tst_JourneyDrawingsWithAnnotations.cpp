#include "Lirabel/LirabelApplication.h"
#include "Lirabel/MainWindow.h"
#include "LirabelUI/reader/widgets/pdfview/PdfView.h"
#include "LirabelUI/core/AppSettings.h"
#include "LirabelUI/reader/PDFMarkupStore.h"
#include "LirabelUI/reader/widgets/AnnotationActionsMenu.h"
#include "LirabelUI/reader/widgets/PDFMarkupPresentation.h"
#include "LirabelUI/reader/widgets/PDFReaderView.h"
#include "LirabelUI/reader/widgets/ReaderView.h"

#include "tests/app/AppTestSupport.h"
#include "tests/app/ReaderJourney.h"
#include "tests/pdf/TestPdfs.h"
#include "tests/support/TestRegistry.h"

#include <QMenu>
#include <QMessageBox>
#include <QtTest>

#include <memory>

namespace {

// The menu entry of the annotation menu titled text.
QAction *entry(AnnotationActionsMenu *menu, const QString &text)
{
    for (QAction *action : menu->menu()->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// How many pixels the drawing layer paints itself (ink over the page).
int paintedPixels(QWidget *layer)
{
    QImage image(layer->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    layer->render(&image, {}, {}, QWidget::RenderFlags());
    int painted = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            painted += qAlpha(image.pixel(x, y)) > 128 ? 1 : 0;
    }
    return painted;
}

} // namespace

// Page drawings are annotations to the user: the annotation menu hides them
// with the highlights and clears them, also on a book that has no other.
class JourneyDrawingsWithAnnotationsTests : public QObject, public AppTestSupport::AppFixture
{
    Q_OBJECT

    static qint64 openBookID() { return AppTestSupport::visibleDialog<ReaderView>()->file().bookID; }

    // A book whose only annotation is one stroke drawn on its first page.
    PDFReaderView *openDrawnBook()
    {
        ReaderView *reader = startApp()
            ? AppTestSupport::openNewPdf(*window, env->path(QStringLiteral("Croquis.pdf")),
                { QStringLiteral("Une page à dessiner.") }, QStringLiteral("Croquis"))
            : nullptr;
        QAbstractButton *draw
            = reader ? AppTestSupport::control(reader, QStringLiteral("Annoter cette page")) : nullptr;
        if (!draw)
            return nullptr;
        QTest::mouseClick(draw, Qt::LeftButton);
        PDFReaderView *pdf = reader->pdfReader();
        PDFMarkupPresentation *surface = pdf->markupPresentation();
        const QPoint from = pdf->pdfView()->mapFromPage(0, QRectF(100, 300, 0, 0)).topLeft().toPoint();
        QTest::mousePress(surface, Qt::LeftButton, {}, from);
        for (int step = 1; step <= 8; ++step)
            QTest::mouseMove(surface, from + QPoint(step * 20, step * 4));
        QTest::mouseRelease(surface, Qt::LeftButton, {}, from + QPoint(160, 32));
        QAbstractButton *done = AppTestSupport::control(surface->palette(), QStringLiteral("Terminé"));
        if (!done)
            return nullptr;
        QTest::mouseClick(done, Qt::LeftButton);
        return surface->drawing(0).strokes.size() == 1 ? pdf : nullptr;
    }

private slots:
    void init() { enterHome(); }
    void cleanup() { QVERIFY(leaveHome()); }

    void hidingTheAnnotationsHidesTheDrawings()
    {
        PDFReaderView *pdf = openDrawnBook();
        QVERIFY(pdf);
        PDFMarkupPresentation *surface = pdf->markupPresentation();
        QVERIFY(paintedPixels(surface) > 20);

        QAction *hide = entry(pdf->annotationMenu(), QStringLiteral("Masquer les annotations"));
        QVERIFY(hide);
        hide->trigger();
        QCOMPARE(paintedPixels(surface), 0);
        // The drawing is only hidden: it is still kept, and shows again.
        QCOMPARE(app->services().markup->markedPages(openBookID()), QList<int> { 0 });
        QAction *show = entry(pdf->annotationMenu(), QStringLiteral("Afficher les annotations"));
        QVERIFY(show);
        show->trigger();
        QVERIFY(paintedPixels(surface) > 20);
    }

    void clearingTheAnnotationsErasesABookOfDrawingsOnly()
    {
        PDFReaderView *pdf = openDrawnBook();
        QVERIFY(pdf);
        QAction *clear = entry(pdf->annotationMenu(), QStringLiteral("Effacer toutes les annotations…"));
        QVERIFY(clear);
        QVERIFY(clear->isEnabled());
        clear->trigger();
        QMessageBox *confirm = nullptr;
        QTRY_VERIFY((confirm = AppTestSupport::visibleDialog<QMessageBox>()));
        QAbstractButton *erase = AppTestSupport::control(confirm, QStringLiteral("Effacer"));
        QVERIFY(erase);
        QTest::mouseClick(erase, Qt::LeftButton);
        QTRY_VERIFY(pdf->markupPresentation()->drawing(0).isEmpty());
        QVERIFY(app->services().markup->markedPages(openBookID()).isEmpty());
        QCOMPARE(paintedPixels(pdf->markupPresentation()), 0);
        // Nothing is left to clear.
        QVERIFY(!clear->isEnabled());
    }
};

LIRABEL_TEST(JourneyDrawingsWithAnnotationsTests);
#include "tst_JourneyDrawingsWithAnnotations.moc"
