/*
 * Drives PDFController on small generated PDFs and checks both its state in memory and what
 * reaches the file. A highlight starts as a selection on the view, passes through
 * highlightSelection and ends in a save that awaitSaves waits for; annotationsOnDisk then opens
 * the file afresh with Poppler, apart from the document the controller holds. The other tests
 * cover page bounds, a view destroyed early, failed saves and the transient mark on the sentence
 * being spoken, which may come later from a worker when the page's text has not been read yet.
 */
#include "LirabelUI/reader/BookAnnotation.h"
#include "LirabelUI/reader/PDFMarkupNames.h"
#include "LirabelUI/reader/widgets/PDFReaderAnnotations.h"
#include "tests/reader/ReaderFixture.h"
#include "tests/support/TestRegistry.h"
#include "tests/support/WorkerDrain.h"

#include <QDir>
#include <QSignalSpy>

#include <poppler-annotation.h>
#include <poppler-qt6.h>

namespace {

// Plain copies of an annotation's values, so that they stay usable after the Poppler document and
// its pages are released.
struct OnDisk {
    Poppler::Annotation::SubType subType;
    QString uniqueName;
    QString contents;
    double opacity;
    QColor color;
    bool hidden;
};

// What poppler finds in the file on disk, page by page.
QList<QList<OnDisk>> annotationsOnDisk(const QString &path)
{
    // A file that does not load gives an empty list. A page without annotations still gets its own
    // empty entry, so an index in the result is always a page number.
    QList<QList<OnDisk>> pages;
    auto document = Poppler::Document::load(path);
    if (!document)
        return pages;
    for (int i = 0; i < document->numPages(); ++i) {
        QList<OnDisk> page;
        const auto popplerPage = document->page(i);
        // Poppler hands over the annotations as owned objects that die with this loop, which is
        // why their values are copied out.
        for (const auto &a : popplerPage->annotations())
            page.append({a->subType(), a->uniqueName(), a->contents(), a->style().opacity(), a->style().color(),
                         bool(a->flags() & Poppler::Annotation::Hidden)});
        pages.append(page);
    }
    return pages;
}

} // namespace

class PDFControllerTests : public QObject
{
    Q_OBJECT
private slots:
    void pagesAndProgress()
    {
        ReaderFixture five(TestPdfs::rawPdf(numberedPages(5)));
        QCOMPARE(five.controller->pageCount(), 5);
        five.controller->goTo(3);
        QCOMPARE(five.controller->currentPage(), 3);
        // Progress is the page index divided by the last index: 3 / 4 is 0.75. Targets outside the
        // book are clamped, so -3 gives page 0 and 10 gives page 4.
        QCOMPARE(five.controller->progress(), 0.75);
        five.controller->goTo(-3);
        QCOMPARE(five.controller->currentPage(), 0);
        QCOMPARE(five.controller->progress(), 0.0);
        five.controller->goTo(10);
        QCOMPARE(five.controller->currentPage(), 4);
        QCOMPARE(five.controller->progress(), 1.0);

        // With a single page the last index is 0 and cannot serve as a divisor; progress stays at
        // 0.0.
        ReaderFixture one(TestPdfs::rawPdf(numberedPages(1)));
        one.controller->goTo(7);
        QCOMPARE(one.controller->currentPage(), 0);
        QCOMPARE(one.controller->progress(), 0.0);
    }

    void activityOnlyWhenThePageChanges()
    {
        ReaderFixture book(TestPdfs::rawPdf(numberedPages(5)));
        int activity = 0;
        book.controller->setOnActivity([&] { ++activity; });
        book.controller->goTo(2);
        QCOMPARE(activity, 1);
        // Going to the page already shown, or drawing it again, does not count as reading
        // activity.
        book.controller->goTo(2);
        book.controller->refresh();
        QCOMPARE(activity, 1);
        QSignalSpy views(book.controller.get(), &PDFController::viewChanged);
        // Attaching the view that is already attached must change nothing, so no signal is
        // expected.
        book.controller->attach(book.view.get());
        QCOMPARE(views.count(), 0);
    }

