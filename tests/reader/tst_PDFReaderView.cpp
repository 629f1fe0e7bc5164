/*
 * Drives a complete PDFReaderView over PDFs written to a temporary folder and checks what a reader
 * sees and what ends up on disk. ReaderViewFixture owns the folder, the stores and the view,
 * records what the view's callbacks deliver, and can open the book again over the same files. The
 * tests send keys, clicks and menu actions, then compare the controller, the page bar and the
 * stored files. Positions and annotation saves reach the disk in the background, so a test drains
 * the write queue or waits for the save before it reads a file.
 */
#include "LirabelUI/core/FileWriteQueue.h"
#include "LirabelUI/core/ReadingLocation.h"
#include "LirabelUI/core/ReadingLocationStore.h"
#include "LirabelUI/core/StoreNotices.h"
#include "LirabelUI/reader/PDFMarkupStore.h"
#include "LirabelUI/reader/SignatureStore.h"
#include "LirabelUI/reader/widgets/AnnotationActionsMenu.h"
#include "LirabelUI/reader/widgets/PDFMarkupPresentation.h"
#include "LirabelUI/reader/widgets/PDFPageBar.h"
#include "LirabelUI/reader/widgets/PDFReaderAnnotations.h"
#include "LirabelUI/reader/widgets/PDFReaderView.h"
#include "tests/reader/ReaderFixture.h"
#include "tests/support/TestRegistry.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTimeZone>
#include <QToolButton>

using TestPdfs::RawPage;

namespace {

// A reader view over a PDF of its own, with a position store in the same folder.
struct ReaderViewFixture {
    // Declared first and so destroyed last: the folder is removed after the stores and the view
    // that work in it.
    QTemporaryDir dir;
    ReadableFile file;
    std::unique_ptr<ReadingLocationStore> locations;
    std::unique_ptr<PDFMarkupStore> markup;
    // Holds plain pointers to the two stores above, so it has to stay declared after them in order
    // to be destroyed before them.
    std::unique_ptr<PDFReaderView> view;
    QList<std::optional<QString>> selections;
    PDFController *handedController = nullptr;
    PDFReaderView::NarrationSource source;
    int activity = 0;
    // One entry for each change of annotation visibility the view reports, in order, so tests can
    // check the sequence as well as the final state.
    QList<bool> visibilityWrites;

    // An absent locator writes no position at all, while an empty string is saved as a position
    // with an empty locator; the savedPage rows test the two separately.
    explicit ReaderViewFixture(const QByteArray &pdf, std::optional<QString> savedLocator = std::nullopt)
    {
        // The title holds tags on purpose: the dialog that shows it must display them as text.
        file = { 7, QUrl::fromLocalFile(dir.filePath(QStringLiteral("book.pdf"))), QStringLiteral("PDF"),
            QStringLiteral("Un <b>livre</b>") };
        TestPdfs::writeFile(file.path(), pdf);
        locations = std::make_unique<ReadingLocationStore>(
            ServerCapabilities {}, std::nullopt, dir.filePath(QStringLiteral("Positions")));
        markup = std::make_unique<PDFMarkupStore>(dir.filePath(QStringLiteral("Markup")));
        if (savedLocator)
            locations->save(
                { *savedLocator, 0.5, QDateTime::currentDateTimeUtc() }, file.bookID, file.format);
        // Comes last because the view looks up the saved position while it opens.
        open();
    }

    // Also called by tests to reopen the book. The stores and files are kept, so what the new view
    // shows has to come from them.
    void open()
    {
        // The old view is destroyed before the new one is made, so there are never two of this
        // fixture's views on the file.
        view.reset();
        PDFReaderView::Callbacks callbacks;
        callbacks.onSelection = [this](const std::optional<QString> &text) { selections.append(text); };
        callbacks.onController = [this](PDFController *controller) { handedController = controller; };
        callbacks.onNarrationSource = [this](PDFReaderView::NarrationSource s) { source = std::move(s); };
        callbacks.onActivity = [this] { ++activity; };
        callbacks.onAnnotationsVisibleChanged = [this](bool visible) { visibilityWrites.append(visible); };
        view = std::make_unique<PDFReaderView>(file, locations.get(), nullptr, true, callbacks, markup.get());
        view->resize(640, 860);
        view->show();
        // A failure here returns from open() only; the test that called it runs on, already marked
        // as failed.
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    }

    PDFController *controller() const { return view->controller(); }
    // Asks the store the view itself uses, so a position is visible here before its file has been
    // written.
    std::optional<ReadingLocation> saved() const { return locations->location(file.bookID, file.format); }
    // The position on disk once the writes asked for so far have run, as
    // another store over the folder reads it.
    std::optional<ReadingLocation> savedOnDisk() const
    {
        // Reading before the queue has run could find an older position or none. If the queue
        // cannot be drained the result is empty, not stale.
        if (!FileWriteQueue::shared().drain())
            return std::nullopt;
        const ReadingLocationStore reopened(
            ServerCapabilities {}, std::nullopt, dir.filePath(QStringLiteral("Positions")));
        return reopened.location(file.bookID, file.format);
    }
    // The text of a spin box includes what stands around the number, so this is the whole "Page 13
    // sur 40".
    QString label() const { return view->pageBar()->pageField()->text(); }

