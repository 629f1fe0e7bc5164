/*
 * Runs the reader's annotation handling against a five-page PDF built in memory: counting, hiding
 * and showing, finding what a click hits, and deleting. A test usually builds its own
 * ReaderFixture from annotatedBook(), takes the PDFReaderAnnotations of its controller, acts on it
 * and then reads flags and entries back from the PdfDocument. A visibility change takes two calls
 * in these tests, setIsVisible() and then refresh(). The expected totals (8, 7, 6, 5, 3) follow
 * from the entries in annotatedBook(), so adding or removing one there means working them out
 * again.
 */
#include "LirabelUI/reader/PDFMarkupNames.h"
#include "LirabelUI/reader/PDFMarkupStore.h"
#include "LirabelUI/reader/widgets/PDFReaderAnnotations.h"
#include "tests/reader/ReaderFixture.h"
#include "tests/support/TestRegistry.h"

#include <QSignalSpy>

using TestPdfs::RawAnnotation;
using TestPdfs::RawPage;

namespace {

// Shared by two highlights and one underline on two pages, which lets the deletion test tell
// grouping by name from grouping by name and subtype.
const QByteArray group = "lirabel.highlight.AAAA";

// PDF rectangles (bottom-left origin) of a 612 × 792 page.
RawAnnotation highlight(QRectF rect, const QByteArray &name = {}, const QByteArray &extra = {})
{
    // QRectF calls its smaller y top(), but PDF y grows upwards, so bottom() is the upper edge on
    // the page. QRectF(72, 700, 200, 20) gives 72 720 272 720 72 700 272 700: upper left, upper
    // right, lower left, lower right.
    const QByteArray quad = QByteArray::number(rect.left()) + ' ' + QByteArray::number(rect.bottom()) + ' '
                            + QByteArray::number(rect.right()) + ' ' + QByteArray::number(rect.bottom()) + ' '
                            + QByteArray::number(rect.left()) + ' ' + QByteArray::number(rect.top()) + ' '
                            + QByteArray::number(rect.right()) + ' ' + QByteArray::number(rect.top());
    // The extra entries come last in the dictionary text, which is how one highlight receives its
    // "/F 2" flag.
    return {"Highlight", rect, {}, name, "/QuadPoints [" + quad + "] /C [1 1 0] " + extra, {}};
}

// Page 0: group line, an underline carrying the group's name, a signature,
// a link under a highlight, a drawing stamp over a note, a square.
// Page 1: the group's second line, a highlight with another name, already hidden.
// Page 4: a drawing stamp.
QByteArray annotatedBook()
{
    // Pages 2 and 3 get no annotations. Page numbers here and in the tests count from 0.
    QList<RawPage> pages = numberedPages(5);
    // The order is part of the test data: a later annotation lies over an earlier one. The drawing
    // stamp therefore follows the note with the same rectangle, and the unnamed highlight follows
    // the link it covers.
    pages[0].annotations = {
        highlight(QRectF(72, 700, 200, 20), group),
        {"Underline", QRectF(72, 650, 200, 20), {}, group, "/QuadPoints [72 670 272 670 72 650 272 650]", {}},
        {"Stamp", QRectF(300, 650, 100, 40), "lirabel.signature", {}, {}, "0 0 0 RG 2 w 0 0 m 100 40 l S"},
        {"Link", QRectF(72, 600, 200, 20), {}, {}, "/A << /S /URI /URI (http://127.0.0.1/) >>", {}},
        highlight(QRectF(72, 600, 200, 20)),
        {"FreeText", QRectF(72, 400, 100, 60), "note under the stamp", {}, "/DA (/Helv 10 Tf 0 g)", {}},
        {"Stamp", QRectF(72, 400, 100, 60), "lirabel.markup", {}, {}, "0 0 1 RG 6 w 0 3 m 100 3 l S"},
        {"Square", QRectF(400, 100, 50, 50), {}, {}, "/C [1 0 0]", {}},
    };
    // The flag value 2 is the PDF Hidden bit, so the second highlight is hidden by the file before
    // the reader touches it.
    pages[1].annotations = {highlight(QRectF(72, 700, 200, 20), group),
                            highlight(QRectF(72, 500, 200, 20), "someone.else", "/F 2")};
    pages[4].annotations = {{"Stamp", QRectF(72, 400, 100, 60), "lirabel.markup", {}, {}, "0 0 1 RG 6 w 0 3 m 100 3 l S"}};
    return TestPdfs::rawPdf(pages);
}

// Top-left page points of a PDF point.
QPointF at(double x, double pdfY)
{
    // 792 is the page height, so PDF y 710 becomes 82 points from the top.
    return QPointF(x, 792 - pdfY);
}

// Returns a copy of the first match in document order, or nothing. Empty contents match whatever
// the annotation holds, so a search for a stamp on page 0 has to pass contents: the signature
// stands before the drawing there.
std::optional<PdfAnnotation> find(PdfDocument *document, int page, const QString &subtype, const QString &contents = {})
{
    for (const PdfAnnotation &a : document->annotations(page)) {
        if (a.subtype == subtype && (contents.isEmpty() || a.contents == contents))
            return a;
    }
    return std::nullopt;
}

} // namespace