    void selectionIsTrimmedText()
    {
        ReaderFixture book(TestPdfs::rawPdf(numberedPages(2)));
        book.select(0, QStringLiteral("opens"), 0, QStringLiteral("middle"));
        book.controller->updateSelection();
        // The selection runs over two lines, which are joined by a newline. The words named at
        // both ends are included in full.
        QCOMPARE(book.controller->selection(), std::optional<QString>(QStringLiteral("opens here.\nThen the middle")));
        PdfSelection blank;
        // A selection can hold a line and still have no text: a space and a newline trim to
        // nothing, and the controller then reports no selection.
        blank.lines.append({0, 0, 2, QRectF(72, 60, 10, 10), QStringLiteral(" \n")});
        book.view->setSelection(blank);
        book.controller->updateSelection();
        QVERIFY(!book.controller->selection());
    }

    void nothingHappensOnceTheViewIsGone()
    {
        ReaderFixture book(TestPdfs::rawPdf(numberedPages(3)));
        book.select(0, QStringLiteral("opens"), 0, QStringLiteral("here"));
        book.controller->updateSelection();
        QVERIFY(book.controller->selection());
        book.controller->goTo(1);
        // The bytes are taken before the view goes away and compared at the end, so a write made
        // by any of the calls in between would show.
        const QByteArray before = [&] { QFile f(book.path); f.open(QIODevice::ReadOnly); return f.readAll(); }();
        // The view dies before its controller. From here on page changes are ignored, save returns
        // false and the selection remembered earlier must be given up.
        book.view.reset();
        book.controller->goTo(2);
        book.controller->refresh();
        QVERIFY(!book.controller->save());
        QCOMPARE(book.controller->currentPage(), 1);
        book.controller->updateSelection();
        QVERIFY(!book.controller->selection());
        book.controller->highlightSelection(BookAnnotation::Tint::yellow);
        // Without this wait a save still running in the background could finish after the
        // comparison and go unnoticed.
        awaitSaves(book.controller.get());
        QFile f(book.path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before);
    }

    void highlightWritesOneAnnotationPerLineAndPage()
    {
        ReaderFixture book(TestPdfs::rawPdf(numberedPages(3)));
        // The selection covers the three lines of page 0, then the first line and the first word
        // of the second on page 1. That gives 3 + 2 annotations.
        book.select(0, QStringLiteral("opens"), 1, QStringLiteral("Then"));
        book.controller->highlightSelection(BookAnnotation::Tint::yellow);
        awaitSaves(book.controller.get());
        QVERIFY(!book.view->currentSelection());
        QVERIFY(!book.controller->hasPendingSave());
        const auto pages = annotationsOnDisk(book.path);
        QCOMPARE(pages[0].size(), qsizetype(3));
        QCOMPARE(pages[1].size(), qsizetype(2));
        // All five annotations share one name, which is what makes them a single highlight. The
        // name is the prefix followed by a UUID of 36 characters without braces.
        const QString name = pages[0][0].uniqueName;
        QVERIFY(name.startsWith(PDFMarkupNames::highlightPrefix));
        QCOMPARE(name.size(), PDFMarkupNames::highlightPrefix.size() + 36);
        // The whole name is put in upper case and the prefix is then restored, so the two sides
        // are equal only if the UUID was in upper case already.
        QCOMPARE(name, name.toUpper().replace(QStringLiteral("LIRABEL.HIGHLIGHT."), PDFMarkupNames::highlightPrefix));
        QStringList texts;
        for (const auto &page : pages) {
            for (const auto &annotation : page) {
                QCOMPARE(annotation.subType, Poppler::Annotation::AHighlight);
                QCOMPARE(annotation.uniqueName, name);
                QVERIFY(std::abs(annotation.opacity - 0.45) < 0.01);
                texts << annotation.contents;
            }
        }
        QCOMPARE(texts, (QStringList{"opens here.", "Then the middle line.", "And it closes now.", "Page 1 opens here.",
                                     "Then"}));
        // The count is of annotations, one per line, not of groups.
        QCOMPARE(book.controller->annotations()->count(), 5);
    }

    void tintsGiveTheirAlpha_data()
    {
        QTest::addColumn<int>("tint");
        QTest::addColumn<double>("alpha");
        QTest::newRow("yellow") << int(BookAnnotation::Tint::yellow) << 0.45;
        QTest::newRow("green") << int(BookAnnotation::Tint::green) << 0.40;
        QTest::newRow("purple") << int(BookAnnotation::Tint::purple) << 0.35;
    }
    void tintsGiveTheirAlpha()
    {
        QFETCH(int, tint);
        QFETCH(double, alpha);
        ReaderFixture book(TestPdfs::rawPdf(numberedPages(1)));
        book.select(0, QStringLiteral("opens"), 0, QStringLiteral("here"));
        book.controller->highlightSelection(BookAnnotation::Tint(tint));
        awaitSaves(book.controller.get());
        const auto pages = annotationsOnDisk(book.path);
        QCOMPARE(pages[0].size(), qsizetype(1));
        QVERIFY(std::abs(pages[0][0].opacity - alpha) < 0.01);
        // QColor::rgb leaves the alpha out, so the colour is compared here and the opacity on its
        // own above.
        QCOMPARE(pages[0][0].color.rgb(), BookAnnotation::platformColor(BookAnnotation::Tint(tint)).rgb());
    }