    // Opens the file afresh and leaves the view's document aside. It therefore sees saved changes
    // only, and callers must wait for a running save first.
    int userAnnotationsInFile() const
    {
        const auto document = PdfDocument::open(file.path());
        int count = 0;
        for (int page = 0; page < document->pageCount(); ++page) {
            for (const PdfAnnotation &annotation : document->annotations(page))
                count += PDFReaderAnnotations::isCounted(annotation) ? 1 : 0;
        }
        return count;
    }

    // Highlights the first line of a page through the controller.
    void highlightFirstLine(int page)
    {
        PdfDocument *document = view->pdfView()->document();
        const PageText text = document->pageText(page);
        // The end is one past the first full stop. "Page 0 opens here." has it at index 17, so the
        // selection runs from 0 to 18. A page without a full stop would give -1 + 1 = 0, an empty
        // selection.
        const int end = int(text.text.indexOf(QLatin1Char('.'))) + 1;
        view->pdfView()->setSelection(PdfSelection::between(*document, { page, 0 }, { page, end }));
        controller()->highlightSelection(BookAnnotation::Tint::yellow);
        // Waiting here lets callers read the file, or start another highlight, as soon as this
        // returns.
        awaitSaves(controller());
    }
};

// The text must match in full, so when a button's label changes, the tests that look it up have to
// change with it.
QAbstractButton *button(QMessageBox *box, const QString &text)
{
    for (QAbstractButton *b : box->buttons()) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

} // namespace

class PDFReaderViewTests : public QObject
{
    Q_OBJECT

private slots:
    // A locator is the page number counted from 0, as text. A text that is no number, or names a
    // page outside the book, opens the first page: "99" in a book of 40 gives 0, not the last
    // page.
    void savedPage_data()
    {
        QTest::addColumn<std::optional<QString>>("locator");
        QTest::addColumn<int>("opened");
        QTest::newRow("page 12") << std::optional<QString>(QStringLiteral("12")) << 12;
        QTest::newRow("signed") << std::optional<QString>(QStringLiteral("+3")) << 3;
        QTest::newRow("letters") << std::optional<QString>(QStringLiteral("12a")) << 0;
        QTest::newRow("empty") << std::optional<QString>(QString()) << 0;
        QTest::newRow("no position") << std::optional<QString>() << 0;
        QTest::newRow("beyond the end") << std::optional<QString>(QStringLiteral("99")) << 0;
        QTest::newRow("negative") << std::optional<QString>(QStringLiteral("-2")) << 0;
    }

    void savedPage()
    {
        QFETCH(std::optional<QString>, locator);
        QFETCH(int, opened);
        ReaderViewFixture f(TestPdfs::rawPdf(numberedPages(40)), locator);
        QCOMPARE(f.controller()->currentPage(), opened);
        // Controller and view hold the page separately, so both are checked, and the label counts
        // from 1: locator "12" reads "Page 13 sur 40".
        QCOMPARE(f.view->pdfView()->currentPage(), opened);
        QCOMPARE(f.label(), QStringLiteral("Page %1 sur 40").arg(opened + 1));
    }

    // Car mode keeps the place it read the book aloud to apart ("book"): the
    // later of the two records is where the book opens, as the library's
    // card, which shows the latest record, says.
    void opensAtTheLaterOfItsOwnPlaceAndCarModes_data()
    {
        // The minutes are offsets from one fixed evening, so a row says which record is later
        // without depending on the clock.
        QTest::addColumn<std::optional<QString>>("own");
        QTest::addColumn<int>("ownMinute");
        QTest::addColumn<std::optional<QString>>("car");
        QTest::addColumn<int>("carMinute");
        QTest::addColumn<int>("opened");
        const std::optional<QString> none;
        const auto place = [](const char *locator) { return std::optional<QString>(QString::fromLatin1(locator)); };
        QTest::newRow("its own alone") << place("5") << 0 << none << 0 << 5;
        QTest::newRow("car mode's alone") << none << 0 << place("9") << 0 << 9;
        QTest::newRow("car mode read on later") << place("5") << 0 << place("9") << 1 << 9;
        QTest::newRow("turned here later") << place("5") << 1 << place("9") << 0 << 5;
        // With equal times the reader's own place wins.
        QTest::newRow("both at once") << place("5") << 0 << place("9") << 0 << 5;
        // This text is a marker for the test below, which then overwrites the file. The damaged
        // record would have been the later one, yet it must not keep car mode's place from being
        // used.
        QTest::newRow("its own file damaged") << place("damaged") << 1 << place("9") << 0 << 9;
        // The later record wins only if it names a page; here page 5 opens although the other
        // record is a minute newer.
        QTest::newRow("car mode's is no page") << place("5") << 0 << place("audio:0@12") << 1 << 5;
    }

