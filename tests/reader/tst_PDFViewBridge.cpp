/*
 * Tests how the PDF view and the reader around it talk to each other, using small generated books
 * opened in a shown view. Each test builds a Bridge, which writes the book to a temporary folder,
 * makes a coordinator and then a view from one representable, and records what the three callbacks
 * report. Preferences go in through updateView, while keys and most clicks go in as Qt events.
 * Results are read from the controller, the view or the Bridge's own records.
 */
#include "LirabelUI/reader/widgets/PDFCoordinator.h"
#include "LirabelUI/reader/widgets/PDFReaderAnnotations.h"
#include "LirabelUI/reader/widgets/PDFViewRepresentable.h"
#include "tests/reader/ReaderFixture.h"
#include "tests/support/TestRegistry.h"

using TestPdfs::RawAnnotation;
using TestPdfs::RawPage;

namespace {

// Members are destroyed in reverse order, so the view goes before the coordinator, the controller
// and the folder holding its book. The callbacks capture this, so a Bridge has to stay where it
// was built.
struct Bridge {
    QTemporaryDir dir;
    PDFController controller;
    PDFViewRepresentable representable;
    std::unique_ptr<PDFCoordinator> coordinator;
    std::unique_ptr<PdfView> view;
    int pageChanges = 0;
    int taps = 0;
    // One entry for each report, oldest first; a cleared selection arrives as nullopt.
    QList<std::optional<QString>> selections;

    Bridge(const QByteArray &pdf, std::optional<int> initialPage, ReaderPreferences preferences = {})
    {
        const QString path = dir.filePath(QStringLiteral("book.pdf"));
        TestPdfs::writeFile(path, pdf);
        representable = {path,
                         initialPage,
                         &controller,
                         preferences,
                         [this] { ++pageChanges; },
                         [this](const std::optional<QString> &text) { selections.append(text); },
                         [this] { ++taps; }};
        coordinator = representable.makeCoordinator();
        view.reset(representable.makeView(*coordinator));
        // The page is taken as 612 by 792 points. The extra 24 pixels each way leave space outside
        // it, which the click at (2, 2) needs.
        view->resize(612 + 24, 792 + 24);
        view->show();
    }

    // Turns a PDF position, with y counted up from the page's bottom, into a viewport pixel.
    // mapFromPage counts down from the top, hence the flip: pdfY 710 becomes 792 - 710 = 82.
    QPoint viewPoint(int page, double x, double pdfY) const
    {
        return view->mapFromPage(page, QRectF(x, 792 - pdfY, 0, 0)).topLeft().toPoint();
    }
};

// Page 0 gets a named highlight at y 700 to 720, and a link and an unnamed highlight that share
// one rectangle at y 500 to 520. A single click at (150, 510) therefore lands on both of the
// latter.
QByteArray bookWithHighlight()
{
    QList<RawPage> pages = numberedPages(3);
    pages[0].annotations = {
        {"Highlight", QRectF(72, 700, 200, 20), {}, "lirabel.highlight.X", "/QuadPoints [72 720 272 720 72 700 272 700]", {}},
        {"Link", QRectF(72, 500, 200, 20), {}, {}, "/A << /S /URI /URI (http://127.0.0.1/) >>", {}},
        {"Highlight", QRectF(72, 500, 200, 20), {}, {}, "/QuadPoints [72 520 272 520 72 500 272 500]", {}},
    };
    return TestPdfs::rawPdf(pages);
}

} // namespace

class PDFViewBridgeTests : public QObject
{
    Q_OBJECT
private slots:
    // Pages count from 0, so five pages run from 0 to 4: a saved page 3 is kept, while 9 lies past
    // the end and opens page 0. Unreadable bytes give a view without a document and a page count
    // of 0.
    void opensAtTheSavedPageAndAttaches()
    {
        Bridge bridge(TestPdfs::rawPdf(numberedPages(5)), 3);
        QCOMPARE(bridge.coordinator->view(), bridge.view.get());
        QCOMPARE(bridge.controller.view(), bridge.view.get());
        QCOMPARE(bridge.controller.pageCount(), 5);
        QCOMPARE(bridge.controller.currentPage(), 3);
        Bridge beyond(TestPdfs::rawPdf(numberedPages(5)), 9);
        QCOMPARE(beyond.controller.currentPage(), 0);
        Bridge broken(QByteArray("not a pdf"), 2);
        QVERIFY(!broken.view->document());
        QCOMPARE(broken.controller.pageCount(), 0);
    }

