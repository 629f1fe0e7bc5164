#include "LirabelPlatform/pdf/PdfDocument.h"
#include "LirabelUI/reader/widgets/pdfview/PdfView.h"
#include "tests/pdf/TestPdfs.h"
#include "tests/support/TestRegistry.h"

#include <QSemaphore>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <mutex>

using TestPdfs::RawPage;

// What the view's pages are drawn in, and in which order: the page shown,
// then the pages a reader turns to next, each drawn once, and nothing for a
// page no longer wanted, so a turn never waits for a drawing that need not be.
class PdfRenderSchedulerTests : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_path;

    // The drawing steps of each page's renders, the first step of a render
    // of page 1 held once armed, until released.
    struct WatchedRenders {
        std::mutex mutex;
        QHash<int, int> steps;
        std::atomic<bool> armed = false;
        std::atomic<bool> held = false;
        QSemaphore holding;
        QSemaphore release;

        void install(PdfDocument &document)
        {
            document.setRenderStepForTesting([this](int page, const std::function<bool()> &) {
                {
                    const std::lock_guard lock(mutex);
                    ++steps[page];
                }
                if (page != 1 || !armed || held.exchange(true))
                    return;
                holding.release();
                release.tryAcquire(1, 20000);
            });
        }
        int stepsOf(int page)
        {
            const std::lock_guard lock(mutex);
            return steps.value(page);
        }
    };

    // A view of the book on page 0, its renders watched from the first; with
    // hold, the first drawing of page 1 (ahead of page 0) is held.
    std::unique_ptr<PdfView> watchedView(WatchedRenders &renders, bool hold)
    {
        std::shared_ptr<PdfDocument> document = PdfDocument::open(m_path);
        if (!document)
            return nullptr;
        renders.install(*document);
        renders.armed = hold;
        auto view = std::make_unique<PdfView>();
        view->resize(400, 500);
        view->setDocument(document);
        view->show();
        return QTest::qWaitForWindowExposed(view.get()) ? std::move(view) : nullptr;
    }

private slots:
    void initTestCase()
    {
        m_path = m_dir.filePath(QStringLiteral("pages.pdf"));
        QList<RawPage> pages;
        for (int page = 0; page < 8; ++page) {
            // Enough lines that poppler stops to ask between drawing steps.
            QStringList lines;
            for (int line = 0; line < 30; ++line)
                lines << QStringLiteral("Page %1, line %2 of a page full of text.").arg(page).arg(line);
            pages.append(RawPage { lines, {} });
        }
        TestPdfs::writeFile(m_path, TestPdfs::rawPdf(pages));
    }

    void pagesAroundTheOneShownAreDrawnAhead_data()
    {
        QTest::addColumn<int>("shown");
        QTest::addColumn<QList<int>>("ahead");
        QTest::newRow("first page") << 0 << QList<int> { 1, 2 };
        QTest::newRow("middle") << 3 << QList<int> { 4, 2, 5 };
        QTest::newRow("last page") << 7 << QList<int> { 6 };
    }

    void pagesAroundTheOneShownAreDrawnAhead()
    {
        QFETCH(int, shown);
        QFETCH(QList<int>, ahead);
        WatchedRenders renders;
        auto view = watchedView(renders, false);
        QVERIFY(view);
        view->goToPage(shown);
        QTRY_VERIFY_WITH_TIMEOUT(view->isRenderingComplete(), 20000);
        for (int page : ahead)
            QTRY_VERIFY_WITH_TIMEOUT(view->isPageReady(page), 20000);
        QVERIFY(view->isPageReady(shown));
    }

    // Turned to while it is drawn ahead, a page is not drawn a second time
    // (the turn would wait for that second drawing), and the page after it
    // is drawn ahead next: as many drawing steps for each.
    void aPageTurnedToWhileDrawnAheadIsDrawnOnce()
    {
        WatchedRenders renders;
        auto view = watchedView(renders, true);
        QVERIFY(view);
        QVERIFY(QTest::qWaitFor([&] { return renders.holding.tryAcquire(); }, 20000));
        view->goToPage(1);
        QCoreApplication::processEvents();
        renders.release.release();
        QTRY_VERIFY_WITH_TIMEOUT(view->isPageReady(1) && view->isPageReady(2), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(view->isPageReady(0), 20000);
        QVERIFY(renders.stepsOf(2) > 0);
        QCOMPARE(renders.stepsOf(1), renders.stepsOf(2));
    }

    // A page drawn ahead and no longer wanted (the reader jumped far away)
    // stops at its next drawing step: the page jumped to waits for nothing.
    void aDrawingNoLongerWantedStops()
    {
        WatchedRenders renders;
        auto view = watchedView(renders, true);
        QVERIFY(view);
        QVERIFY(QTest::qWaitFor([&] { return renders.holding.tryAcquire(); }, 20000));
        view->goToPage(6);
        renders.release.release();
        QTRY_VERIFY_WITH_TIMEOUT(view->isPageReady(6) && view->isPageReady(7), 20000);
        // Fewer steps than the whole drawing of a page like it.
        QVERIFY2(renders.stepsOf(1) < renders.stepsOf(7),
            qPrintable(QStringLiteral("%1 steps, %2 for a whole page")
                           .arg(renders.stepsOf(1))
                           .arg(renders.stepsOf(7))));
    }
};
LIRABEL_TEST(PdfRenderSchedulerTests);

#include "tst_PdfRenderScheduler.moc"