    void opensAtTheLaterOfItsOwnPlaceAndCarModes()
    {
        QFETCH(std::optional<QString>, own);
        QFETCH(int, ownMinute);
        QFETCH(std::optional<QString>, car);
        QFETCH(int, carMinute);
        QFETCH(int, opened);
        // The first opening has no position. The records are written afterwards and take effect at
        // the second open() below.
        ReaderViewFixture f(TestPdfs::rawPdf(numberedPages(40)));
        const QDateTime evening(QDate(2025, 11, 3), QTime(21, 0), QTimeZone::utc());
        if (own)
            f.locations->save({ *own, 0.2, evening.addSecs(60 * ownMinute) }, f.file.bookID, f.file.format);
        // Car mode's own store over the same folder.
        ReadingLocationStore carMode(ServerCapabilities {}, std::nullopt, f.dir.filePath(QStringLiteral("Positions")));
        // The store files records by book and format. Saving under "book" instead of "PDF" keeps
        // car mode's place beside the reader's own instead of replacing it.
        if (car)
            carMode.save({ *car, 0.9, evening.addSecs(60 * carMinute) }, f.file.bookID, QStringLiteral("book"));
        // Must run before the file is damaged: a write still in the queue would put a whole record
        // back over it.
        QVERIFY(FileWriteQueue::shared().drain());
        // The text breaks off inside a key, as a write cut short would leave it, so it does not
        // parse as JSON.
        if (own == QStringLiteral("damaged"))
            TestPdfs::writeFile(f.locations->filePath(f.file.bookID, f.file.format), "{\"locator\":\"5\",\"upd");
        f.open();
        QCOMPARE(f.controller()->currentPage(), opened);
        QCOMPARE(f.label(), QStringLiteral("Page %1 sur 40").arg(opened + 1));
    }

    void handsUpControllerAndSource()
    {
        ReaderViewFixture f(TestPdfs::rawPdf(numberedPages(4)), QStringLiteral("2"));
        QCOMPARE(f.handedController, f.controller());
        QVERIFY(f.source);
        // With no starting locator the narration begins at the page being shown, here index 2, and
        // not at the start of the book.
        auto future = f.source(std::nullopt, 2500);
        // The segments come through a future, so the test blocks until they are there.
        future.waitForFinished();
        const QList<NarrationSegment> segments = future.result();
        QVERIFY(!segments.isEmpty());
        QCOMPARE(segments.first().locator, std::optional<QString>(QStringLiteral("2")));
    }

    void pageTurnSavesPositionAndSignalsActivity()
    {
        ReaderViewFixture f(TestPdfs::rawPdf(numberedPages(40)), QStringLiteral("11"));
        QTest::keyClick(f.view->pdfView(), Qt::Key_PageDown);
        QCOMPARE(f.controller()->currentPage(), 12);
        QCOMPARE(f.label(), QStringLiteral("Page 13 sur 40"));
        // Exactly one: opening at a saved position does not count as activity, the page turn does.
        QCOMPARE(f.activity, 1);
        // Saved at the turn; the disk follows off the GUI thread.
        QCOMPARE(f.saved()->locator, QStringLiteral("12"));
        const auto saved = f.savedOnDisk();
        QVERIFY(saved);
        QCOMPARE(saved->locator, QStringLiteral("12"));
        // Progress is the page index divided by the last index, 12 / 39 here, so the first page is
        // 0 and the last is 1.
        QCOMPARE(saved->progression, std::optional<double>(12.0 / 39.0));
        QVERIFY(qAbs(saved->updatedAt.secsTo(QDateTime::currentDateTimeUtc())) < 60);
    }

    // Every turn of a burst is written at once, not once the reader rests or
    // closes: a process killed right after keeps the last page.
    void aBurstOfTurnsIsOnDiskWithoutClosing()
    {
        // Starts at index 3, and five turns lead to 8. A write that was skipped or overtaken by an
        // earlier one would leave a smaller number on disk.
        ReaderViewFixture f(TestPdfs::rawPdf(numberedPages(40)), QStringLiteral("3"));
        for (int i = 0; i < 5; ++i)
            QTest::keyClick(f.view->pdfView(), Qt::Key_PageDown);
        const auto saved = f.savedOnDisk();
        QVERIFY(saved);
        QCOMPARE(saved->locator, QStringLiteral("8"));
        // Rules out that closing the view caused the write.
        QVERIFY(f.view->isVisible());
    }

    // The test opens a 10-page book at index 5, so one step forward is 6, one back is 4, Home is 0
    // and End is 9.
    void keysTurnPages_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("expected");
        QTest::newRow("Page Down") << int(Qt::Key_PageDown) << 6;
        QTest::newRow("Space") << int(Qt::Key_Space) << 6;
        QTest::newRow("Right") << int(Qt::Key_Right) << 6;
        QTest::newRow("Down") << int(Qt::Key_Down) << 6;
        QTest::newRow("Page Up") << int(Qt::Key_PageUp) << 4;
        QTest::newRow("Left") << int(Qt::Key_Left) << 4;
        QTest::newRow("Up") << int(Qt::Key_Up) << 4;
        QTest::newRow("Home") << int(Qt::Key_Home) << 0;
        QTest::newRow("End") << int(Qt::Key_End) << 9;
    }

    void keysTurnPages()
    {
        QFETCH(int, key);
        QFETCH(int, expected);
        ReaderViewFixture f(TestPdfs::rawPdf(numberedPages(10)), QStringLiteral("5"));
        QTest::keyClick(f.view->pdfView(), Qt::Key(key));
        QCOMPARE(f.controller()->currentPage(), expected);
        // Checked for every key, because a turn has to be saved whichever key made it.
        QCOMPARE(f.savedOnDisk()->locator, QString::number(expected));
    }