    void themeAndLayoutApplyWithoutReloading()
    {
        Bridge bridge(TestPdfs::rawPdf(numberedPages(5)), 2);
        // Kept so that the last check can compare pointers: the same document must survive both
        // updates.
        PdfDocument *document = bridge.view->document();
        QCOMPARE(bridge.view->backgroundColor(), QColor::fromRgbF(0.92f, 0.92f, 0.92f));
        QCOMPARE(bridge.view->displayMode(), PdfView::DisplayMode::SinglePage);
        ReaderPreferences preferences;
        preferences.theme = ReaderPreferences::Theme::sepia;
        preferences.layout = ReaderPreferences::Layout::scrolled;
        bridge.representable.preferences = preferences;
        // Changing the field only alters the representable; updateView carries the new preferences
        // into the view.
        bridge.representable.updateView(bridge.view.get());
        QCOMPARE(bridge.view->backgroundColor(), QColor::fromRgbF(0.9f, 0.86f, 0.78f));
        QCOMPARE(bridge.view->displayMode(), PdfView::DisplayMode::SinglePageContinuous);
        QCOMPARE(bridge.view->displayDirection(), PdfView::DisplayDirection::Vertical);
        QCOMPARE(bridge.view->currentPage(), 2);
        preferences.theme = ReaderPreferences::Theme::dark;
        preferences.layout = ReaderPreferences::Layout::paginated;
        bridge.representable.preferences = preferences;
        bridge.representable.updateView(bridge.view.get());
        QCOMPARE(bridge.view->backgroundColor(), QColor::fromRgbF(0.12f, 0.12f, 0.12f));
        QCOMPARE(bridge.view->displayDirection(), PdfView::DisplayDirection::Horizontal);
        QCOMPARE(bridge.view->currentPage(), 2);
        QCOMPARE(bridge.view->document(), document);
    }

    void pageChangesAndSelectionsReachTheCallbacks()
    {
        Bridge bridge(TestPdfs::rawPdf(numberedPages(5)), std::nullopt);
        QTest::keyClick(bridge.view.get(), Qt::Key_PageDown);
        // Exactly 1 also means that opening the book reported no page change of its own.
        QCOMPARE(bridge.pageChanges, 1);
        QCOMPARE(bridge.controller.currentPage(), 1);
        const PageText text = bridge.view->document()->pageText(1);
        // The end offset is exclusive: 0 to 6 takes the six characters of "Page 1".
        bridge.view->setSelection(PdfSelection::between(*bridge.view->document(), {1, 0}, {1, 6}));
        QCOMPARE(bridge.selections.last(), std::optional<QString>(QStringLiteral("Page 1")));
        bridge.view->clearSelection();
        QCOMPARE(bridge.selections.last(), std::optional<QString>());
    }

    void clicksAskToDeleteOrToggleTheBar()
    {
        Bridge bridge(bookWithHighlight(), std::nullopt);
        PDFReaderAnnotations *annotations = bridge.controller.annotations();
        // On the highlight, and 1.5 points above it: the delete question.
        QTest::mouseClick(bridge.view->viewport(), Qt::LeftButton, {}, bridge.viewPoint(0, 150, 710));
        // The question may come some time after the click, so this keeps processing events until
        // it appears or the wait runs out.
        QTRY_VERIFY(annotations->annotationToDelete());
        QCOMPARE(annotations->annotationToDelete()->name, QStringLiteral("lirabel.highlight.X"));
        QCOMPARE(bridge.taps, 0);
        // Reset by hand, or the next check would pass on the old answer.
        annotations->setAnnotationToDelete(std::nullopt);
        // Calling the coordinator directly gives the answer at once, so a plain QVERIFY is enough.
        // The highlight ends at y 720, and 721.5 is still close enough to count.
        bridge.coordinator->handleClick(bridge.view->mapFromPage(0, QRectF(150, 792 - 721.5, 0, 0)).topLeft().toPoint());
        QVERIFY(annotations->annotationToDelete());
        annotations->setAnnotationToDelete(std::nullopt);
        // Empty page space, a link, and anything while hidden: a tap.
        QTest::mouseClick(bridge.view->viewport(), Qt::LeftButton, {}, bridge.viewPoint(0, 400, 300));
        QTRY_COMPARE(bridge.taps, 1);
        QTest::mouseClick(bridge.view->viewport(), Qt::LeftButton, {}, bridge.viewPoint(0, 150, 510));
        QTRY_COMPARE(bridge.taps, 2);
        annotations->setIsVisible(false);
        annotations->refresh();
        QTest::mouseClick(bridge.view->viewport(), Qt::LeftButton, {}, bridge.viewPoint(0, 150, 710));
        // The same spot raised the delete question earlier; with the annotations hidden it is an
        // ordinary tap. The tap count runs on through the whole test.
        QTRY_COMPARE(bridge.taps, 3);
        QVERIFY(!annotations->annotationToDelete());
        // Outside every page.
        QTest::mouseClick(bridge.view->viewport(), Qt::LeftButton, {}, QPoint(2, 2));
        QTRY_COMPARE(bridge.taps, 4);
    }
};
LIRABEL_TEST(PDFViewBridgeTests);

#include "tst_PDFViewBridge.moc"