    void twoActionsAreTwoGroups()
    {
        ReaderFixture book(TestPdfs::rawPdf(numberedPages(1)));
        book.select(0, QStringLiteral("opens"), 0, QStringLiteral("middle"));
        book.controller->highlightSelection(BookAnnotation::Tint::blue);
        awaitSaves(book.controller.get());
        book.select(0, QStringLiteral("opens"), 0, QStringLiteral("middle"));
        book.controller->highlightSelection(BookAnnotation::Tint::green);
        awaitSaves(book.controller.get());
        auto pages = annotationsOnDisk(book.path);
        // Each action marks the same two lines. Indexes 0 and 1 belong to the first group, 2 and 3
        // to the second.
        QCOMPARE(pages[0].size(), qsizetype(4));
        QVERIFY(pages[0][0].uniqueName != pages[0][2].uniqueName);
        const QString kept = pages[0][2].uniqueName;
        PDFReaderAnnotations *annotations = book.controller->annotations();
        // Deleting one line's annotation takes its whole group with it: two of the four remain,
        // both with the other name. The deletion reaches the file through the explicit save below.
        QVERIFY(annotations->deleteAnnotation(book.document()->annotations(0).first(), 1, nullptr));
        QVERIFY(book.controller->save());
        pages = annotationsOnDisk(book.path);
        QCOMPARE(pages[0].size(), qsizetype(2));
        QCOMPARE(pages[0][0].uniqueName, kept);
        QCOMPARE(pages[0][1].uniqueName, kept);
    }

    void linesTooSmallAreSkippedButTheDocumentIsSaved()
    {
        ReaderFixture book(TestPdfs::rawPdf(numberedPages(1)));
        PdfSelection thin;
        // One rectangle is only 1.0 wide, the other only 0.5 high, so neither yields an
        // annotation.
        thin.lines.append({0, 0, 1, QRectF(72, 60, 1.0, 12), QStringLiteral("P")});
        thin.lines.append({0, 1, 2, QRectF(72, 80, 40, 0.5), QStringLiteral("a")});
        book.view->setSelection(thin);
        // The spy is created after the selection is set, so the one signal counted is the clearing
        // of it.
        QSignalSpy selection(book.view.get(), &PdfView::selectionChanged);
        // An old time on the file: a save shows as a later one whatever the clock's grain.
        const QDateTime before = QDateTime(QDate(2001, 1, 1), QTime(12, 0), Qt::UTC);
        {
            // The inner scope closes the file before the controller saves to the same path.
            QFile file(book.path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(before, QFileDevice::FileModificationTime));
        }
        book.controller->highlightSelection(BookAnnotation::Tint::pink);
        awaitSaves(book.controller.get());
        QCOMPARE(selection.count(), 1);
        QVERIFY(!book.view->currentSelection());
        QVERIFY(QFileInfo(book.path).lastModified() > before);
        QCOMPARE(annotationsOnDisk(book.path)[0].size(), qsizetype(0));
        QVERIFY(!book.document()->hasUnsavedChanges());
    }

    void saveWritesOwnDisplayFlagsWhileHidden()
    {
        ReaderFixture book(TestPdfs::rawPdf(numberedPages(1)));
        book.select(0, QStringLiteral("opens"), 0, QStringLiteral("here"));
        book.controller->highlightSelection(BookAnnotation::Tint::yellow);
        awaitSaves(book.controller.get());
        PDFReaderAnnotations *annotations = book.controller->annotations();
        annotations->setIsVisible(false);
        annotations->refresh();
        // Hiding is a matter of the screen alone. The save must write the highlight as visible and
        // then leave the document in memory hidden as before.
        QVERIFY(!book.document()->annotations(0).first().shouldDisplay);
        QVERIFY(book.controller->save());
        const auto pages = annotationsOnDisk(book.path);
        QVERIFY(!pages[0][0].hidden);
        // Still hidden on screen afterwards.
        QVERIFY(!book.document()->annotations(0).first().shouldDisplay);
    }