    // The buttons are enabled according to the page: none before index 0, none after index 2 in
    // this book of three.
    void chevronsStopAtTheEnds()
    {
        ReaderViewFixture f(TestPdfs::rawPdf(numberedPages(3)));
        PDFPageBar *bar = f.view->pageBar();
        QVERIFY(!bar->previousButton()->isEnabled());
        QVERIFY(bar->nextButton()->isEnabled());
        bar->nextButton()->click();
        bar->nextButton()->click();
        QCOMPARE(f.controller()->currentPage(), 2);
        QVERIFY(bar->previousButton()->isEnabled());
        QVERIFY(!bar->nextButton()->isEnabled());
        QCOMPARE(f.savedOnDisk()->locator, QStringLiteral("2"));
        bar->previousButton()->click();
        QCOMPARE(f.controller()->currentPage(), 1);
        for (QToolButton *b : { bar->previousButton(), bar->nextButton() })
            QVERIFY(!b->accessibleName().isEmpty());
    }

    // Dragging passes over many pages. Until the slider is released the reader must neither turn
    // to them nor save them as positions.
    void sliderMovesOnlyTheLabelUntilTheDragEnds()
    {
        ReaderViewFixture f(TestPdfs::rawPdf(numberedPages(40)));
        QSlider *slider = f.view->pageBar()->slider();
        // The slider itself counts from 0, so 40 pages end at 39, while the label shows the value
        // plus one.
        QCOMPARE(slider->maximum(), 39);
        // Puts the slider in the state it has while a mouse drags it; setValue() then acts as a
        // movement within the drag.
        slider->setSliderDown(true);
        slider->setValue(20);
        QCOMPARE(f.label(), QStringLiteral("Page 21 sur 40"));
        QCOMPARE(f.controller()->currentPage(), 0);
        // No position exists yet, not even for page 0, since the book was opened without one and
        // nothing has been turned.
        QVERIFY(!f.saved());
        slider->setSliderDown(false); // the drag ends
        QCOMPARE(f.controller()->currentPage(), 20);
        QCOMPARE(f.savedOnDisk()->locator, QStringLiteral("20"));
        QVERIFY(!f.view->pageBar()->scrubbing());
        QCOMPARE(f.label(), QStringLiteral("Page 21 sur 40"));
        // After the drag the slider has to follow the reader again, here from 20 to 21.
        QTest::keyClick(f.view->pdfView(), Qt::Key_PageDown);
        QCOMPARE(slider->value(), 21);
    }

    // Ctrl+G puts the focus in the page number; a typed number and Enter go
    // there, save the position and hand the keys back to the page.
    void typedPageNumberGoesThere()
    {
        ReaderViewFixture f(TestPdfs::rawPdf(numberedPages(40)));
        // Key focus needs an active window, and the focus checks below would fail without it.
        f.view->activateWindow();
        f.view->pdfView()->setFocus();
        QTRY_VERIFY(f.view->pdfView()->hasFocus());
        // With the bar hidden, Ctrl+G also has to bring it back before its field can take the
        // focus.
        f.view->setChromeVisible(false);
        QTest::keyClick(f.view->pdfView(), Qt::Key_G, Qt::ControlModifier);
        QSpinBox *field = f.view->pageBar()->pageField();
        QVERIFY(f.view->pageBar()->isVisible());
        QVERIFY(field->hasFocus());
        QTest::keyClicks(field, QStringLiteral("13"));
        QCOMPARE(f.controller()->currentPage(), 0); // nothing moves while typing
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(f.controller()->currentPage(), 12);
        QCOMPARE(f.savedOnDisk()->locator, QStringLiteral("12"));
        QCOMPARE(f.label(), QStringLiteral("Page 13 sur 40"));
        QVERIFY(f.view->pdfView()->hasFocus());
        // The field takes the digits of a page of the book only; the keypad's Enter goes too.
        f.view->pageBar()->focusPageField();
        // In a book of 40 the "4" is accepted, but the "1" would make 41 and is refused. Enter
        // therefore goes to page 4, which is index 3.
        QTest::keyClicks(field, QStringLiteral("41"));
        QTest::keyClick(field, Qt::Key_Enter);
        QCOMPARE(f.controller()->currentPage(), 3);
    }