// Qt Test runs the private slots as tests; a slot ending in _data supplies the rows for the slot
// of the same name without that ending.
class PDFReaderAnnotationsTests : public QObject
{
    Q_OBJECT
private slots:
    // The total is 5 on page 0, 2 on page 1 and 1 on page 4. The highlight hidden by the file is
    // included; the signature, the link and the square are not.
    void countsRemovableAnnotationsButSignaturesAndPlainOnes()
    {
        ReaderFixture book(annotatedBook());
        // Highlight, underline, linked highlight, note, stamp | two highlights | stamp.
        QCOMPARE(book.controller->annotations()->count(), 8);
        // Without a subtype an annotation is not the user's. A Popup shows that removable and
        // counted are separate questions: it may be removed but adds nothing to the total.
        PdfAnnotation none;
        QVERIFY(!PDFReaderAnnotations::isUserAnnotation(none));
        none.subtype = QStringLiteral("Popup");
        QVERIFY(PDFReaderAnnotations::isRemovable(none));
        QVERIFY(!PDFReaderAnnotations::isCounted(none));
    }

    void hidingAndShowingKeepsEachOwnFlag()
    {
        ReaderFixture book(annotatedBook());
        PDFReaderAnnotations *annotations = book.controller->annotations();
        annotations->setIsVisible(false);
        annotations->refresh();
        for (int page : {0, 1}) {
            for (const PdfAnnotation &a : book.document()->annotations(page)) {
                const bool user = PDFReaderAnnotations::isUserAnnotation(a);
                // The comparison works in both directions because these two pages hold no hidden
                // annotation that is not the user's: the link and the square must still be
                // displayed.
                QCOMPARE(a.shouldDisplay, !user);
            }
        }
        // The point lies inside the group's highlight, so the miss comes from its being hidden.
        QVERIFY(!annotations->annotationAt(0, at(100, 710)));
        annotations->setIsVisible(true);
        annotations->refresh();
        QVERIFY(find(book.document(), 0, QStringLiteral("Stamp"), PDFMarkupNames::signature)->shouldDisplay);
        // The one hidden before stays hidden.
        QVERIFY(!book.document()->annotations(1).last().shouldDisplay);
        QVERIFY(book.document()->annotations(1).first().shouldDisplay);
    }

    // Each save refreshes the annotations; a page looking the same before and
    // after keeps its drawing (drawn again, the page shown would go blank
    // meanwhile), one whose user annotations come or go is drawn again.
    void onlyPagesWhoseLookChangesAreDrawnAgain_data()
    {
        QTest::addColumn<bool>("visibleBefore");
        QTest::addColumn<bool>("visibleAfter");
        QTest::addColumn<bool>("drawnAgain");
        QTest::newRow("shown, refreshed") << true << true << false;
        QTest::newRow("hidden, refreshed") << false << false << false;
        QTest::newRow("hidden") << true << false << true;
        QTest::newRow("shown again") << false << true << true;
    }