    void failedSaveIsReportedAndRetriedAtClose()
    {
        ReaderFixture book(TestPdfs::rawPdf(numberedPages(1)));
        QSignalSpy failures(book.controller.get(), &PDFController::saveFailed);
        // The PDF goes along with its folder, so the save has nowhere to write.
        QVERIFY(QDir(book.dir.path()).removeRecursively());
        book.select(0, QStringLiteral("opens"), 0, QStringLiteral("here"));
        book.controller->highlightSelection(BookAnnotation::Tint::yellow);
        awaitSaves(book.controller.get());
        QCOMPARE(failures.count(), 1);
        // After the failure the work stays pending and the error text stays available, so that a
        // later attempt can still be made.
        QVERIFY(book.controller->hasPendingSave());
        QVERIFY(!book.controller->saveError().isEmpty());
        QVERIFY(QDir().mkpath(book.dir.path()));
        // The file was deleted too, so what the retry writes has to come from the document in
        // memory.
        QVERIFY(book.controller->retryPendingSave());
        QVERIFY(!book.controller->hasPendingSave());
        QCOMPARE(annotationsOnDisk(book.path)[0].size(), qsizetype(1));
    }

    void marksTheSpokenSentence()
    {
        ReaderFixture book(TestPdfs::rawPdf(numberedPages(5)));
        int activity = 0;
        book.controller->setOnActivity([&] { ++activity; });
        // Reading the text here means the page is already known when the focus is shown, so the
        // mark can be checked at once. The test below covers a page not read yet.
        const QString text = book.document()->text(3);
        NarrationSegment segment;
        segment.text = QStringLiteral("Then the middle line.");
        segment.locator = QStringLiteral("3");
        // The segment has no source range yet, so its sentence has to be searched for in the
        // page's text. It fits on one line and gives one rectangle.
        NarrationFocus focus{segment, std::nullopt};
        book.controller->showNarrationFocus(focus);
        QCOMPARE(book.view->transientMarkPage(), 3);
        QCOMPARE(book.view->transientMarkRects().size(), 1);
        // Its hue is far from every highlight tint's, yellow first.
        const int markHue = book.view->transientMarkColor().hsvHue();
        for (const BookAnnotation::Tint tint : BookAnnotation::allTints()) {
            // Hues lie on a circle of 360 degrees. For 350 and 10 the plain difference is 340, but
            // the shorter way round is 20, which would be too close.
            const int apart = std::abs(markHue - BookAnnotation::platformColor(tint).hsvHue());
            QVERIFY2(std::min(apart, 360 - apart) >= 30, qPrintable(BookAnnotation::rawValue(tint)));
        }
        QCOMPARE(book.controller->currentPage(), 3);
        QCOMPARE(activity, 1);
        // A range given by the segment wins over searching.
        const int start = int(text.indexOf(QStringLiteral("opens")));
        // The range runs over two lines while the segment's text is still the one-line sentence.
        // Two rectangles therefore prove that the range was used.
        segment.sourceRange = TextRange{start, text.indexOf(QStringLiteral("middle"))};
        book.controller->showNarrationFocus(NarrationFocus{segment, std::nullopt});
        QCOMPARE(book.view->transientMarkRects().size(), 2);

        // Not a number, empty, past the last page, negative, or followed by a newline: with each
        // of these locators the mark must go. The mark set just before makes the first of them
        // meaningful.
        for (const QString &bad : {QStringLiteral("3a"), QStringLiteral(""), QStringLiteral("99"), QStringLiteral("-1"),
                                   QStringLiteral("2\n")}) {
            segment.locator = bad;
            book.controller->showNarrationFocus(NarrationFocus{segment, std::nullopt});
            QCOMPARE(book.view->transientMarkPage(), -1);
        }
        segment.locator = QStringLiteral("+2");
        segment.sourceRange = TextRange{0, 100000};
        book.controller->showNarrationFocus(NarrationFocus{segment, std::nullopt});
        QCOMPARE(book.view->transientMarkPage(), -1);
        book.controller->showNarrationFocus(std::nullopt);
        QCOMPARE(book.view->transientMarkPage(), -1);
    }