    void pageBarControlsTakeTheTabKey()
    {
        ReaderViewFixture f(TestPdfs::rawPdf(numberedPages(3)));
        PDFPageBar *bar = f.view->pageBar();
        // Only direct children: the parts a spin box is made of, such as its line edit, are not
        // controls of the bar in their own right.
        const QList<QWidget *> controls = bar->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
        int buttons = 0;
        for (QWidget *control : controls) {
            // Other children, such as plain labels, need neither the Tab key nor a name here.
            if (!qobject_cast<QAbstractButton *>(control) && !qobject_cast<QAbstractSlider *>(control)
                && !qobject_cast<QAbstractSpinBox *>(control))
                continue;
            buttons += qobject_cast<QAbstractButton *>(control) ? 1 : 0;
            QVERIFY2(control->focusPolicy() & Qt::TabFocus, qPrintable(control->accessibleName()));
            QVERIFY2(!control->accessibleName().isEmpty(), control->metaObject()->className());
        }
        // Previous, next, drawing and the four zoom buttons.
        QCOMPARE(buttons, 7);
        // Tab runs along the buttons' row, then down to the page number.
        QStringList order;
        // Follows Qt's focus chain from the first button until it reaches the page number. The
        // chain also passes through widgets outside the bar and ones that refuse Tab, so the test
        // below filters those out.
        for (QWidget *w = bar->previousButton(); w && w != bar->pageField(); w = w->nextInFocusChain()) {
            if (w->parentWidget() == bar && (w->focusPolicy() & Qt::TabFocus))
                order << w->accessibleName();
        }
        QCOMPARE(order,
            QStringList({ QStringLiteral("Page précédente"), QStringLiteral("Page"), QStringLiteral("Page suivante"),
                QStringLiteral("Annoter cette page"), QStringLiteral("Zoom arrière"), QStringLiteral("Zoom avant"),
                QStringLiteral("Taille automatique"), QStringLiteral("Ajuster à la largeur") }));
        QVERIFY(bar->pageField()->toolTip().contains(QStringLiteral("Aller à la page")));
    }

    // A screen reader hears the page number a reader reads, and sets it so.
    void sliderSpeaksPageNumbers()
    {
        ReaderViewFixture f(TestPdfs::rawPdf(numberedPages(40)));
        QAccessible::setActive(true);
        QAccessibleInterface *slider = QAccessible::queryAccessibleInterface(f.view->pageBar()->slider());
        QVERIFY(slider && slider->valueInterface());
        // The slider's own value is 0 at this point. The accessible interface adds one going out
        // and takes one off coming in, so its range is 1 to 40 and setting 5 opens index 4.
        QCOMPARE(slider->valueInterface()->currentValue().toInt(), 1);
        QCOMPARE(slider->valueInterface()->minimumValue().toInt(), 1);
        QCOMPARE(slider->valueInterface()->maximumValue().toInt(), 40);
        QCOMPARE(slider->text(QAccessible::Value), QStringLiteral("1"));
        slider->valueInterface()->setCurrentValue(5);
        QCOMPARE(f.controller()->currentPage(), 4);
        // A change made through the accessible interface counts as a real page turn and is saved
        // like one.
        QCOMPARE(f.savedOnDisk()->locator, QStringLiteral("4"));
        QCOMPARE(slider->valueInterface()->currentValue().toInt(), 5);
    }

    // A selection made from the keyboard reaches the reader as a mouse
    // selection does, and its highlight is written to the file.
    void keyboardSelectionIsTheReadersSelection()
    {
        ReaderViewFixture f(TestPdfs::rawPdf(numberedPages(3)));
        PdfView *page = f.view->pdfView();
        // The page's text may arrive after the view is shown, and the keyboard selection has
        // nothing to extend over until it does.
        QTRY_VERIFY(!page->shownPageText().isEmpty());
        // Shift+End extends the selection from the start of the text to the end of the line, which
        // here is the whole sentence.
        QTest::keyClick(page, Qt::Key_End, Qt::ShiftModifier);
        QVERIFY(!f.selections.isEmpty());
        QCOMPARE(f.selections.last(), std::optional<QString>(QStringLiteral("Page 0 opens here.")));
        QCOMPARE(f.controller()->selection(), std::optional<QString>(QStringLiteral("Page 0 opens here.")));
        f.controller()->highlightSelection(BookAnnotation::Tint::yellow);
        awaitSaves(f.controller());
        QCOMPARE(f.userAnnotationsInFile(), 1);
    }

    // The last index of a one-page book is 0, which would leave the slider an empty range from 0
    // to 0. Its maximum is therefore 1, while the label and the disabled next button still treat
    // the book as one page.
    void onePageDocumentSliderRunsToOne()
    {
        ReaderViewFixture f(TestPdfs::rawPdf(numberedPages(1)));
        QCOMPARE(f.view->pageBar()->slider()->maximum(), 1);
        QVERIFY(!f.view->pageBar()->nextButton()->isEnabled());
        QCOMPARE(f.label(), QStringLiteral("Page 1 sur 1"));
    }

    // A file that does not open leaves a view with no pages, and the bar stays hidden since there
    // is nothing to turn.
    void unreadableFileShowsNoPageBar()
    {
        ReaderViewFixture f(QByteArray("not a pdf"));
        QVERIFY(!f.view->pageBar()->isVisible());
        QCOMPARE(f.controller()->pageCount(), 0);
    }