    // Each row sets a first state, waits for the page to be drawn, then sets the second state and
    // looks at whether that drawing was dropped.
    void onlyPagesWhoseLookChangesAreDrawnAgain()
    {
        QFETCH(bool, visibleBefore);
        QFETCH(bool, visibleAfter);
        QFETCH(bool, drawnAgain);
        ReaderFixture book(annotatedBook());
        PDFReaderAnnotations *annotations = book.controller->annotations();
        annotations->setIsVisible(visibleBefore);
        annotations->refresh();
        book.view->show();
        QVERIFY(QTest::qWaitForWindowExposed(book.view.get()));
        // Page 0 must be ready first, otherwise a page that was still being drawn would pass for
        // one that is drawn again.
        QTRY_VERIFY_WITH_TIMEOUT(book.view->isPageReady(0), 20000);

        annotations->setIsVisible(visibleAfter);
        annotations->refresh();
        // Read directly after refresh(), before the event loop runs again and a new drawing could
        // arrive.
        QCOMPARE(!book.view->isPageReady(0), drawnAgain);
        QTRY_VERIFY_WITH_TIMEOUT(book.view->isPageReady(0), 20000);
    }

    void clicksFindTheTopmostRemovableAnnotation()
    {
        ReaderFixture book(annotatedBook());
        PDFReaderAnnotations *annotations = book.controller->annotations();
        // Highlight spans x 72..272, PDF y 700..720.
        QCOMPARE(annotations->annotationAt(0, at(150, 721.5))->name, QString::fromLatin1(group));
        // The upper edge is at 720: a click 1.5 points above it still hits and one 2.5 points
        // above it misses, so the margin lies between the two.
        QVERIFY(!annotations->annotationAt(0, at(150, 722.5)));
        // The same margin holds sideways: 70.5 is 1.5 points left of the edge at 72.
        QCOMPARE(annotations->annotationAt(0, at(70.5, 710))->subtype, QStringLiteral("Highlight"));
        // A link keeps its clicks even under a highlight.
        QVERIFY(!annotations->annotationAt(0, at(150, 610)));
        // Signatures and plain annotations are never offered.
        QVERIFY(!annotations->annotationAt(0, at(350, 670)));
        QVERIFY(!annotations->annotationAt(0, at(420, 120)));
        // The stamp answers on its stroke; elsewhere the note beneath it does.
        QCOMPARE(annotations->annotationAt(0, at(120, 403))->contents, PDFMarkupNames::markup);
        // The stroke runs at y 403 and is 6 wide, so it covers 400 to 406. A click at 440 is
        // inside the stamp's rectangle but far from the stroke.
        QCOMPARE(annotations->annotationAt(0, at(120, 440))->subtype, QStringLiteral("FreeText"));
        // Already hidden by the file itself: not hit.
        QVERIFY(!annotations->annotationAt(1, at(150, 510)));
    }

    void deletingOneLineRemovesItsWholeGroup()
    {
        ReaderFixture book(annotatedBook());
        PDFReaderAnnotations *annotations = book.controller->annotations();
        // Copied out of the result because it is used again after the annotation has gone from the
        // document.
        const PdfAnnotation line = *annotations->annotationAt(0, at(150, 710));
        annotations->setAnnotationToDelete(line);
        QVERIFY(annotations->deleteAnnotation(line, 1, nullptr));
        QVERIFY(!annotations->annotationToDelete());
        // Two of the 8 are gone, the group's highlights on page 0 and page 1, although only the
        // first was passed in.
        QCOMPARE(annotations->count(), 6);
        // The highlight left on page 0 is the unnamed one over the link.
        QVERIFY(!find(book.document(), 0, QStringLiteral("Highlight"), QString()) || find(book.document(), 0, QStringLiteral("Highlight"))->name.isEmpty());
        QVERIFY(find(book.document(), 0, QStringLiteral("Underline"))); // same name, other subtype: stays
        QCOMPARE(book.document()->annotations(1).size(), 1);
        QCOMPARE(book.document()->annotations(1).first().name, QStringLiteral("someone.else"));
        // Deleting again finds nothing.
        QVERIFY(!annotations->deleteAnnotation(line, 1, nullptr));
        // An underline with the group's name goes alone.
        QVERIFY(annotations->deleteAnnotation(*find(book.document(), 0, QStringLiteral("Underline")), 1, nullptr));
        QCOMPARE(annotations->count(), 5);
    }

