#include "LirabelPlatform/pdf/PdfCaretMotion.h"
#include "LirabelPlatform/pdf/PdfDocument.h"
#include "LirabelUI/reader/widgets/pdfview/PdfView.h"
#include "LirabelUI/reader/widgets/pdfview/PdfViewReading.h"
#include "LirabelUI/reader/widgets/pdfview/PdfZoomActions.h"
#include "tests/pdf/ShownPdfView.h"
#include "tests/pdf/TestPdfs.h"
#include "tests/support/AccessibleEvents.h"
#include "tests/support/TestRegistry.h"

#include <QAccessible>
#include <QAccessibleTextInterface>
#include <QAction>
#include <QClipboard>
#include <QPointer>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtGui/private/qguiapplication_p.h>
#include <QtTest>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

using TestPdfs::RawPage;

namespace {

// Three lines a page, each a sentence, so caret moves and selections have known ends.
QList<RawPage> sentencePages(int count)
{
    QList<RawPage> pages;
    for (int i = 0; i < count; ++i)
        pages.append(
            RawPage { { QStringLiteral("Page %1 opens here.").arg(i),
                          QStringLiteral("The lamps were lit at dusk."), QStringLiteral("Night fell.") },
                {} });
    return pages;
}

} // namespace

// The PdfView as a keyboard and a screen reader use it: zoom that keeps the
// spot read, a caret whose selection is the mouse's selection, and the text
// of the page shown through the accessibility interface.
class PdfKeyboardAndZoomTests : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_path;

    std::unique_ptr<PdfView> makeView(PdfView::DisplayMode mode)
    {
        return shownPdfView(m_path, mode, QSize(500, 600));
    }

    static bool textReady(const PdfView &view) { return !view.shownPageText().isEmpty(); }

    // Where a spot of the page (points) is on the viewport.
    static QPointF onViewport(const PdfView &view, QPointF pagePoint)
    {
        return view.mapFromPage(view.currentPage(), QRectF(pagePoint, QSizeF(0, 0))).topLeft();
    }