    void clickTogglesThePageBar()
    {
        ReaderViewFixture f(TestPdfs::rawPdf(numberedPages(3)));
        QVERIFY(f.view->pageBar()->isVisible());
        QWidget *viewport = f.view->pdfView()->viewport();
        QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(viewport->width() / 2, 10));
        // The bar may change after the click has been handled, so the result is awaited instead of
        // read at once.
        QTRY_VERIFY(!f.view->isChromeVisible());
        QVERIFY(!f.view->pageBar()->isVisible());
        QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(viewport->width() / 2, 10));
        QTRY_VERIFY(f.view->pageBar()->isVisible());
    }

    void deletionMessages_data()
    {
        QTest::addColumn<std::optional<QString>>("contents");
        QTest::addColumn<QString>("message");
        // The contents decide which message appears: this exact text marks a drawing stamp, which
        // stands for the page's grouped drawings and so gets a warning of its own.
        QTest::newRow("drawing stamp")
            << std::optional<QString>(QStringLiteral("lirabel.markup"))
            << QStringLiteral("Les dessins regroupés sur cette page seront effacés "
                              "définitivement. Les notes, surlignages et signatures "
                              "seront conservés.");
        QTest::newRow("highlight") << std::optional<QString>(QStringLiteral("Une phrase."))
                                   << QStringLiteral(
                                          "Seule cette annotation sera effacée définitivement.\n\nUne "
                                          "phrase.");
        // Without contents the two line breaks stay at the end of the message.
        QTest::newRow("no contents") << std::optional<QString>()
                                     << QStringLiteral(
                                            "Seule cette annotation sera effacée définitivement.\n\n");
        // 250 characters are cut to 200, with no sign added to show the cut.
        QTest::newRow("long text cut at 200")
            << std::optional<QString>(QString(250, QLatin1Char('x')))
            << QStringLiteral("Seule cette annotation sera effacée définitivement.\n\n")
                + QString(200, QLatin1Char('x'));
    }

    void deletionMessages()
    {
        QFETCH(std::optional<QString>, contents);
        QFETCH(QString, message);
        QCOMPARE(PDFReaderView::deletionMessage(contents), message);
    }

    // Goes through the dialog twice with the same annotation, first cancelling and then erasing,
    // and compares the file on disk after both.
    void deleteAlertCancelKeepsAndEraseWrites()
    {
        ReaderViewFixture f(TestPdfs::rawPdf(numberedPages(3)));
        f.highlightFirstLine(0);
        QCOMPARE(f.userAnnotationsInFile(), 1);
        PDFReaderAnnotations *annotations = f.controller()->annotations();
        // A copy, so it stays usable for the second round whatever happens to the document in
        // between.
        const PdfAnnotation highlight = f.view->pdfView()->document()->annotations(0).first();

        // Setting the pending annotation is what brings up the dialog; the view reacts to it, so
        // the test waits for the dialog to appear.
        annotations->setAnnotationToDelete(highlight);
        QTRY_VERIFY(f.view->deleteAlert());
        QCOMPARE(f.view->deleteAlert()->text(), QStringLiteral("Effacer cette annotation\u00a0?"));
        QCOMPARE(
            f.view->deleteAlert()->informativeText(), PDFReaderView::deletionMessage(highlight.contents));
        // The dialog shows contents taken from the PDF, which must not be read as rich text.
        QCOMPARE(f.view->deleteAlert()->textFormat(), Qt::PlainText);
        button(f.view->deleteAlert(), QStringLiteral("Annuler"))->click();
        QTRY_VERIFY(!f.view->deleteAlert());
        // Cancelling has to clear the pending annotation as well as close the dialog.
        QVERIFY(!annotations->annotationToDelete());
        QCOMPARE(f.userAnnotationsInFile(), 1);

        annotations->setAnnotationToDelete(highlight);
        QTRY_VERIFY(f.view->deleteAlert());
        button(f.view->deleteAlert(), QStringLiteral("Effacer"))->click();
        QTRY_VERIFY(!f.view->deleteAlert());
        // Awaited because the file is written after the click has returned.
        QTRY_COMPARE(f.userAnnotationsInFile(), 0);
        QCOMPARE(annotations->count(), 0);
    }

    void clearAllAfterConfirmation()
    {
        ReaderViewFixture f(TestPdfs::rawPdf(numberedPages(3)));
        AnnotationActionsMenu *menu = f.view->annotationMenu();
        // Clearing is offered only while there is something to clear; the action turns on with the
        // first highlights and off again once they are gone.
        QVERIFY(!menu->clearAction()->isEnabled());
        f.highlightFirstLine(0);
        f.highlightFirstLine(1);
        QTRY_VERIFY(menu->clearAction()->isEnabled());
        menu->clearAction()->trigger();
        // The confirmation is open but trigger() has already returned, so the test can inspect it
        // and press its buttons.
        QVERIFY(menu->confirmation());
        QCOMPARE(menu->confirmation()->informativeText(),
            QStringLiteral("Les surlignages, notes et dessins de «\u00a0Un <b>livre</b>\u00a0» seront effacés "
                           "définitivement. Les signatures seront conservées."));
        QCOMPARE(menu->confirmation()->textFormat(), Qt::PlainText);
        // Checked on the label too, found by its Qt object name, because this is the one that
        // shows the book's title with its tags.
        QCOMPARE(menu->confirmation()->findChild<QLabel *>("qt_msgbox_informativelabel")->textFormat(),
            Qt::PlainText);
        button(menu->confirmation(), QStringLiteral("Annuler"))->click();
        QTRY_VERIFY(!menu->confirmation());
        QCOMPARE(f.userAnnotationsInFile(), 2);
        // The first confirmation was closed by cancelling, so a new one has to be requested before
        // erasing.
        menu->clearAction()->trigger();
        button(menu->confirmation(), QStringLiteral("Effacer"))->click();
        QTRY_COMPARE(f.userAnnotationsInFile(), 0);
        QTRY_VERIFY(!menu->clearAction()->isEnabled());
    }

    void highlightIsSavedInTheBackgroundAndSeenAfterReopening()
    {
        ReaderViewFixture f(TestPdfs::rawPdf(numberedPages(3)), QStringLiteral("1"));
        PdfDocument *document = f.view->pdfView()->document();
        const PageText text = document->pageText(1);
        f.view->pdfView()->setSelection(
            PdfSelection::between(*document, { 1, 0 }, { 1, int(text.text.indexOf('.')) + 1 }));
        // The spy must exist before the highlight is made, or a fast save could finish unnoticed.
        QSignalSpy finished(f.controller(), &PDFController::saveFinished);
        f.controller()->highlightSelection(BookAnnotation::Tint::green);
        // The write runs on a worker: the GUI thread is back before it ends.
        QVERIFY(f.controller()->isSaving() || finished.count() == 1);
        QTRY_COMPARE(finished.count(), 1);
        // The signal's first argument tells whether the save succeeded.
        QCOMPARE(finished.first().first().toBool(), true);
        QVERIFY(!f.controller()->isSaving());

        // From here on the highlight can only come from the file, as the document that was edited
        // is gone.
        f.open();
        QCOMPARE(f.controller()->currentPage(), 1);
        const QList<PdfAnnotation> annotations = f.view->pdfView()->document()->annotations(1);
        QCOMPARE(annotations.size(), qsizetype(1));
        QCOMPARE(annotations.first().subtype, QStringLiteral("Highlight"));
        QVERIFY(annotations.first().name.startsWith(QStringLiteral("lirabel.highlight.")));
        QCOMPARE(f.controller()->annotations()->count(), 1);
    }

    // Hiding is a matter of the view. The flags it sets in the open document must not reach the
    // file, where the annotations would then be hidden for other readers as well.
    void hiddenAnnotationsAreSavedWithTheirOwnFlags()
    {
        ReaderViewFixture f(TestPdfs::rawPdf(numberedPages(2)));
        f.highlightFirstLine(0);
        f.view->annotationMenu()->toggleAction()->trigger(); // hide
        // This highlight is made and saved while annotations are hidden, so the save has to write
        // both pages as displayed.
        f.highlightFirstLine(1);
        QVERIFY(!f.view->pdfView()->document()->annotations(0).first().shouldDisplay);
        const auto reopened = PdfDocument::open(f.file.path());
        QVERIFY(reopened->annotations(0).first().shouldDisplay);
        QVERIFY(reopened->annotations(1).first().shouldDisplay);
    }

    // Drawing over a page whose annotations are hidden would be misleading, so the button first
    // shows them again. The test then draws with the mouse and follows the stroke to the store and
    // through a reopening.
    void drawButtonShowsAnnotationsThenDraws()
    {
        ReaderViewFixture f(TestPdfs::rawPdf(numberedPages(2)));
        f.highlightFirstLine(0);
        f.view->annotationMenu()->toggleAction()->trigger(); // hidden
        QVERIFY(f.view->pageBar()->drawButton());
        QCOMPARE(f.view->pageBar()->drawButton()->accessibleName(), QStringLiteral("Annoter cette page"));
        f.view->pageBar()->drawButton()->click();
        // The first entry comes from the menu and the second from the draw button: it reports the
        // change the same way the menu does.
        QCOMPARE(f.visibilityWrites, (QList<bool> { false, true }));
        QVERIFY(f.view->pdfView()->document()->annotations(0).first().shouldDisplay);
        PDFMarkupPresentation *presentation = f.view->markupPresentation();
        QVERIFY(presentation->isPresented());
        QVERIFY(presentation->palette()->isVisible());

        // A stroke drawn with the mouse is stored at once, in page points.
        const QPoint from = f.view->pdfView()->mapFromPage(0, QRectF(100, 400, 0, 0)).topLeft().toPoint();
        QTest::mousePress(presentation, Qt::LeftButton, {}, from);
        QTest::mouseMove(presentation, from + QPoint(40, 10));
        QTest::mouseMove(presentation, from + QPoint(80, 0));
        QTest::mouseRelease(presentation, Qt::LeftButton, {}, from + QPoint(80, 0));
        // Read from the store while drawing is still active, so leaving the drawing mode cannot be
        // what saved it.
        const auto stored = f.markup->drawing(f.file.bookID, 0);
        QVERIFY(stored);
        QCOMPARE(stored->strokes.size(), qsizetype(1));
        // The two-point allowance covers rounding the position to whole pixels on the way to the
        // mouse event.
        QVERIFY(qAbs(stored->strokes.first().points.first().x() - 100) < 2);
        QVERIFY(qAbs(stored->strokes.first().points.first().y() - 400) < 2);

        // Done: clicks go to the page again; the drawing stays after reopening.
        presentation->setPresented(false);
        f.open();
        QCOMPARE(f.view->markupPresentation()->drawing(0).strokes.size(), qsizetype(1));
    }

    // A stroke left on the page without being stored would vanish at the next opening. The test
    // therefore expects a failed save to take it off again and to leave a notice.
    void aStrokeThatCannotBeSavedIsTakenOffThePageAndTold()
    {
        // Created before the failure, so the notice has somewhere to go.
        StoreNotices notices;
        ReaderViewFixture f(TestPdfs::rawPdf(numberedPages(1)));
        f.view->pageBar()->drawButton()->click();
        PDFMarkupPresentation *presentation = f.view->markupPresentation();
        const PageDrawing::Stroke stroke { Qt::black, 2.0, { QPointF(10, 10), QPointF(60, 40) } };
        // A plain file where the drawings' folder was: nothing can be written.
        const QString folder = f.markup->root();
        // The folder has to go first, since a file cannot be created under the name of an existing
        // folder.
        QVERIFY(QDir(folder).removeRecursively());
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();

        presentation->addStroke(0, stroke);
        // The page is back to what is stored, here nothing.
        QVERIFY(presentation->drawing(0).isEmpty());
        const QString told = notices.take().join('\n');
        QVERIFY2(told.contains(QStringLiteral("Dessin de page")) && told.contains(QStringLiteral("pas pu")),
            qPrintable(told));

        // Once it can be written again, the next stroke is kept, and stays on reopening.
        QVERIFY(QFile::remove(folder));
        QVERIFY(QDir().mkpath(folder));
        presentation->addStroke(0, stroke);
        // One stroke, not two: the one that failed has not been kept somewhere and added later.
        QCOMPARE(presentation->drawing(0).strokes.size(), qsizetype(1));
        f.open();
        QCOMPARE(f.view->markupPresentation()->drawing(0).strokes.size(), qsizetype(1));
    }

    // Follows a signature from a drawn stroke to the store and back onto a page, where it has to
    // be scaled down without changing its shape.
    void signatureIsKeptAndPlaced()
    {
        ReaderViewFixture f(TestPdfs::rawPdf(numberedPages(1)));
        SignatureStore signatures(f.dir.filePath(QStringLiteral("Signature")));
        PDFReaderView::Callbacks callbacks;
        // The fixture's own view was given no signature store, so the test makes a second view
        // over the same book with one. It is declared after the store and so destroyed before it.
        PDFReaderView view(f.file, f.locations.get(), nullptr, true, callbacks, f.markup.get(), &signatures);
        view.resize(640, 860);
        view.show();
        PDFMarkupPresentation *presentation = view.markupPresentation();
        // The stroke is 290 points wide and 90 high, wider than the 180 allowed on placing, so the
        // scaling is really exercised.
        presentation->addStroke(0, { Qt::black, 2.0, { QPointF(10, 10), QPointF(300, 100) } });
        presentation->saveAsSignature();
        QVERIFY(signatures.hasSignature());
        // The page is cleared, so the stroke found after placing can only come from the signature.
        // Clearing also removes the page's stored drawing.
        presentation->clearPage();
        QVERIFY(!f.markup->drawing(f.file.bookID, 0));
        presentation->placeSignature();
        const PageDrawing placed = presentation->drawing(0);
        QCOMPARE(placed.strokes.size(), qsizetype(1));
        const QSizeF page = view.pdfView()->document()->pageSize(0);
        for (const QPointF &point : placed.strokes.first().points)
            QVERIFY(QRectF(QPointF(0, 0), page).contains(point));
        // At most 180 points wide, keeping its shape.
        const QPointF a = placed.strokes.first().points[0];
        const QPointF b = placed.strokes.first().points[1];
        QVERIFY(qAbs((b.x() - a.x()) - 180) < 0.01);
        // The height shrinks by the same factor as the width: 90 × 180 / 290 is about 55.9 points.
        QVERIFY(qAbs((b.y() - a.y()) - 180 * 90 / 290.0) < 0.01);
    }

    // The action's text names what a click will do, while the menu's accessible description names
    // the present state, so the two change in opposite senses.
    void menuHidesAndShowsAnnotations()
    {
        ReaderViewFixture f(TestPdfs::rawPdf(numberedPages(2)));
        f.highlightFirstLine(0);
        AnnotationActionsMenu *menu = f.view->annotationMenu();
        QCOMPARE(menu->toggleAction()->text(), QStringLiteral("Masquer les annotations"));
        menu->toggleAction()->trigger();
        // One click gives one report; a second one would mean that the change was announced twice.
        QCOMPARE(f.visibilityWrites, QList<bool> { false });
        QCOMPARE(menu->toggleAction()->text(), QStringLiteral("Afficher les annotations"));
        QCOMPARE(menu->accessibleDescription(), QStringLiteral("Masquées"));
        QVERIFY(!f.view->pdfView()->document()->annotations(0).first().shouldDisplay);
        menu->toggleAction()->trigger();
        QVERIFY(f.view->pdfView()->document()->annotations(0).first().shouldDisplay);
        QCOMPARE(menu->accessibleDescription(), QStringLiteral("Visibles"));
    }
};

LIRABEL_TEST(PDFReaderViewTests);
#include "tst_PDFReaderView.moc"