    void signaturesAreNeverRemoved()
    {
        ReaderFixture book(annotatedBook());
        PDFReaderAnnotations *annotations = book.controller->annotations();
        const PdfAnnotation signature = *find(book.document(), 0, QStringLiteral("Stamp"), PDFMarkupNames::signature);
        // The refusal is reported as false. deleteAll() leaves signatures too, and they are not in
        // count(), which is why it reads 0 below.
        QVERIFY(!annotations->deleteAnnotation(signature, 1, nullptr));
        annotations->deleteAll(1, nullptr);
        QCOMPARE(annotations->count(), 0);
        QVERIFY(find(book.document(), 0, QStringLiteral("Stamp"), PDFMarkupNames::signature));
        QVERIFY(find(book.document(), 0, QStringLiteral("Square")));
        QVERIFY(find(book.document(), 0, QStringLiteral("Link")));
        QVERIFY(book.controller->save());
        auto reopened = PdfDocument::open(book.path);
        int left = 0;
        for (int page = 0; page < reopened->pageCount(); ++page)
            left += int(reopened->annotations(page).size());
        // The signature, the link and the square of page 0, counted over the pages of the saved
        // file.
        QCOMPARE(left, 3);
    }

    void drawingStampsTakeTheirDrawingFile()
    {
        ReaderFixture book(annotatedBook());
        PDFMarkupStore markup(book.dir.filePath(QStringLiteral("Markup")));
        PageDrawing drawing;
        drawing.strokes.append({Qt::blue, 2, {QPointF(1, 1), QPointF(5, 5)}});
        // The arguments after the drawing are the book and the page, here book 12 with pages 4 and
        // 0 to match the two drawing stamps.
        markup.save(drawing, 12, 4);
        markup.save(drawing, 12, 0);
        PDFReaderAnnotations *annotations = book.controller->annotations();
        QVERIFY(annotations->deleteAnnotation(*find(book.document(), 4, QStringLiteral("Stamp")), 12, &markup));
        QVERIFY(!markup.hasMarkup(12, 4));
        // With no store passed the stamp goes but the drawing file stays.
        QVERIFY(annotations->deleteAnnotation(*find(book.document(), 0, QStringLiteral("Stamp"), PDFMarkupNames::markup), 12, nullptr));
        QVERIFY(markup.hasMarkup(12, 0));
        // Both drawing stamps are already deleted, so this shows that deleteAll() clears the
        // book's stored drawings without needing a stamp to lead to them.
        annotations->deleteAll(12, &markup);
        QVERIFY(markup.markedPages(12).isEmpty());
    }

    void deletingWhileHiddenHidesTheRestAgain()
    {
        ReaderFixture book(annotatedBook());
        PDFReaderAnnotations *annotations = book.controller->annotations();
        annotations->setIsVisible(false);
        annotations->refresh();
        // find() reads the document itself, so it reaches the note although annotationAt() would
        // skip it while hidden.
        QVERIFY(annotations->deleteAnnotation(*find(book.document(), 0, QStringLiteral("FreeText")), 1, nullptr));
        QCOMPARE(annotations->count(), 7);
        for (const PdfAnnotation &a : book.document()->annotations(0)) {
            if (PDFReaderAnnotations::isUserAnnotation(a))
                QVERIFY(!a.shouldDisplay);
        }
    }

    // A default-constructed object has no view or document behind it. Queries must come back
    // empty, and refresh() and deleteAll() must simply return.
    void withoutAViewEverythingIsEmpty()
    {
        PDFReaderAnnotations annotations;
        annotations.refresh();
        QCOMPARE(annotations.count(), 0);
        QVERIFY(!annotations.annotationAt(0, QPointF(1, 1)));
        PdfAnnotation highlight;
        highlight.subtype = QStringLiteral("Highlight");
        QVERIFY(!annotations.deleteAnnotation(highlight, 1, nullptr));
        annotations.deleteAll(1, nullptr);
    }
};
LIRABEL_TEST(PDFReaderAnnotationsTests);

#include "tst_PDFReaderAnnotations.moc"
