#include "LirabelPlatform/pdf/PdfDocument.h"
#include "LirabelPlatform/pdf/PdfTileRenderer.h"
#include "LirabelUI/reader/widgets/pdfview/PdfView.h"
#include "tests/pdf/ShownPdfView.h"
#include "tests/pdf/TestPdfs.h"
#include "tests/support/TestRegistry.h"

#include <QAccessible>
#include <QPainter>
#include <QPdfWriter>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cmath>

using TestPdfs::RawPage;

class PdfViewTests : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_path;

    std::unique_ptr<PdfView> makeView(PdfView::DisplayMode mode)
    {
        return shownPdfView(m_path, mode, QSize(400, 500));
    }

    // The viewport point of a character of a page's text.
    QPoint pointOf(const PdfView &view, int page, int offset)
    {
        const QRectF box = view.document()->pageText(page).boxes.at(offset);
        return view.mapFromPage(page, box).center().toPoint();
    }

private slots:
    void initTestCase()
    {
        m_path = m_dir.filePath(QStringLiteral("view.pdf"));
        QList<RawPage> pages;
        for (int i = 0; i < 5; ++i)
            pages.append(RawPage{{QStringLiteral("Page %1 first line.").arg(i), QStringLiteral("Second line of page %1.").arg(i),
                                  QStringLiteral("Third line.")},
                                 {}});
        TestPdfs::writeFile(m_path, TestPdfs::rawPdf(pages));
    }

    void rendersTilesOnTheWorker()
    {
        auto view = makeView(PdfView::DisplayMode::SinglePage);
        QVERIFY(view);
        // A paint that finds every visible tile rendered says so; the repaint asked
        // here catches the case where that paint happened before the spy.
        QSignalSpy complete(view.get(), &PdfView::renderingComplete);
        view->viewport()->update();
        QTRY_VERIFY_WITH_TIMEOUT(!complete.isEmpty(), 20000);
        QVERIFY(view->isRenderingComplete());
        const QImage shot = view->viewport()->grab().toImage();
        // Page area is white, background is not, and the first line has ink.
        const QRectF page = view->mapFromPage(0, QRectF(QPointF(0, 0), view->document()->pageSize(0)));
        QCOMPARE(shot.pixelColor(page.center().toPoint()).rgb(), QColor(Qt::white).rgb());
        QVERIFY(shot.pixelColor(QPoint(2, 2)) != QColor(Qt::white));
        const QRect line = view->mapFromPage(0, view->document()->pageText(0).lineRects(0, 5).first()).toRect();
        bool ink = false;
        for (int y = line.top(); y <= line.bottom() && !ink; ++y)
            for (int x = line.left(); x <= line.right() && !ink; ++x)
                ink = qGray(shot.pixel(x, y)) < 128;
        QVERIFY(ink);
    }

    void pageTextIsBuiltBesideTheTiles()
    {
        // Without a screen reader, which reads on into the pages after the
        // one shown, no page's text is read before it is drawn.
        const bool active = QAccessible::isActive();
        QAccessible::setActive(false);
        const auto restore = qScopeGuard([active] { QAccessible::setActive(active); });
        auto view = makeView(PdfView::DisplayMode::SinglePage);
        QVERIFY(view);
        // Selecting and marking read this text on the GUI thread: it must be
        // ready without anyone asking for it there.
        QTRY_VERIFY(view->isRenderingComplete());
        QTRY_VERIFY(view->document()->hasPageText(0));
        QVERIFY(!view->document()->hasPageText(4));
        QVERIFY(view->document()->pageText(0).text.startsWith(QStringLiteral("Page 0 first line.")));
    }

    void pressBeforeTheTextIsReadySelectsNothing()
    {
        auto view = std::make_unique<PdfView>();
        view->resize(400, 500);
        view->setDocument(std::shared_ptr<PdfDocument>(PdfDocument::open(m_path)));
        view->goToPage(3);
        // Page 3 was never drawn: a drag on it must not read its text here.
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, QPoint(100, 60));
        QTest::mouseMove(view->viewport(), QPoint(300, 200));
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, QPoint(300, 200));
        QVERIFY(!view->currentSelection());
        QVERIFY(!view->document()->hasPageText(3));
    }

    void pagesAndModes()
    {
        auto view = makeView(PdfView::DisplayMode::SinglePage);
        QVERIFY(view);
        QSignalSpy pages(view.get(), &PdfView::pageChanged);
        QCOMPARE(view->currentPage(), 0);
        view->goToPage(3);
        QCOMPARE(view->currentPage(), 3);
        QCOMPARE(pages.count(), 1);
        view->goToPage(3);
        view->goToPage(9);
        view->goToPage(-1);
        QCOMPARE(pages.count(), 1);
        QTest::keyClick(view.get(), Qt::Key_PageDown);
        QCOMPARE(view->currentPage(), 4);
        view->setDisplayMode(PdfView::DisplayMode::SinglePageContinuous);
        QCOMPARE(view->currentPage(), 4);
        view->goToPage(1);
        QCOMPARE(view->currentPage(), 1);
        QVERIFY(view->pageAt(QPoint(200, 30)) == 1);
        view->setDisplayMode(PdfView::DisplayMode::SinglePage);
        QCOMPARE(view->currentPage(), 1);
        // Scrolling a continuous view moves the current page with it.
        view->setDisplayMode(PdfView::DisplayMode::SinglePageContinuous);
        view->goToPage(0);
        view->verticalScrollBar()->setValue(int(view->layout().pageRect(2).top()));
        QCOMPARE(view->currentPage(), 2);
        // Space reads on by a screenful there, Shift+Space goes back.
        const int before = view->verticalScrollBar()->value();
        QTest::keyClick(view.get(), Qt::Key_Space);
        QVERIFY(view->verticalScrollBar()->value() > before);
        QTest::keyClick(view.get(), Qt::Key_Space, Qt::ShiftModifier);
        QCOMPARE(view->verticalScrollBar()->value(), before);
    }

    void dragSelectsByLineAcrossPages()
    {
        auto view = makeView(PdfView::DisplayMode::SinglePageContinuous);
        QVERIFY(view);
        view->resize(400, 1400);
        QTRY_COMPARE(view->size(), QSize(400, 1400)); // laid out again for the new size
        QSignalSpy changes(view.get(), &PdfView::selectionChanged);
        QSignalSpy clicks(view.get(), &PdfView::clicked);
        const PageText first = view->document()->pageText(0);
        const int from = first.text.indexOf(QStringLiteral("first"));
        const int to = view->document()->pageText(1).text.indexOf(QStringLiteral("first")) + 1;
        const QPoint start = pointOf(*view, 0, from) - QPoint(2, 0);
        // On the left edge of a character the drag stops before it.
        const QPoint end(int(view->mapFromPage(1, view->document()->pageText(1).boxes.at(to)).left()),
            pointOf(*view, 1, to).y());
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, start);
        QTest::mouseMove(view->viewport(), (start + end) / 2);
        QTest::mouseMove(view->viewport(), end);
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, end);
        QVERIFY(changes.count() >= 1);
        QCOMPARE(clicks.count(), 0);
        const auto selection = view->currentSelection();
        QVERIFY(selection);
        // Three lines on page 0, one on page 1.
        QCOMPARE(selection->lines.size(), 4);
        QCOMPARE(selection->lines[0].text, QStringLiteral("first line."));
        QCOMPARE(selection->lines[2].text, QStringLiteral("Third line."));
        QCOMPARE(selection->lines[3].pageIndex, 1);
        QVERIFY(selection->lines[3].text == QStringLiteral("Page 1 f"));

        // A click without a drag clears it and is reported as a click once
        // no second click can follow.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(200, 60));
        QVERIFY(!view->currentSelection());
        QTRY_COMPARE(clicks.count(), 1);
    }

    void doubleClickSelectsAWordTripleClickALine()
    {
        auto view = makeView(PdfView::DisplayMode::SinglePage);
        QVERIFY(view);
        QSignalSpy clicks(view.get(), &PdfView::clicked);
        const PageText text = view->document()->pageText(0);
        const int line = int(text.text.indexOf(QStringLiteral("first line.")));
        const QPoint onWord = pointOf(*view, 0, line + 2);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, onWord);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, onWord);
        QVERIFY(view->currentSelection());
        QCOMPARE(view->currentSelection()->text(), QStringLiteral("first"));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, onWord);
        QVERIFY(view->currentSelection());
        QCOMPARE(view->currentSelection()->text(), QStringLiteral("Page 0 first line."));
        // The clicks that made the selection are not taps: none is reported
        // once the delay a tap waits for a second click has passed twice over.
        QVERIFY(!clicks.wait(2 * QApplication::doubleClickInterval()));
        QCOMPARE(clicks.count(), 0);
    }

    // A double-click takes the word Ctrl+Shift+→ selects from its start: a
    // hyphen or an apostrophe between letters belongs to the word, as do a
    // number's digits; the punctuation after it does not.
    void doubleClickAndCtrlArrowTakeTheSameWord_data()
    {
        QTest::addColumn<QString>("word");
        QTest::newRow("hyphenated") << QStringLiteral("peut-être");
        QTest::newRow("apostrophe") << QStringLiteral("l'homme");
        QTest::newRow("typographic apostrophe") << QStringLiteral("aujourd’hui");
        QTest::newRow("hyphenated before a comma") << QStringLiteral("dit-il");
        QTest::newRow("number before a comma") << QStringLiteral("1984");
        QTest::newRow("word before a point") << QStringLiteral("vrai");
    }

    void doubleClickAndCtrlArrowTakeTheSameWord()
    {
        QFETCH(QString, word);
        const QString path = m_dir.filePath(QStringLiteral("words.pdf"));
        if (!QFile::exists(path))
            TestPdfs::writeTextPdf(path, { QStringLiteral("C'est peut-être l'homme, aujourd’hui en 1984, dit-il, vrai.") });
        auto view = shownPdfView(path, PdfView::DisplayMode::SinglePage, QSize(900, 400));
        QVERIFY(view);
        QTRY_VERIFY_WITH_TIMEOUT(!view->shownPageText().isEmpty(), 20000);
        const PageText text = view->shownPageText();
        const int start = int(text.text.indexOf(word));
        QVERIFY2(start >= 0, qPrintable(text.text));

        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, pointOf(*view, 0, start + 1));
        QVERIFY(view->currentSelection());
        QCOMPARE(view->currentSelection()->text(), word);

        view->setCaretPosition(start);
        QVERIFY(!view->currentSelection());
        QTest::keyClick(view.get(), Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(view->currentSelection());
        QCOMPARE(view->currentSelection()->text(), word);
        // And back: Ctrl+← from the word's end goes to its start.
        QTest::keyClick(view.get(), Qt::Key_Left, Qt::ControlModifier);
        QCOMPARE(view->caret().offset, start);
    }

    // The pages around the one shown are drawn ahead, each at the scale it
    // will be shown at (a landscape page fits the view otherwise than a
    // portrait one) and again after the view changed size.
    void pagesDrawnAheadShowAsIfDrawnOnDemand_data()
    {
        QTest::addColumn<QSize>("resizedTo");
        QTest::addColumn<int>("shown");
        QTest::newRow("next page, other shape") << QSize() << 1;
        QTest::newRow("next page after a resize") << QSize(600, 450) << 1;
        QTest::newRow("previous page after a resize") << QSize(300, 700) << -1;
    }

    void pagesDrawnAheadShowAsIfDrawnOnDemand()
    {
        QFETCH(QSize, resizedTo);
        QFETCH(int, shown);
        const QString path = m_dir.filePath(QStringLiteral("shapes.pdf"));
        {
            QPdfWriter writer(path);
            writer.setResolution(72);
            writer.setPageSize(QPageSize(QPageSize::Letter));
            QPainter painter(&writer);
            for (int page = 0; page < 3; ++page) {
                if (page > 0) {
                    writer.setPageOrientation(page == 1 ? QPageLayout::Landscape : QPageLayout::Portrait);
                    writer.newPage();
                }
                painter.setFont(QFont(QStringLiteral("DejaVu Serif"), 30));
                painter.drawText(QPointF(60, 120), QStringLiteral("Page %1").arg(page));
                painter.drawRect(QRectF(40, 40, 200, 300));
            }
        }
        auto view = std::make_unique<PdfView>();
        view->resize(400, 500);
        view->setDocument(std::shared_ptr<PdfDocument>(PdfDocument::open(path)));
        view->goToPage(1 - shown);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        QTRY_VERIFY_WITH_TIMEOUT(view->isPageReady(1), 20000);
        if (resizedTo.isValid()) {
            view->resize(resizedTo);
            QTRY_COMPARE(view->viewport()->size(), resizedTo);
            QVERIFY(!view->isPageReady(1));
            QTRY_VERIFY_WITH_TIMEOUT(view->isPageReady(1), 20000);
        }
        view->goToPage(1);
        view->viewport()->repaint();
        QVERIFY(view->isRenderingComplete());
        const QImage ahead = view->viewport()->grab().toImage();

        // The same page shown by a view that never drew it ahead.
        PdfView fresh;
        fresh.resize(view->size());
        fresh.setDocument(std::shared_ptr<PdfDocument>(PdfDocument::open(path)));
        fresh.goToPage(1);
        fresh.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fresh));
        QTRY_VERIFY_WITH_TIMEOUT(fresh.isRenderingComplete() && fresh.isPageReady(1), 20000);
        fresh.viewport()->repaint();
        QCOMPARE(ahead, fresh.viewport()->grab().toImage());
    }

    // A drag from the start of a line to its end selects the whole line, its
    // last character included, wherever on or past that character it ends.
    void dragOverAWholeLineKeepsItsLastCharacter_data()
    {
        QTest::addColumn<double>("endPastLastBox"); // fraction of the last box's width from its left edge
        QTest::newRow("right half of the last character") << 0.8;
        QTest::newRow("right edge of the last character") << 0.99;
        QTest::newRow("just past the line") << 1.5;
        QTest::newRow("far past the line") << 10.0;
    }

    void dragOverAWholeLineKeepsItsLastCharacter()
    {
        QFETCH(double, endPastLastBox);
        auto view = makeView(PdfView::DisplayMode::SinglePage);
        QVERIFY(view);
        // Large enough that a full stop is several pixels wide.
        view->resize(1300, 500);
        view->setFitWidth(true);
        QTRY_VERIFY(view->document()->hasPageText(0));
        const PageText text = view->document()->pageText(0);
        const QString line = QStringLiteral("Second line of page 0.");
        const int from = int(text.text.indexOf(line));
        const QRectF first = view->mapFromPage(0, text.boxes.at(from));
        const QRectF last = view->mapFromPage(0, text.boxes.at(from + line.size() - 1));
        const QPoint start(int(first.left()) - 1, int(first.center().y()));
        const QPoint end(int(last.left() + last.width() * endPastLastBox), int(last.center().y()));
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, start);
        QTest::mouseMove(view->viewport(), (start + end) / 2);
        QTest::mouseMove(view->viewport(), end);
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, end);
        QVERIFY(view->currentSelection());
        QCOMPARE(view->currentSelection()->text(), line);
    }

    void pagesLeftBehindAndZoomsLeftAreGivenBack()
    {
        auto view = makeView(PdfView::DisplayMode::SinglePage);
        QVERIFY(view);
        // Until a paint finds every visible tile drawn.
        QSignalSpy complete(view.get(), &PdfView::renderingComplete);
        auto settle = [&] {
            complete.clear();
            view->viewport()->update();
            return QTest::qWaitFor([&] { return !complete.isEmpty(); }, 20000);
        };
        QVERIFY(settle());
        // The page shown and the two drawn ahead after it, whatever the load.
        const auto drawnAhead = [&] { return view->isPageReady(0) && view->isPageReady(1) && view->isPageReady(2); };
        QTRY_VERIFY_WITH_TIMEOUT(drawnAhead(), 20000);
        const qint64 fitted = view->tileCache().bytes();
        for (int i = 0; i < 3; ++i) {
            view->zoomIn();
            QVERIFY(settle());
        }
        view->resetZoom();
        QVERIFY(settle());
        QTRY_VERIFY_WITH_TIMEOUT(drawnAhead(), 20000);
        QCOMPARE(view->tileCache().bytes(), fitted);
        view->goToPage(4);
        QVERIFY(settle());
        const QList<int> kept = view->tileCache().pages();
        QVERIFY2(kept.contains(4) && !kept.contains(0) && !kept.contains(1),
            qPrintable(QString::number(kept.size())));
    }

    // Read through at the largest zoom, a page weighs tens of megabytes: the
    // pages left behind and those drawn ahead take no more than 64 MiB beside
    // the page on screen, however many pages were read.
    void atTheLargestZoomTheTilesKeepToTheirBudget()
    {
        constexpr qint64 budget = 64 * 1024 * 1024;
        const QString path = m_dir.filePath(QStringLiteral("ten.pdf"));
        QList<RawPage> pages;
        for (int i = 0; i < 10; ++i)
            pages.append(RawPage { { QStringLiteral("Page %1.").arg(i), QStringLiteral("A line of text.") }, {} });
        TestPdfs::writeFile(path, TestPdfs::rawPdf(pages));
        auto view = shownPdfView(path, PdfView::DisplayMode::SinglePage, QSize(1000, 1000));
        QVERIFY(view);
        view->setZoom(PdfZoom { PdfZoom::Fit::Automatic, PdfZoom::maximumFactor });
        QCOMPARE(view->zoom().factor, 4.0);
        const double ratio = view->devicePixelRatioF();
        const QRectF shown = view->mapFromPage(0, QRectF(QPointF(0, 0), view->document()->pageSize(0)));
        const qint64 pageBytes = qint64(shown.width() * ratio) * qint64(shown.height() * ratio) * 4;
        // Two pages read weigh more than the budget: keeping every page near
        // the one read would go past it.
        QVERIFY(2 * pageBytes > budget);
        // Just turned to, a page has only the tiles the screen shows of it.
        const qint64 tile = qint64(PdfTileRenderer::tileSize) * PdfTileRenderer::tileSize * 4;
        const qint64 screenful = qint64(std::ceil(view->viewport()->width() * ratio / PdfTileRenderer::tileSize) + 1)
            * qint64(std::ceil(view->viewport()->height() * ratio / PdfTileRenderer::tileSize) + 1) * tile;

        QSignalSpy complete(view.get(), &PdfView::renderingComplete);
        QScrollBar *bar = view->verticalScrollBar();
        for (;;) {
            complete.clear();
            view->viewport()->update();
            QVERIFY(QTest::qWaitFor([&] { return !complete.isEmpty(); }, 20000));
            if (bar->value() == bar->minimum()) {
                const qint64 beside = view->tileCache().bytes() - screenful;
                QVERIFY2(beside <= budget,
                    qPrintable(QStringLiteral("%1 MiB beside page %2").arg(beside / (1024 * 1024)).arg(view->currentPage() + 1)));
            }
            if (view->currentPage() == 9 && bar->value() == bar->maximum())
                break;
            QTest::keyClick(view.get(), Qt::Key_Space);
        }
    }

    void noDocumentIsHarmless()
    {
        PdfView view;
        view.resize(200, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(view.currentPage(), -1);
        view.goToPage(0);
        QCOMPARE(view.pageAt(QPoint(10, 10), true), -1);
        QTest::mouseClick(view.viewport(), Qt::LeftButton);
    }
};
LIRABEL_TEST(PdfViewTests);

#include "tst_PdfView.moc"