private slots:
    void initTestCase()
    {
        // As when a screen reader listens: the platform takes the events.
        QPlatformAccessibility *platform = QGuiApplicationPrivate::platformIntegration()->accessibility();
        QVERIFY(platform);
        platform->setActive(true);
        QVERIFY(QAccessible::isActive());
        m_path = m_dir.filePath(QStringLiteral("sentences.pdf"));
        TestPdfs::writeFile(m_path, TestPdfs::rawPdf(sentencePages(4)));
    }

    void cleanupTestCase() { QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(false); }

    // Each zoom command changes the scale and keeps the page spot in the
    // middle of the view where it was; marks are drawn where their text is.
    void zoomKeepsTheSpotRead_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QKeySequence>("keys");
        QTest::addColumn<double>("factor");
        const int paginated = int(PdfView::DisplayMode::SinglePage);
        const int continuous = int(PdfView::DisplayMode::SinglePageContinuous);
        QTest::newRow("Ctrl++, one page") << paginated << QKeySequence(Qt::CTRL | Qt::Key_Plus) << 1.1;
        QTest::newRow("Ctrl+=, one page") << paginated << QKeySequence(Qt::CTRL | Qt::Key_Equal) << 1.1;
        QTest::newRow("Ctrl+- , one page") << paginated << QKeySequence(Qt::CTRL | Qt::Key_Minus) << 0.9;
        QTest::newRow("Ctrl++ twice, continuous") << continuous
                                                  << QKeySequence(QKeyCombination(Qt::CTRL | Qt::Key_Plus),
                                                         QKeyCombination(Qt::CTRL | Qt::Key_Plus))
                                                  << 1.25;
        QTest::newRow("Ctrl+-, continuous") << continuous << QKeySequence(Qt::CTRL | Qt::Key_Minus) << 0.9;
    }

    void zoomKeepsTheSpotRead()
    {
        QFETCH(int, mode);
        QFETCH(QKeySequence, keys);
        QFETCH(double, factor);
        auto view = makeView(PdfView::DisplayMode(mode));
        QVERIFY(view);
        view->goToPage(1);
        QTRY_VERIFY(textReady(*view));
        const double before = view->layout().scale();
        const QPoint middle = view->viewport()->rect().center();
        const QPointF spot = view->mapToPage(view->currentPage(), middle);
        const PageText text = view->shownPageText();
        const int dusk = int(text.text.indexOf(QStringLiteral("dusk")));
        view->setTransientMark(1, text.lineRects(dusk, dusk + 4), QColor(255, 200, 0, 90));

        QTest::keySequence(view.get(), keys);

        QVERIFY(qAbs(view->layout().scale() - before * factor) < 0.001);
        QCOMPARE(view->currentPage(), 1);
        const QPointF moved = onViewport(*view, spot);
        QVERIFY2((moved - QPointF(middle)).manhattanLength() <= 2.0,
            qPrintable(QStringLiteral("spot now at %1,%2").arg(moved.x()).arg(moved.y())));
        // The mark follows its word: its rectangle scaled with the page.
        const QRectF mark = view->mapFromPage(1, view->transientMarkRects().first());
        const QRectF word = view->mapFromPage(1, text.lineRects(dusk, dusk + 4).first());
        QCOMPARE(mark, word);
        QVERIFY(qAbs(mark.width() - text.lineRects(dusk, dusk + 4).first().width() * view->layout().scale())
            < 0.01);

        // Ctrl+0 comes back to the automatic fit.
        QTest::keyClick(view.get(), Qt::Key_0, Qt::ControlModifier);
        QCOMPARE(view->zoom(), PdfZoom());
        QVERIFY(qAbs(view->layout().scale() - before) < 0.001);
    }

    void ctrlWheelZoomsAroundThePointer()
    {
        auto view = makeView(PdfView::DisplayMode::SinglePage);
        QVERIFY(view);
        const double before = view->layout().scale();
        // Far enough from the page's corner that the zoomed page can be scrolled under it.
        const QPoint pointer(250, 300);
        const QPointF spot = view->mapToPage(0, pointer);
        auto notch = [&](int delta) {
            QWheelEvent wheel(pointer, view->viewport()->mapToGlobal(pointer), QPoint(), QPoint(0, delta),
                Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(view->viewport(), &wheel);
        };
        notch(120);
        notch(120);
        QVERIFY(qAbs(view->layout().scale() - before * 1.25) < 0.001);
        QCOMPARE(view->currentPage(), 0); // zoomed, not turned
        QVERIFY((onViewport(*view, spot) - QPointF(pointer)).manhattanLength() <= 2.0);
        notch(-120);
        notch(-120);
        QVERIFY(qAbs(view->layout().scale() - before) < 0.001);
    }

    // Fitted to the width, a page taller than the view scrolls to its end
    // before the keys turn to the next page, and going back lands on the end.
    void fitWidthScrollsThePageBeforeTurningIt()
    {
        auto view = makeView(PdfView::DisplayMode::SinglePage);
        QVERIFY(view);
        view->setFitWidth(true);
        // Once the vertical scroll bar is in, the page fills the width beside it.
        QTRY_VERIFY(view->verticalScrollBar()->isVisible());
        QCOMPARE(view->layout().pageRect(0).width(), view->viewport()->width() - 2 * PdfPageLayout::margin);
        QCOMPARE(view->horizontalScrollBar()->maximum(), 0);
        QScrollBar *bar = view->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        int presses = 0;
        while (view->currentPage() == 0 && presses++ < 50)
            QTest::keyClick(view.get(), Qt::Key_PageDown);
        QVERIFY(presses > 1);
        QCOMPARE(view->currentPage(), 1);
        QCOMPARE(bar->value(), 0);
        QTest::keyClick(view.get(), Qt::Key_PageUp);
        QCOMPARE(view->currentPage(), 0);
        QCOMPARE(bar->value(), bar->maximum());
        // Unchecking the fit goes back to the whole page.
        view->setFitWidth(false);
        QCOMPARE(bar->maximum(), 0);
    }

    // The zoom actions carry their keys in their tooltips and follow the view.
    void zoomActionsShowTheirKeys()
    {
        PdfView view;
        const PdfZoomActions &actions = *view.zoomActions();
        QVERIFY(actions.zoomIn()->toolTip().startsWith(QStringLiteral("Zoom avant (")));
        QVERIFY(actions.zoomIn()->toolTip().contains(QStringLiteral("+")));
        QVERIFY(actions.zoomOut()->toolTip().startsWith(QStringLiteral("Zoom arrière (")));
        QVERIFY(actions.automaticFit()->toolTip().contains(QStringLiteral("0)")));
        QVERIFY(!actions.automaticFit()->isEnabled());
        actions.zoomIn()->trigger();
        QCOMPARE(view.zoom().factor, 1.1);
        QVERIFY(actions.automaticFit()->isEnabled());
        actions.fitWidth()->trigger();
        QCOMPARE(view.zoom(), (PdfZoom { PdfZoom::Fit::Width, 1.0 }));
        actions.automaticFit()->trigger();
        QVERIFY(!actions.fitWidth()->isChecked());
        for (int i = 0; i < 20; ++i)
            actions.zoomIn()->trigger();
        QCOMPARE(view.zoom().factor, PdfZoom::maximumFactor);
        QVERIFY(!actions.zoomIn()->isEnabled());
    }

    // Without a caret the arrows turn pages; Shift+arrows and Shift+End
    // select from a caret at the page's start, F7 moves it without selecting,
    // and every selection is the one the mouse makes (selectionChanged).
    void caretSelectsFromTheKeyboard()
    {
        auto view = makeView(PdfView::DisplayMode::SinglePage);
        QVERIFY(view);
        QTest::keyClick(view.get(), Qt::Key_Right);
        QCOMPARE(view->currentPage(), 1);
        QTest::keyClick(view.get(), Qt::Key_Left);
        QCOMPARE(view->currentPage(), 0);
        QTRY_VERIFY(textReady(*view));
        QSignalSpy selections(view.get(), &PdfView::selectionChanged);

        QTest::keyClick(view.get(), Qt::Key_Right, Qt::ShiftModifier);
        QVERIFY(view->isCaretShown());
        QCOMPARE(view->currentPage(), 0);
        QCOMPARE(view->currentSelection()->text(), QStringLiteral("P"));
        QTest::keyClick(view.get(), Qt::Key_End, Qt::ShiftModifier);
        QCOMPARE(view->currentSelection()->text(), QStringLiteral("Page 0 opens here."));
        QTest::keyClick(view.get(), Qt::Key_Down, Qt::ShiftModifier);
        QTest::keyClick(view.get(), Qt::Key_End, Qt::ShiftModifier);
        QCOMPARE(view->currentSelection()->text(),
            QStringLiteral("Page 0 opens here.\nThe lamps were lit at dusk."));
        QTest::keyClick(view.get(), Qt::Key_Left, Qt::ShiftModifier | Qt::ControlModifier);
        QCOMPARE(
            view->currentSelection()->text(), QStringLiteral("Page 0 opens here.\nThe lamps were lit at"));
        QVERIFY(selections.count() >= 4);

        // A move without Shift drops the selection; the caret stays, and the arrows now move it.
        QTest::keyClick(view.get(), Qt::Key_Home);
        QVERIFY(!view->currentSelection());
        QCOMPARE(view->currentPage(), 0);
        const int line = int(view->shownPageText().text.indexOf(QStringLiteral("The lamps")));
        QCOMPARE(view->caret().offset, line);
        QTest::keyClick(view.get(), Qt::Key_Right, Qt::ControlModifier);
        QTest::keyClick(view.get(), Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(view->currentSelection()->text(), QStringLiteral("lamps"));

        // Ctrl+A takes the whole page.
        QTest::keyClick(view.get(), Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(view->currentSelection()->text(),
            QStringLiteral("Page 0 opens here.\nThe lamps were lit at dusk.\nNight fell."));

        // F7 hides the caret: the arrows turn pages again, and the caret goes with the page.
        QTest::keyClick(view.get(), Qt::Key_F7);
        QVERIFY(!view->isCaretShown());
        QTest::keyClick(view.get(), Qt::Key_Right);
        QCOMPARE(view->currentPage(), 1);
        QCOMPARE(view->caret(), (PdfTextPosition { 1, 0 }));
    }

    // A selection started with the mouse goes on with Shift+arrows.
    void keyboardExtendsAMouseSelection()
    {
        auto view = makeView(PdfView::DisplayMode::SinglePage);
        QVERIFY(view);
        QTRY_VERIFY(textReady(*view));
        const PageText text = view->shownPageText();
        const int lamps = int(text.text.indexOf(QStringLiteral("lamps")));
        auto centre
            = [&](int offset) { return view->mapFromPage(0, text.boxes.at(offset)).center().toPoint(); };
        const QPoint start = view->mapFromPage(0, text.boxes.at(lamps)).topLeft().toPoint() + QPoint(0, 3);
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, start);
        QTest::mouseMove(view->viewport(), centre(lamps + 2));
        QTest::mouseMove(view->viewport(), centre(lamps + 3) - QPoint(1, 0));
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, centre(lamps + 3) - QPoint(1, 0));
        QCOMPARE(view->currentSelection()->text(), QStringLiteral("lam"));
        QTest::keyClick(view.get(), Qt::Key_Right, Qt::ShiftModifier);
        QTest::keyClick(view.get(), Qt::Key_Right, Qt::ShiftModifier);
        QCOMPARE(view->currentSelection()->text(), QStringLiteral("lamps"));
    }

    // Ctrl+C copies the selection; without one it leaves the clipboard as it was.
    void copyTakesTheSelection()
    {
        auto view = makeView(PdfView::DisplayMode::SinglePage);
        QVERIFY(view);
        QTRY_VERIFY(textReady(*view));
        QClipboard *clipboard = QGuiApplication::clipboard();
        clipboard->setText(QStringLiteral("avant"));
        QTest::keyClick(view.get(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(clipboard->text(), QStringLiteral("avant"));
        QTest::keyClick(view.get(), Qt::Key_End, Qt::ShiftModifier);
        QTest::keyClick(view.get(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(clipboard->text(), QStringLiteral("Page 0 opens here."));
    }

    // A view reached from the keyboard is framed so the reader sees where
    // the keys go; a click on it, or the focus leaving, takes the frame away.
    void aFocusFromTheKeyboardIsFramed()
    {
        auto view = makeView(PdfView::DisplayMode::SinglePage);
        QVERIFY(view);
        QTRY_VERIFY(view->hasFocus());
        const QColor frame = view->palette().color(QPalette::Highlight);
        const auto framed = [&] {
            const QImage shown = view->viewport()->grab().toImage();
            const int middle = shown.height() / 2;
            return shown.pixelColor(0, middle) == frame || shown.pixelColor(1, middle) == frame;
        };
        QVERIFY(!framed());
        view->clearFocus();
        view->setFocus(Qt::TabFocusReason);
        QVERIFY(view->hasFocus());
        QVERIFY(framed());
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(!framed());
        view->clearFocus();
        view->setFocus(Qt::BacktabFocusReason);
        QVERIFY(framed());
        view->clearFocus();
        QVERIFY(!framed());
    }

    // A screen reader reads the page shown, follows the caret and the
    // selection, finds each character on screen and can select text itself.
    void accessibleTextIsThePageShown()
    {
        auto view = makeView(PdfView::DisplayMode::SinglePage);
        QVERIFY(view);
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(view.get());
        QVERIFY(accessible);
        QCOMPARE(accessible->role(), QAccessible::Document);
        QAccessibleTextInterface *text = accessible->textInterface();
        QVERIFY(text);
        // The short first line ends its paragraph; the two sentences after it
        // share one. The pages after it follow.
        QTRY_VERIFY(
            text->text(0, text->characterCount())
                .startsWith(QStringLiteral("Page 0 opens here.\nThe lamps were lit at dusk. Night fell.")));
        QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Page 1 sur 4"));

        view->goToPage(2);
        QTRY_VERIFY(text->text(0, text->characterCount()).startsWith(QStringLiteral("Page 2 opens here.")));
        const PageText page = view->shownPageText();
        const int dusk = int(page.text.indexOf(QStringLiteral("dusk")));
        const QRect box = text->characterRect(dusk);
        QVERIFY(!box.isEmpty());
        QCOMPARE(text->offsetAtPoint(box.center()), dusk);

        view->setCaretPosition(dusk);
        QCOMPARE(text->cursorPosition(), dusk);
        QCOMPARE(text->selectionCount(), 0);
        text->setSelection(0, dusk, dusk + 5);
        QCOMPARE(view->currentSelection()->text(), QStringLiteral("dusk."));
        int from = -1;
        int to = -1;
        text->selection(0, &from, &to);
        QCOMPARE(from, dusk);
        QCOMPARE(to, dusk + 5);
        text->removeSelection(0);
        QVERIFY(!view->currentSelection());
        text->setCursorPosition(3);
        QCOMPARE(view->caret(), (PdfTextPosition { 2, 3 }));
    }

    // A screen reader asks for parts of the page by their offsets and by
    // their units; each answer is that part, and a line is read to its end.
    void accessibleTextGivesThePartAskedFor_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("expected");
        QTest::newRow("the first word") << 0 << 4 << QStringLiteral("Page");
        QTest::newRow("within the first line") << 5 << 12 << QStringLiteral("3 opens");
        QTest::newRow("across the paragraph's end") << 13 << 23 << QStringLiteral("here.\nThe ");
        QTest::newRow("to the end") << 47 << -1 << QStringLiteral("Night fell.");
        QTest::newRow("past the end") << 50 << 99 << QStringLiteral("ht fell.");
        QTest::newRow("backwards") << 9 << 4 << QString();
    }

    void accessibleTextGivesThePartAskedFor()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QString, expected);
        auto view = makeView(PdfView::DisplayMode::SinglePage);
        QVERIFY(view);
        // The last page: no page after it to read on into.
        view->goToPage(3);
        QAccessibleTextInterface *text = QAccessible::queryAccessibleInterface(view.get())->textInterface();
        // The first page's text has the same length: wait for the last's.
        QTRY_COMPARE(text->text(0, 6), QStringLiteral("Page 3"));
        QCOMPARE(text->characterCount(), 58);
        QCOMPARE(text->text(from, to), expected);
    }

    void accessibleUnitsAreWholeLinesAndSentences_data()
    {
        QTest::addColumn<int>("boundary");
        QTest::addColumn<int>("offset");
        QTest::addColumn<QString>("at");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::newRow("line") << int(QAccessible::LineBoundary) << 30
                              << QStringLiteral("The lamps were lit at dusk. ")
                              << QStringLiteral("Page 3 opens here.\n") << QStringLiteral("Night fell.");
        QTest::newRow("last line, caret at the end")
            << int(QAccessible::LineBoundary) << 58 << QStringLiteral("Night fell.")
            << QStringLiteral("The lamps were lit at dusk. ") << QString();
        QTest::newRow("sentence") << int(QAccessible::SentenceBoundary) << 30
                                  << QStringLiteral("The lamps were lit at dusk. ")
                                  << QStringLiteral("Page 3 opens here.\n") << QStringLiteral("Night fell.");
        QTest::newRow("paragraph") << int(QAccessible::ParagraphBoundary) << 50
                                   << QStringLiteral("The lamps were lit at dusk. Night fell.")
                                   << QStringLiteral("Page 3 opens here.\n") << QString();
        QTest::newRow("word") << int(QAccessible::WordBoundary) << 25 << QStringLiteral("lamps")
                              << QStringLiteral(" ") << QStringLiteral(" ");
    }

    void accessibleUnitsAreWholeLinesAndSentences()
    {
        QFETCH(int, boundary);
        QFETCH(int, offset);
        QFETCH(QString, at);
        QFETCH(QString, before);
        QFETCH(QString, after);
        auto view = makeView(PdfView::DisplayMode::SinglePage);
        QVERIFY(view);
        view->goToPage(3);
        QAccessibleTextInterface *text = QAccessible::queryAccessibleInterface(view.get())->textInterface();
        // The first page's text has the same length: wait for the last's.
        QTRY_COMPARE(text->text(0, 6), QStringLiteral("Page 3"));
        QCOMPARE(text->characterCount(), 58);
        const auto type = QAccessible::TextBoundaryType(boundary);
        int start = -1;
        int end = -1;
        QCOMPARE(text->textAtOffset(offset, type, &start, &end), at);
        QCOMPARE(text->text(start, end), at);
        QCOMPARE(text->textBeforeOffset(offset, type, &start, &end), before);
        QCOMPARE(text->textAfterOffset(offset, type, &start, &end), after);
        // The run of attributes at any offset holds it: no line is cut short.
        for (int k = 0; k < text->characterCount(); ++k) {
            text->attributes(k, &start, &end);
            QVERIFY2(start <= k && k < end,
                qPrintable(QStringLiteral("run [%1, %2) at %3").arg(start).arg(end).arg(k)));
        }
    }

    // Turning the page renames the page and replaces its text at once, the
    // old text out and the new in, with the caret at the new page's start:
    // a screen reader then reads the new page.
    void aTurnedPageIsToldOnce()
    {
        auto view = makeView(PdfView::DisplayMode::SinglePage);
        QVERIFY(view);
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(view.get());
        QTRY_COMPARE(accessible->textInterface()->text(0, 18), QStringLiteral("Page 0 opens here."));
        PdfViewReading *reading = PdfViewReading::of(view.get());
        QSignalSpy renamed(reading, &PdfViewReading::renamed);
        QSignalSpy replaced(reading, &PdfViewReading::textReplaced);
        QSignalSpy announced(reading, &PdfViewReading::announced);
        const AccessibleEvents events(view.get());

        QTest::keyClick(view.get(), Qt::Key_PageDown);

        QCOMPARE(view->currentPage(), 1);
        QTRY_COMPARE(replaced.size(), 1);
        QCOMPARE(renamed.size(), 1);
        QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Page 2 sur 4"));
        // What the screen reader is sent: the new name, and the old text out
        // and the new in as one change, the caret at the start.
        QCOMPARE(events.count(QAccessible::NameChanged), 1);
        QCOMPARE(events.textUpdates().size(), 1);
        QCOMPARE(events.textUpdates().first().removed,
            QStringLiteral("Page 0 opens here.\nThe lamps were lit at dusk. Night fell."));
        QCOMPARE(events.textUpdates().first().inserted,
            QStringLiteral("Page 1 opens here.\nThe lamps were lit at dusk. Night fell."));
        QCOMPARE(events.textUpdates().first().cursor, 0);
        QCOMPARE(replaced.first().at(0).toString(),
            QStringLiteral("Page 0 opens here.\nThe lamps were lit at dusk. Night fell."));
        QCOMPARE(replaced.first().at(1).toString(),
            QStringLiteral("Page 1 opens here.\nThe lamps were lit at dusk. Night fell."));
        QCOMPARE(replaced.first().at(2).toInt(), 0);
        QCOMPARE(accessible->textInterface()->text(0, 18), QStringLiteral("Page 1 opens here."));
        // Said aloud too: the page's number and its first line.
        QTRY_COMPARE(announced.size(), 1);
        QCOMPARE(announced.first().first().toString(), QStringLiteral("Page 2 sur 4. Page 1 opens here."));

        // Going back and forth tells each page once; staying tells nothing.
        QTest::keyClick(view.get(), Qt::Key_Space, Qt::ShiftModifier);
        QCOMPARE(view->currentPage(), 0);
        QTRY_COMPARE(replaced.size(), 2);
        QCOMPARE(replaced.last().at(1).toString().left(18), QStringLiteral("Page 0 opens here."));
        QCOMPARE(events.textUpdates().size(), 2);
        QCOMPARE(events.textUpdates().last().inserted.left(18), QStringLiteral("Page 0 opens here."));
        QTest::keyClick(view.get(), Qt::Key_Home);
        QCOMPARE(replaced.size(), 2);
        QCOMPARE(renamed.size(), 2);
        QTRY_COMPARE(announced.size(), 2);
        QCOMPARE(events.textUpdates().size(), 2);
        QCOMPARE(events.count(QAccessible::NameChanged), 2);
    }

    // A screen reader keeps the parent it first learnt of a notification:
    // Orca, looking for selected text from one object to the next, went
    // round in circles forever between a notification moved to the reader's
    // window and the window it had first seen it in. A view moved to another
    // window says its turned pages there through a notification born there;
    // the notification of its first window goes.
    void aPageTurnedAfterMovingToAnotherWindowIsSaidFromThatWindow()
    {
        QWidget window;
        auto view = makeView(PdfView::DisplayMode::SinglePage);
        QVERIFY(view);
        QTRY_COMPARE(QAccessible::queryAccessibleInterface(view.get())->textInterface()->text(0, 18),
            QStringLiteral("Page 0 opens here."));
        QTest::keyClick(view.get(), Qt::Key_PageDown);
        QPointer<QWidget> first;
        QTRY_VERIFY((first = notificationSaying(view.get(), QStringLiteral("Page 2 sur 4. Page 1 opens here."))));

        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(view.get());
        window.resize(500, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::keyClick(view.get(), Qt::Key_PageDown);
        QWidget *second = nullptr;
        QTRY_VERIFY((second = notificationSaying(&window, QStringLiteral("Page 3 sur 4. Page 2 opens here."))));
        QCOMPARE(second->parentWidget(), &window);
        QVERIFY(!first);
        // Told as the application's own: a screen reader says the notice
        // alone, not a dialog around it and every text in it first.
        QCOMPARE(QAccessible::queryAccessibleInterface(second)->parent()->role(), QAccessible::Application);
    }

    // Each announcement is a notification of its own: a screen reader asks
    // a notification's name when it gets to it, and Orca, behind, was given
    // the next turn's words for the first one, which was never said.
    void eachTurnSaidStaysForALateScreenReader()
    {
        auto view = makeView(PdfView::DisplayMode::SinglePage);
        QVERIFY(view);
        QTRY_COMPARE(QAccessible::queryAccessibleInterface(view.get())->textInterface()->text(0, 18),
            QStringLiteral("Page 0 opens here."));
        QSignalSpy announced(PdfViewReading::of(view.get()), &PdfViewReading::announced);
        QTest::keyClick(view.get(), Qt::Key_PageDown);
        QTRY_COMPARE(announced.size(), 1);
        QTest::keyClick(view.get(), Qt::Key_PageDown);
        QTRY_COMPARE(announced.size(), 2);
        QVERIFY(notificationSaying(view.get(), QStringLiteral("Page 2 sur 4. Page 1 opens here.")));
        QVERIFY(notificationSaying(view.get(), QStringLiteral("Page 3 sur 4. Page 2 opens here.")));
    }

    // A page gone to whose text is not read yet (far from the pages read
    // on) has no text until it comes: a screen reader following the keys
    // to it read the page before's text under the new page's name.
    void aPageWithoutItsTextYetReadsNothingOfThePageBefore()
    {
        // Nothing read on, as for a page far from the one told.
        QPlatformAccessibility *platform = QGuiApplicationPrivate::platformIntegration()->accessibility();
        platform->setActive(false);
        const auto listening = qScopeGuard([platform] { platform->setActive(true); });
        auto view = makeView(PdfView::DisplayMode::SinglePage);
        QVERIFY(view);
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(view.get());
        QAccessibleTextInterface *text = accessible->textInterface();
        QTRY_COMPARE(text->text(0, 18), QStringLiteral("Page 0 opens here."));

        view->goToPage(3);
        QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Page 4 sur 4"));
        QVERIFY2(!text->text(0, text->characterCount()).contains(QStringLiteral("Page 0")),
            qPrintable(text->text(0, text->characterCount())));
        QTRY_COMPARE(text->text(0, 18), QStringLiteral("Page 3 opens here."));
    }

private:
    // The widget under root that a screen reader is given as a notification saying text.
    static QWidget *notificationSaying(QWidget *root, const QString &text)
    {
        const auto widgets = root->findChildren<QWidget *>();
        for (QWidget *widget : widgets) {
            QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
            if (accessible && accessible->role() == QAccessible::Notification
                && accessible->text(QAccessible::Name) == text)
                return widget;
        }
        return nullptr;
    }
};
LIRABEL_TEST(PdfKeyboardAndZoomTests);

// Where the caret goes on a page of two lines.
class PdfCaretMotionTests : public QObject
{
    Q_OBJECT

    // "ab cd\nefg": two lines, boxes 10 points wide, the second line 20 points lower.
    static PageText twoLines()
    {
        PageText text;
        text.text = QStringLiteral("ab cd\nefg");
        const QList<double> lefts { 0, 10, -1, 30, 40, -1, 0, 10, 20 };
        for (int i = 0; i < text.text.size(); ++i) {
            const int line = i < 6 ? 0 : 1;
            text.lineIds.append(line);
            text.boxes.append(lefts[i] < 0 ? QRectF() : QRectF(lefts[i], line * 20, 10, 12));
        }
        return text;
    }

private slots:
    void moves_data()
    {
        using Move = PdfCaretMotion::Move;
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("move");
        QTest::addColumn<int>("to");
        QTest::newRow("left at the start stays") << 0 << int(Move::Left) << 0;
        QTest::newRow("right at the end stays") << 9 << int(Move::Right) << 9;
        QTest::newRow("line end stops before the line feed") << 1 << int(Move::LineEnd) << 5;
        QTest::newRow("line start of the second line") << 8 << int(Move::LineStart) << 6;
        QTest::newRow("down keeps the column") << 1 << int(Move::Down) << 7;
        QTest::newRow("up keeps the column") << 8 << int(Move::Up) << 2;
        QTest::newRow("up on the first line stays") << 1 << int(Move::Up) << 1;
        QTest::newRow("down on the last line stays") << 7 << int(Move::Down) << 7;
        QTest::newRow("word right goes past the word") << 0 << int(Move::WordRight) << 2;
        QTest::newRow("word right skips the gap") << 2 << int(Move::WordRight) << 5;
        QTest::newRow("word left from inside a word") << 4 << int(Move::WordLeft) << 3;
        QTest::newRow("page end") << 0 << int(Move::PageEnd) << 9;
    }

    void moves()
    {
        QFETCH(int, from);
        QFETCH(int, move);
        QFETCH(int, to);
        QCOMPARE(PdfCaretMotion::moved(twoLines(), from, PdfCaretMotion::Move(move)), to);
    }

    // What a word is, for a double-click (PageText::wordAt) and for
    // Ctrl+arrows alike: the word at a character of it, from its start to its end.
    void wordsAreTheSameForSelectionAndCaret_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("at");
        QTest::addColumn<QString>("word");
        QTest::newRow("hyphenated") << QStringLiteral("c'est peut-être vrai") << 8 << QStringLiteral("peut-être");
        QTest::newRow("on the hyphen") << QStringLiteral("c'est peut-être vrai") << 10 << QStringLiteral("peut-être");
        QTest::newRow("apostrophe") << QStringLiteral("de l'homme") << 3 << QStringLiteral("l'homme");
        QTest::newRow("typographic apostrophe") << QStringLiteral("aujourd’hui même") << 2
                                                << QStringLiteral("aujourd’hui");
        QTest::newRow("apostrophe closing a word") << QStringLiteral("les enfants' jeux") << 5
                                                   << QStringLiteral("enfants");
        QTest::newRow("digits") << QStringLiteral("en 1984, il") << 4 << QStringLiteral("1984");
        QTest::newRow("decimal comma") << QStringLiteral("vaut 3,14 environ") << 5 << QStringLiteral("3,14");
        QTest::newRow("comma after a word") << QStringLiteral("dit-il, enfin") << 0 << QStringLiteral("dit-il");
        QTest::newRow("point between words") << QStringLiteral("fin.Début") << 1 << QStringLiteral("fin");
        QTest::newRow("parentheses") << QStringLiteral("un (mot) ici") << 5 << QStringLiteral("mot");
        QTest::newRow("just after a word") << QStringLiteral("vrai. Non") << 4 << QStringLiteral("vrai");
        QTest::newRow("dash between spaces") << QStringLiteral("a - b") << 2 << QString();
        QTest::newRow("hyphen ending a line") << QStringLiteral("peut-\nêtre") << 1 << QStringLiteral("peut");
    }

    void wordsAreTheSameForSelectionAndCaret()
    {
        QFETCH(QString, line);
        QFETCH(int, at);
        QFETCH(QString, word);
        PageText text;
        text.text = line;
        int lineId = 0;
        for (int i = 0; i < line.size(); ++i) {
            text.lineIds.append(lineId);
            text.boxes.append(line.at(i).isSpace() ? QRectF() : QRectF(i * 10, lineId * 20, 10, 12));
            if (line.at(i) == QLatin1Char('\n'))
                ++lineId;
        }
        const auto [from, to] = text.wordAt(at);
        QCOMPARE(line.mid(from, to - from), word);
        if (word.isEmpty())
            return;
        using Move = PdfCaretMotion::Move;
        QCOMPARE(PdfCaretMotion::moved(text, from, Move::WordRight), to);
        QCOMPARE(PdfCaretMotion::moved(text, to, Move::WordLeft), from);
        // From the gap before it, too.
        if (from > 0)
            QCOMPARE(PdfCaretMotion::moved(text, from - 1, Move::WordRight), to);
    }

    void caretSitsAfterTheLastCharacterOfALine()
    {
        const QRectF caret = PdfCaretMotion::caretRect(twoLines(), 5);
        QCOMPARE(caret.left(), 50.0);
        QCOMPARE(caret.top(), 0.0);
        QVERIFY(PdfCaretMotion::caretRect(PageText(), 0).isNull());
    }
};
LIRABEL_TEST(PdfCaretMotionTests);

#include "tst_PdfKeyboardAndZoom.moc"
