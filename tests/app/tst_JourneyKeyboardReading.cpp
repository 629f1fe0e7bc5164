#include "Lirabel/LirabelApplication.h"
#include "Lirabel/MainWindow.h"
#include "LirabelPlatform/pdf/PdfDocument.h"
#include "LirabelUI/reader/widgets/pdfview/PdfView.h"
#include "LirabelUI/core/AppSettings.h"
#include "LirabelUI/reader/widgets/PDFController.h"
#include "LirabelUI/reader/widgets/PDFPageBar.h"
#include "LirabelUI/reader/widgets/PDFReaderView.h"
#include "LirabelUI/reader/widgets/ReaderToolbar.h"
#include "LirabelUI/reader/widgets/ReaderView.h"

#include "tests/app/AppTestSupport.h"
#include "tests/app/ReaderJourney.h"
#include "tests/pdf/TestPdfs.h"
#include "tests/support/TestRegistry.h"

#include <QAccessible>
#include <QAccessibleTextInterface>
#include <QAccessibleValueInterface>
#include <QMenu>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QtTest>

#include <memory>

// Reading a PDF with the keyboard alone: the book opened from the grid, a
// page number typed, the page zoomed and fitted again, a sentence selected
// with Shift and the arrows and highlighted into the file, and the page's
// text as a screen reader reads it.
class JourneyKeyboardReadingTests : public QObject, public AppTestSupport::AppFixture
{
    Q_OBJECT

    void start() { QVERIFY(startApp()); }

private slots:
    void init() { enterHome(); }
    void cleanup() { QVERIFY(leaveHome()); }

    void readsZoomsSelectsAndHighlightsWithoutAMouse()
    {
        QAccessible::setActive(true);
        start();
        QStringList pages;
        for (int i = 1; i <= 6; ++i)
            pages << QStringLiteral("Page %1 du livre.\nLa lande était grise ce matin-là.").arg(i);
        const QString path = env->path(QStringLiteral("Livre au clavier.pdf"));
        TestPdfs::writeTextPdf(path, pages, QStringLiteral("Livre au clavier"));
        window->openFiles({ path });
        ReaderView *reader = AppTestSupport::openOnlyBook(*window, AppTestSupport::Opening::keyboard);
        QVERIFY(reader);
        PDFReaderView *pdfReader = reader->pdfReader();
        PdfView *view = pdfReader->pdfView();
        PDFController *pdf = pdfReader->controller();
        QTRY_VERIFY(view->hasFocus());

        // Ctrl+G, "3", Enter: page 3, and the keys are the page's again.
        QTest::keyClick(view, Qt::Key_G, Qt::ControlModifier);
        QSpinBox *field = pdfReader->pageBar()->pageField();
        QVERIFY(field->hasFocus());
        QTest::keyClicks(field, QStringLiteral("3"));
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(pdf->currentPage(), 2);
        QCOMPARE(field->text(), QStringLiteral("Page 3 sur 6"));
        QVERIFY(view->hasFocus());
        QAccessibleInterface *slider = QAccessible::queryAccessibleInterface(pdfReader->pageBar()->slider());
        QCOMPARE(slider->valueInterface()->currentValue().toInt(), 3);

        // Zoom in, out and back to the fit; the page read stays.
        const double fitted = view->layout().scale();
        QTest::keyClick(view, Qt::Key_Plus, Qt::ControlModifier);
        QTest::keyClick(view, Qt::Key_Plus, Qt::ControlModifier);
        QVERIFY(qAbs(view->layout().scale() - fitted * 1.25) < 0.001);
        QTest::keyClick(view, Qt::Key_Minus, Qt::ControlModifier);
        QVERIFY(qAbs(view->layout().scale() - fitted * 1.1) < 0.001);
        QTest::keyClick(view, Qt::Key_0, Qt::ControlModifier);
        QVERIFY(qAbs(view->layout().scale() - fitted) < 0.001);
        QCOMPARE(pdf->currentPage(), 2);

        // The page's text, as a screen reader reads it.
        QAccessibleInterface *page = QAccessible::queryAccessibleInterface(view);
        QVERIFY(page && page->textInterface());
        QCOMPARE(page->role(), QAccessible::Document);
        QCOMPARE(page->text(QAccessible::Name), QStringLiteral("Page 3 sur 6, Livre au clavier"));
        QTRY_COMPARE(page->textInterface()->text(0, page->textInterface()->characterCount()),
            QStringLiteral("Page 3 du livre.\nLa lande était grise ce matin-là."));

        // F7 shows the caret, Down takes it to the sentence, Shift+End and the
        // arrows select the sentence: "Surligner" then writes it into the file.
        QTest::keyClick(view, Qt::Key_F7);
        QTest::keyClick(view, Qt::Key_Down);
        QTest::keyClick(view, Qt::Key_Home);
        QCOMPARE(page->textInterface()->cursorPosition(), 17);
        QTest::keyClick(view, Qt::Key_End, Qt::ShiftModifier);
        QTest::keyClick(view, Qt::Key_Left, Qt::ShiftModifier);
        QTest::keyClick(view, Qt::Key_Right, Qt::ShiftModifier);
        const QString sentence = QStringLiteral("La lande était grise ce matin-là.");
        QTRY_COMPARE(pdf->selection(), std::optional<QString>(sentence));
        QCOMPARE(page->textInterface()->selectionCount(), 1);
        QVERIFY(reader->toolbar()->action(ReaderToolbar::Item::highlight)->isVisible());
        QAction *yellow = nullptr;
        for (QAction *entry : reader->toolbar()->highlightMenu()->actions()) {
            if (entry->text() == QStringLiteral("Jaune"))
                yellow = entry;
        }
        QVERIFY(yellow);
        yellow->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!pdf->isSaving() && !view->document()->hasUnsavedChanges(), 30000);
        QVERIFY(pdf->saveError().isEmpty());
        auto reopened = PdfDocument::open(view->document()->filePath());
        QVERIFY(reopened);
        QCOMPARE(reopened->annotations(2).size(), 1);
        const PageText text = view->document()->pageText(2);
        const int at = int(text.text.indexOf(sentence));
        QVERIFY(reopened->annotations(2).first().bounds.intersects(
            text.lineRects(at, at + int(sentence.size())).first()));

        // A screen reader finds the highlight: the sentence is a run of its own colour.
        QAccessibleTextInterface *read = page->textInterface();
        int from = -1;
        int to = -1;
        QTRY_VERIFY(read->attributes(at + 3, &from, &to).startsWith(QStringLiteral("background-color:rgb(")));
        QCOMPARE(read->text(from, to), sentence);
        QCOMPARE(read->attributes(2, &from, &to), QString());
        QCOMPARE(read->text(from, to), QStringLiteral("Page 3 du livre.\n"));
    }
};
LIRABEL_TEST(JourneyKeyboardReadingTests);

#include "tst_JourneyKeyboardReading.moc"