    void markOnAPageNotReadYetComesFromAWorker()
    {
        ReaderFixture book(TestPdfs::rawPdf(numberedPages(5)));
        // States the condition the test depends on: with the text already read, the mark would not
        // have to wait for a worker.
        QVERIFY(!book.document()->hasPageText(4));
        NarrationSegment segment;
        segment.text = QStringLiteral("Then the middle line.");
        segment.locator = QStringLiteral("4");
        book.controller->showNarrationFocus(NarrationFocus{segment, std::nullopt});
        // The text is read off the GUI thread: the mark comes once it is ready.
        QCOMPARE(book.view->transientMarkPage(), -1);
        QTRY_COMPARE(book.view->transientMarkPage(), 4);
        QCOMPARE(book.view->transientMarkRects().size(), 1);
        QCOMPARE(book.controller->currentPage(), 4);
    }

    void lateMarkIsDroppedAfterANewerFocus()
    {
        ReaderFixture book(TestPdfs::rawPdf(numberedPages(5)));
        NarrationSegment segment;
        segment.text = QStringLiteral("Then the middle line.");
        segment.locator = QStringLiteral("4");
        book.controller->showNarrationFocus(NarrationFocus{segment, std::nullopt});
        // The focus is withdrawn while the first request is still waiting for the page's text.
        book.controller->showNarrationFocus(std::nullopt);
        // The text still arrives, and draining the workers makes sure its arrival was handled.
        // Otherwise the absence of a mark could merely mean that the result was not in yet.
        QTRY_VERIFY(book.document()->hasPageText(4));
        QVERIFY(drainWorkers()); // the page text's arrival has been handled
        QCOMPARE(book.view->transientMarkPage(), -1);
        // A late result must not turn the page either.
        QCOMPARE(book.controller->currentPage(), 0);
    }

    // The sentence spoken, its words cut by a line's end made whole, is
    // marked on the page's own characters: over both lines it spans.
    void aSentenceReadWholeIsMarkedOnItsLines()
    {
        ReaderFixture book(TestPdfs::rawPdf(
            { { { QStringLiteral("Le soir, on mangeait des chatai-"), QStringLiteral("gnes grillees. Puis la nuit.") },
                {} } }));
        // Nothing here asks for the text of the first page; the test waits until it has been read,
        // because the segments are built from it.
        QTRY_VERIFY(book.document()->hasPageText(0));
        const QList<NarrationSegment> segments = book.controller->currentPageSegments();
        QCOMPARE(segments.size(), 2);
        QCOMPARE(segments[0].text, QStringLiteral("Le soir, on mangeait des chataignes grillees."));
        const QString text = book.document()->text(0);
        // The spoken text has the word joined, while the range counts characters of the raw page
        // text. The slice thus still holds the hyphen and the newline, and the mark covers both
        // lines.
        QCOMPARE(text.mid(segments[0].sourceRange->lower, segments[0].sourceRange->length()),
            QStringLiteral("Le soir, on mangeait des chatai-\ngnes grillees."));
        book.controller->showNarrationFocus(NarrationFocus { segments[0], std::nullopt });
        QCOMPARE(book.view->transientMarkPage(), 0);
        QCOMPARE(book.view->transientMarkRects().size(), 2);
    }

    // Said to hold no text, a page is shown with nothing marked on it.
    void aPageWithoutTextIsShownAsItIsSaid()
    {
        ReaderFixture book(TestPdfs::rawPdf({ numberedPages(1).first(), TestPdfs::RawPage {} }));
        NarrationSegment segment;
        segment.text = QStringLiteral("Cette page ne contient aucun texte (image ou page numérisée).");
        segment.locator = QStringLiteral("1");
        book.controller->showNarrationFocus(NarrationFocus { segment, std::nullopt });
        // The sentence cannot be found on the page, as there is no text to search. The page is
        // turned all the same, so the reader sees what is being spoken about.
        QTRY_COMPARE(book.controller->currentPage(), 1);
        QVERIFY(book.view->transientMarkRects().isEmpty());
    }

    void currentPageSegmentsFollowThePage()
    {
        ReaderFixture book(TestPdfs::rawPdf(numberedPages(5)));
        book.controller->goTo(2);
        const QList<NarrationSegment> segments = book.controller->currentPageSegments();
        QCOMPARE(segments.size(), 3);
        QCOMPARE(segments[0].locator, std::optional<QString>(QStringLiteral("2")));
        // Page index 2 out of a last index of 4 gives 0.5, the same measure as the controller's
        // progress.
        QCOMPARE(segments[0].progression, std::optional<double>(0.5));
    }
};
LIRABEL_TEST(PDFControllerTests);

#include "tst_PDFController.moc"
