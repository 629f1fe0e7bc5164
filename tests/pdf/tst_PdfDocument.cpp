/*
 * Tests PdfDocument on files made by TestPdfs: opening, rendering, text with its geometry,
 * annotations, and saving, also while other threads use the document. A test writes a file into a
 * temporary folder, opens it, acts on it and checks the answers. What a save wrote is then read
 * again from disk, through poppler alone, a second PdfDocument or outside programs, so the open
 * document's own state cannot hide a bad file. The threaded tests hold a render or a save at a
 * known point with the document's testing hooks and semaphores, so their order does not depend on
 * timing.
 */
#include "LirabelPlatform/pdf/PdfDocument.h"
#include "tests/pdf/TestPdfs.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TestRegistry.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <future>
#include <thread>

#include <poppler-annotation.h>
#include <poppler-qt6.h>

using TestPdfs::RawAnnotation;
using TestPdfs::RawPage;

namespace {

// What poppler itself finds in a written file, apart from our layer.
std::vector<std::unique_ptr<Poppler::Annotation>> annotationsInFile(const QString &path, int page)
{
    // A fresh load from disk, so changes still unsaved in a PdfDocument do not show here.
    auto document = Poppler::Document::load(path);
    // A file that will not load or a page past the end gives an empty list, so a caller expecting
    // annotations fails on the count instead of crashing.
    if (!document || page >= document->numPages())
        return {};
    return document->page(page)->annotations();
}

} // namespace

// The tests share one temporary folder, so each gives its file a name of its own; the folder goes
// away with the object.
class PdfDocumentOpenTests : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    // The title is written with spaces around it and expected without them, and its accented
    // letter goes through the UTF-16 form of the info strings. Pages count from 0, so index 2 is
    // past the end of two pages and must give an empty size.
    void readsPagesTitleAndAuthor()
    {
        const QString path = m_dir.filePath(QStringLiteral("info.pdf"));
        TestPdfs::writeFile(path, TestPdfs::rawPdf({RawPage{{"One"}, {}}, RawPage{{"Two"}, {}}},
                                                   QStringLiteral("  Le Père Goriot "), QStringLiteral("Balzac")));
        auto document = PdfDocument::open(path);
        QVERIFY(document);
        QCOMPARE(document->pageCount(), 2);
        QCOMPARE(document->title(), QStringLiteral("Le Père Goriot"));
        QCOMPARE(document->author(), QStringLiteral("Balzac"));
        QCOMPARE(document->pageSize(0), QSizeF(612, 792));
        QVERIFY(document->pageSize(2).isEmpty());
    }

    // One file that needs a password, one that is not a PDF, one with no bytes, and one that stops
    // inside its first object, before any cross-reference table or trailer.
    void unreadableFilesGiveNoDocument_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("locked") << TestPdfs::lockedPdf();
        QTest::newRow("not a pdf") << QByteArray("hello, this is text\n");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("truncated header") << QByteArray("%PDF-1.4\n1 0 obj\n<<");
    }
    void unreadableFilesGiveNoDocument()
    {
        QFETCH(QByteArray, bytes);
        // The row's tag becomes part of the file name, so rows do not overwrite each other's
        // files.
        const QString path = m_dir.filePath(QStringLiteral("bad-%1.pdf").arg(QTest::currentDataTag()));
        TestPdfs::writeFile(path, bytes);
        QVERIFY(!PdfDocument::open(path));
    }

    // Three paths with no file to read: a name that does not exist, a folder, and no path at all.
    void missingFileGivesNoDocument()
    {
        QVERIFY(!PdfDocument::open(m_dir.filePath(QStringLiteral("nowhere.pdf"))));
        QVERIFY(!PdfDocument::open(m_dir.path()));
        QVERIFY(!PdfDocument::open(QString()));
    }

    void rendersAtResolution()
    {
        const QString path = m_dir.filePath(QStringLiteral("render.pdf"));
        TestPdfs::writeTextPdf(path, {QStringLiteral("Bonjour")});
        auto document = PdfDocument::open(path);
        QVERIFY(document);
        const QImage page = document->render(0, 150);
        // Points times resolution over 72: 612 * 150 / 72 = 1275 and 792 * 150 / 72 = 1650.
        QCOMPARE(page.size(), QSize(1275, 1650));
        // A page past the end and a resolution that is not a number must both give a null image.
        QVERIFY(document->render(1, 150).isNull());
        QVERIFY(document->render(0, std::numeric_limits<double>::quiet_NaN()).isNull());
        const QImage thumbnail = document->renderToFit(0, QSize(200, 200));
        QVERIFY(thumbnail.width() <= 200 && thumbnail.height() <= 200);
        // The height is the limiting side of a portrait page: 200 / 792 scales 612 by 792 to about
        // 155 by 200. The lower bound, one pixel short for rounding, catches a thumbnail made
        // needlessly small.
        QVERIFY(thumbnail.height() >= 199);
        // Text is drawn: some pixel of the first line's band is dark.
        const QImage band = page.copy(QRect(140, 130, 400, 40)).convertToFormat(QImage::Format_Grayscale8);
        bool dark = false;
        // The first baseline, 72 points down, is at pixel 150 here, and the text starts at pixel
        // 150 across, so the band from 140, 130 holds the word. The loops stop at the first dark
        // pixel.
        for (int y = 0; y < band.height() && !dark; ++y)
            for (int x = 0; x < band.width() && !dark; ++x)
                dark = qGray(band.pixel(x, y)) < 100;
        QVERIFY(dark);
    }
};
LIRABEL_TEST(PdfDocumentOpenTests);

// Offsets in a PageText index its text, its boxes and its line ids alike, line ends included,
// which is why the three must have the same length.
class PageTextTests : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void joinsWordsAndLinesWithGeometry()
    {
        const QString path = m_dir.filePath(QStringLiteral("text.pdf"));
        TestPdfs::writeFile(path, TestPdfs::rawPdf({RawPage{{"Hello brave world.", "Second line here."}, {}}}));
        auto document = PdfDocument::open(path);
        QVERIFY(document);
        const PageText page = document->pageText(0);
        QCOMPARE(page.text, QStringLiteral("Hello brave world.\nSecond line here."));
        QCOMPARE(document->text(0), page.text);
        QCOMPARE(page.boxes.size(), page.text.size());
        QCOMPARE(page.lineIds.size(), page.text.size());
        QCOMPARE(page.lineIds.first(), 0);
        QCOMPARE(page.lineIds.last(), 1);
        // "H" sits at x 72 on the first baseline (top-left origin).
        const QRectF h = page.boxes.at(0);
        QVERIFY(std::abs(h.left() - 72) < 1);
        // The box must reach above the baseline, and its lower edge must be below a point 14 above
        // it, so it overlaps the band where a 12 point letter stands.
        QVERIFY(h.top() < TestPdfs::rawLineTop(0) && h.bottom() > TestPdfs::rawLineTop(0) - 14);
        // A range over both lines gives one rectangle per line.
        const int second = page.text.indexOf(QStringLiteral("Second"));
        // "Hello brave world." has 18 characters and a line end, so "Second" starts at 19. The
        // range from 6 to 25 covers "brave world." and "Second", one rectangle on each line.
        const QList<QRectF> rects = page.lineRects(6, second + 6);
        QCOMPARE(rects.size(), 2);
        QVERIFY(rects[0].bottom() < rects[1].bottom());
        QCOMPARE(page.offsetAt(page.boxes.at(second).center()), second);
        // x 10 is left of the text, which starts at 72, so no box holds the point; the nearest
        // offset is the line's first character.
        QCOMPARE(page.offsetNearest(QPointF(10, page.boxes.at(second).center().y())), second);
    }

    // A page with no lines still has a content stream, an empty one. With no character to choose,
    // offsetNearest() answers -1, and a page past the end reads as empty too.
    void emptyPageHasNoText()
    {
        const QString path = m_dir.filePath(QStringLiteral("blank.pdf"));
        TestPdfs::writeFile(path, TestPdfs::rawPdf({RawPage{}}));
        auto document = PdfDocument::open(path);
        QVERIFY(document);
        QVERIFY(document->pageText(0).isEmpty());
        QCOMPARE(document->pageText(0).offsetNearest(QPointF(1, 1)), -1);
        QVERIFY(document->pageText(5).isEmpty());
    }
};
LIRABEL_TEST(PageTextTests);

class PdfAnnotationTests : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

    // Puts the bytes in the shared folder and gives back the path; a name used twice would
    // overwrite the earlier file.
    QString copyOf(const QByteArray &bytes, const QString &name)
    {
        const QString path = m_dir.filePath(name);
        TestPdfs::writeFile(path, bytes);
        return path;
    }

private slots:
    void namesSubtypes()
    {
        RawPage page{{"Text"}, {}};
        // The fields follow the order of RawAnnotation: subtype, rect, contents, name, extra,
        // appearance. An empty one is left out of the file, so each annotation carries just the
        // entries its kind needs here, such as /QuadPoints for the highlight.
        page.annotations = {
            {"Link", QRectF(72, 700, 100, 20), {}, {}, "/A << /S /URI /URI (http://127.0.0.1/) >>", {}},
            {"Widget", QRectF(72, 600, 100, 20), {}, {}, "/FT /Tx /T (field)", {}},
            {"Stamp", QRectF(72, 500, 100, 50), "lirabel.markup", {}, {}, "0 0 1 RG 4 w 0 0 m 100 50 l S"},
            {"Ink", QRectF(72, 400, 100, 50), {}, {}, "/InkList [[80 410 160 440]]", {}},
            {"FreeText", QRectF(72, 300, 100, 20), "note", {}, "/DA (/Helv 10 Tf 0 g)", {}},
            {"Text", QRectF(72, 200, 20, 20), "comment", {}, {}, {}},
            {"Highlight", QRectF(72, 100, 100, 20), {}, "lirabel.highlight.X", "/QuadPoints [72 120 172 120 72 100 172 100]", {}},
        };
        auto document = PdfDocument::open(copyOf(TestPdfs::rawPdf({page}), QStringLiteral("subtypes.pdf")));
        QVERIFY(document);
        QStringList subtypes;
        for (const PdfAnnotation &a : document->annotations(0))
            subtypes << a.subtype;
        // The order must be that of the page's /Annots array, because the checks below pick
        // annotations by index.
        QCOMPARE(subtypes, (QStringList{"Link", "Widget", "Stamp", "Ink", "FreeText", "Text", "Highlight"}));
        const QList<PdfAnnotation> list = document->annotations(0);
        QCOMPARE(list[2].contents, QStringLiteral("lirabel.markup"));
        QCOMPARE(list[6].name, QStringLiteral("lirabel.highlight.X"));
        // PDF rect (72, 100)-(172, 120) becomes top-left based points.
        QVERIFY(std::abs(list[6].bounds.top() - (792 - 120)) < 0.01);
        QVERIFY(std::abs(list[6].bounds.width() - 100) < 0.01);
        QVERIFY(list[6].shouldDisplay);
        // The same call again gives the same identities.
        QCOMPARE(document->annotations(0), list);
    }

    // Follows one highlight from addHighlight() to the file. The unsaved flag must rise with the
    // change and fall with the save, and poppler must then find the name, the contents, the colour
    // and the opacity that were given.
    void highlightIsWrittenAndReadBackByPoppler()
    {
        const QString path = copyOf(TestPdfs::rawPdf({RawPage{{"Some text to mark"}, {}}}), QStringLiteral("hl.pdf"));
        auto document = PdfDocument::open(path);
        QVERIFY(document);
        QColor color(255, 204, 0);
        color.setAlphaF(0.45f);
        const auto added = document->addHighlight(
            0, {QRectF(72, 60, 150, 14), color, QStringLiteral("Some text"), QStringLiteral("lirabel.highlight.A")});
        QVERIFY(added);
        QCOMPARE(added->subtype, QStringLiteral("Highlight"));
        QVERIFY(document->hasUnsavedChanges());
        QString error;
        QVERIFY2(document->save(&error), qPrintable(error));
        QVERIFY(!document->hasUnsavedChanges());

        const auto inFile = annotationsInFile(path, 0);
        QCOMPARE(inFile.size(), size_t(1));
        QCOMPARE(inFile[0]->subType(), Poppler::Annotation::AHighlight);
        // The subtype check just above is what makes this cast valid.
        const auto &highlight = static_cast<const Poppler::HighlightAnnotation &>(*inFile[0]);
        QCOMPARE(highlight.uniqueName(), QStringLiteral("lirabel.highlight.A"));
        QCOMPARE(highlight.contents(), QStringLiteral("Some text"));
        QCOMPARE(highlight.highlightQuads().size(), 1);
        // The transparency is kept apart from the colour in the file, so the colour is compared
        // opaque and the opacity on its own, within the error of storing 0.45.
        QCOMPARE(highlight.style().color().rgb(), QColor(255, 204, 0).rgb());
        QVERIFY(std::abs(highlight.style().opacity() - 0.45) < 0.01);
    }

    // The same document object saves twice, so the second save must build on the file the first
    // one left. One that started again from the bytes first opened would lose the first highlight.
    void successiveSavesKeepEveryHighlight()
    {
        const QString path = copyOf(TestPdfs::rawPdf({RawPage{{"Line"}, {}}}), QStringLiteral("twice.pdf"));
        auto document = PdfDocument::open(path);
        QVERIFY(document);
        QVERIFY(document->addHighlight(0, {QRectF(72, 60, 50, 14), Qt::yellow, {}, QStringLiteral("lirabel.highlight.1")}));
        QVERIFY(document->save());
        QVERIFY(document->addHighlight(0, {QRectF(72, 80, 50, 14), Qt::green, {}, QStringLiteral("lirabel.highlight.2")}));
        QVERIFY(document->save());
        QStringList names;
        for (const auto &a : annotationsInFile(path, 0))
            names << a->uniqueName();
        QCOMPARE(names, (QStringList{"lirabel.highlight.1", "lirabel.highlight.2"}));
        // The written file opens and still renders.
        auto reopened = PdfDocument::open(path);
        QVERIFY(reopened);
        QVERIFY(!reopened->render(0, 36).isNull());
    }

    void removeAndHiddenFlagReachTheFile()
    {
        RawPage page{{"Text"}, {}};
        page.annotations = {
            {"Highlight", QRectF(72, 100, 100, 20), {}, "first", "/QuadPoints [72 120 172 120 72 100 172 100]", {}},
            {"Text", QRectF(72, 200, 20, 20), "comment", {}, {}, {}},
            {"Highlight", QRectF(72, 300, 100, 20), {}, "third", "/QuadPoints [72 320 172 320 72 300 172 300]", {}},
        };
        const QString path = copyOf(TestPdfs::rawPdf({page}), QStringLiteral("remove.pdf"));
        auto document = PdfDocument::open(path);
        QVERIFY(document);
        const QList<PdfAnnotation> before = document->annotations(0);
        QVERIFY(document->removeAnnotation(0, before[0].id));
        // The id is gone after the first removal, so a second try must report failure and not take
        // another annotation.
        QVERIFY(!document->removeAnnotation(0, before[0].id));
        // Identities of the others survive the removal.
        const QList<PdfAnnotation> after = document->annotations(0);
        QCOMPARE(after.size(), 2);
        QCOMPARE(after[0].id, before[1].id);
        QCOMPARE(after[1].id, before[2].id);
        QVERIFY(document->setShouldDisplay(0, before[2].id, false));
        // Index 1 now, since the removal moved the third annotation up; its id did not change, and
        // that is how it was found for hiding.
        QVERIFY(!document->annotations(0)[1].shouldDisplay);
        QVERIFY(document->save());

        const auto inFile = annotationsInFile(path, 0);
        QCOMPARE(inFile.size(), size_t(2));
        QCOMPARE(inFile[0]->contents(), QStringLiteral("comment"));
        QCOMPARE(inFile[1]->uniqueName(), QStringLiteral("third"));
        QVERIFY(inFile[1]->flags() & Poppler::Annotation::Hidden);
        QVERIFY(!(inFile[0]->flags() & Poppler::Annotation::Hidden));
    }

    // Uses a folder of its own, because the test deletes it and the shared one is needed by the
    // other tests.
    void failedSaveIsReportedAndLosesNothing()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("book.pdf"));
        TestPdfs::writeFile(path, TestPdfs::rawPdf({RawPage{{"Text"}, {}}}));
        auto document = PdfDocument::open(path);
        QVERIFY(document);
        QVERIFY(document->addHighlight(0, {QRectF(72, 60, 50, 14), Qt::yellow, {}, QStringLiteral("n")}));
        // The folder goes away under the open document: nowhere to write.
        QVERIFY(QDir(folder.path()).removeRecursively());
        QString error;
        QVERIFY(!document->save(&error));
        // In French, as every reason that may reach the user.
        QVERIFY2(error.contains(QStringLiteral("introuvable")), qPrintable(error));
        QVERIFY(document->hasUnsavedChanges());
        // Once the folder is back, the same changes are written.
        QVERIFY(QDir().mkpath(folder.path()));
        QVERIFY2(document->save(&error), qPrintable(error));
        QCOMPARE(annotationsInFile(path, 0).size(), size_t(1));
    }

    // A disk that takes the kept bytes but refuses the highlight's: the save
    // fails in French, the book keeps its old bytes and the change stays unsaved.
    void aSaveTheDiskRefusesIsReportedAndLosesNothing()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("book.pdf"));
        const QByteArray before = TestPdfs::rawPdf({RawPage{{"Text"}, {}}});
        TestPdfs::writeFile(path, before);
        auto document = PdfDocument::open(path);
        QVERIFY(document);
        QVERIFY(document->addHighlight(0, {QRectF(72, 60, 50, 14), Qt::yellow, {}, QStringLiteral("n")}));
        QString error;
        {
            // The limit leaves 16 bytes beyond the original, fewer than a highlight's objects
            // take, so the write fails partway through. The limit lives in a block of its own,
            // which ends before the checks.
            const FileSizeLimit limit(rlim_t(before.size()) + 16);
            QVERIFY(limit.isSet());
            QVERIFY(!document->save(&error));
        }
        QVERIFY2(error.contains(QStringLiteral("écriture")), qPrintable(error));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
        // The book must be alone in its folder: a failed save may not leave a partial or temporary
        // file beside it.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("book.pdf")});
        QVERIFY(document->hasUnsavedChanges());
    }

    void coverageTellsStrokesFromEmptyParts()
    {
        RawPage page{{}, {}};
        // A stamp 100 by 50 at (72, 500) with a thick stroke along its bottom edge.
        page.annotations = {{"Stamp", QRectF(72, 500, 100, 50), "lirabel.markup", {}, {}, "0 0 1 RG 6 w 0 3 m 100 3 l S"}};
        auto document = PdfDocument::open(copyOf(TestPdfs::rawPdf({page}), QStringLiteral("ink.pdf")));
        QVERIFY(document);
        const PdfAnnotation stamp = document->annotations(0).first();
        // The stroke is 6 wide around y 3 of the form, so it covers 500 to 506 on the page. The
        // point at 503 is on it, while the one at 530 is inside the stamp's rect but on an empty
        // part.
        QVERIFY(document->annotationCovers(0, stamp.id, QPointF(120, 792 - 503)));
        QVERIFY(!document->annotationCovers(0, stamp.id, QPointF(120, 792 - 530)));
    }
};
LIRABEL_TEST(PdfAnnotationTests);

// Saving appends what changed to the original bytes, off the document's lock.
// A page rendering on a worker while another thread needs the document: the
// render gives way at its next drawing step and draws again after the other
// caller, so that caller (the GUI thread in the reader) never waits for a
// whole page, and what is drawn is the document as that caller left it.
class PdfRenderGivesWayTests : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

    // Something another thread may ask of the document during a render; the name is the row's tag
    // and also tells the test whether to expect a highlight.
    struct Caller {
        const char *name;
        std::function<void(PdfDocument &)> call;
    };
    // One list serves both the data rows and the test, which pass an index because a function is
    // awkward to put in a test column.
    static const QList<Caller> &callers()
    {
        static const QList<Caller> list {
            { "highlight added",
                [](PdfDocument &document) {
                    document.addHighlight(
                        0, { blankArea(), Qt::blue, {}, QStringLiteral("lirabel.highlight.1") });
                } },
            { "annotations read for the first time", [](PdfDocument &document) { document.annotations(1); } },
            { "text of another page built", [](PdfDocument &document) { document.pageText(1); } },
            { "save gathering its changes", [](PdfDocument &document) { document.save(); } },
        };
        return list;
    }

    // Where page 0 has no text: a highlight there shows in its own colour.
    static QRectF blankArea() { return QRectF(300, 600, 200, 100); }

private slots:
    void callerIsServedBeforeTheRenderEnds_data()
    {
        QTest::addColumn<int>("caller");
        for (int i = 0; i < callers().size(); ++i)
            QTest::newRow(callers().at(i).name) << i;
    }

    void callerIsServedBeforeTheRenderEnds()
    {
        QFETCH(int, caller);
        QStringList lines;
        // Thirty separately drawn lines give the render many steps at which it can give way.
        for (int line = 0; line < 30; ++line)
            lines << QStringLiteral("Line %1 of a page with enough text for many drawing steps").arg(line);
        const QString path = m_dir.filePath(QStringLiteral("shared%1.pdf").arg(caller));
        TestPdfs::writeFile(path, TestPdfs::rawPdf({ RawPage { lines, {} }, RawPage { { "Second" }, {} } }));
        std::shared_ptr<PdfDocument> document = PdfDocument::open(path);
        QVERIFY(document);

        // The render's first step waits until the other caller wants the
        // document; its later steps until that caller is done or wants the
        // document again (a save writes its file off the lock, so a render
        // drawn again at once could end first without having held it up).
        QSemaphore rendering;
        std::atomic<bool> callerDone = false;
        bool firstStep = true; // the render's thread alone reads and writes it
        document->setRenderStepForTesting([&](int, const std::function<bool()> &wanted) {
            // exchange() gives true on the first step, which skips this block, and false on later
            // ones, including those of the page drawn again.
            if (!std::exchange(firstStep, false)) {
                QDeadlineTimer deadline(20000);
                while (!callerDone && !wanted() && !deadline.hasExpired())
                    std::this_thread::yield();
                return;
            }
            rendering.release();
            // The deadline turns a request that never comes into a failed check instead of a hang.
            QDeadlineTimer deadline(20000);
            while (!wanted() && !deadline.hasExpired())
                std::this_thread::yield();
        });
        // Whichever thread ends first takes 1 and the other 2, so comparing the two numbers tells
        // the order.
        std::atomic<int> order = 0;
        int renderEnded = 0;
        int callerEnded = 0;
        // The future's destructor waits for its task, and it is declared after the locals the task
        // uses, so they outlive the task even when a check returns early.
        auto rendered = std::async(std::launch::async, [&] {
            QImage image = document->render(0, 72);
            renderEnded = ++order;
            return image;
        });
        // Waits until the render is inside its first step, so the caller is sure to arrive in the
        // middle of it.
        QVERIFY(rendering.tryAcquire(1, 20000));
        auto called = std::async(std::launch::async, [&] {
            callers().at(caller).call(*document);
            callerEnded = ++order;
            callerDone = true;
        });
        QVERIFY(called.wait_for(std::chrono::seconds(30)) == std::future_status::ready);
        QVERIFY(rendered.wait_for(std::chrono::seconds(30)) == std::future_status::ready);
        QVERIFY2(callerEnded < renderEnded, "the caller waited for the whole render");
        const QImage image = rendered.get();
        QCOMPARE(image.size(), QSize(612, 792));
        // Drawn again after the caller: a highlight it added is on the page.
        const QColor middle = image.pixelColor(blankArea().center().toPoint());
        // Two yes-or-no answers compared: the middle of the area, at 400, 650, must be coloured
        // for the caller that adds a highlight and white for the others. At 72 dots per inch
        // points are pixels, so no scaling is needed.
        QCOMPARE(middle == QColor(Qt::white), QByteArray(callers().at(caller).name) != "highlight added");
    }
};
LIRABEL_TEST(PdfRenderGivesWayTests);

class PdfSaveTests : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

    static QByteArray contents(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Gives -1 for a program that does not start, crashes or runs past a minute, so a check
    // against 0 fails in these cases too.
    static int run(const QString &program, const QStringList &arguments)
    {
        QProcess process;
        process.start(program, arguments);
        if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
            return -1;
        return process.exitCode();
    }

    // A two-page document with one highlight on page 0, not yet saved. It is null when the file
    // does not open, so callers check it before use.
    std::shared_ptr<PdfDocument> highlighted(const QString &name)
    {
        const QString path = m_dir.filePath(name);
        TestPdfs::writeFile(path,
            TestPdfs::rawPdf({ RawPage { { "Some text to mark" }, {} }, RawPage { { "Second" }, {} } }));
        std::shared_ptr<PdfDocument> document = PdfDocument::open(path);
        if (document)
            document->addHighlight(
                0, { QRectF(72, 60, 100, 14), Qt::yellow, {}, QStringLiteral("lirabel.highlight.1") });
        return document;
    }

private slots:
    void savedFileKeepsTheOriginalAndPassesEveryChecker_data()
    {
        QTest::addColumn<bool>("objectStreams");
        QTest::addColumn<QByteArray>("prefix");
        QTest::newRow("cross-reference table") << false << QByteArray();
        QTest::newRow("cross-reference stream") << true << QByteArray();
        // Bytes before the header (a mail gateway's or a scanner's): readers
        // count offsets from the header, and the prefix is the user's too.
        QTest::newRow("bytes before the header") << false << QByteArray("X-Scanner: 42\r\n").repeated(20);
    }

    void savedFileKeepsTheOriginalAndPassesEveryChecker()
    {
        QFETCH(bool, objectStreams);
        QFETCH(QByteArray, prefix);
        // The prefix size, 300 bytes in the last row, keeps that row's file apart from the first
        // row's.
        const QString path
            = m_dir.filePath(QStringLiteral("checked-%1-%2.pdf").arg(objectStreams).arg(prefix.size()));
        TestPdfs::writeFile(path,
            prefix
                + TestPdfs::rawPdf(
                    { RawPage { { "Some text to mark" }, {} }, RawPage { { "Second" }, {} } }));
        // qpdf writes the converted file under the tested name, so the plain one has to move away
        // first.
        if (objectStreams) {
            const QString plain = path + QStringLiteral(".plain");
            QVERIFY(QFile::rename(path, plain));
            QCOMPARE(
                run(QStringLiteral("qpdf"), { QStringLiteral("--object-streams=generate"), plain, path }), 0);
        }
        // Read after any conversion and before the document opens, so these are the exact bytes
        // the saves must keep.
        const QByteArray original = contents(path);
        auto document = PdfDocument::open(path);
        QVERIFY(document);
        QVERIFY(document->addHighlight(
            0, { QRectF(72, 60, 100, 14), Qt::yellow, {}, QStringLiteral("lirabel.highlight.1") }));
        QString error;
        QVERIFY2(document->save(&error), qPrintable(error));
        // The second highlight goes on the other page after a first save, so the file ends with
        // two updates, and the later one must still lead readers to the earlier.
        QVERIFY(document->addHighlight(
            1, { QRectF(72, 60, 40, 14), Qt::green, {}, QStringLiteral("lirabel.highlight.2") }));
        QVERIFY2(document->save(&error), qPrintable(error));

        const QByteArray saved = contents(path);
        QVERIFY(saved.size() > original.size());
        // The old bytes stay unchanged at the start and the saves only add after them, the prefix
        // before the header included.
        QVERIFY(saved.startsWith(original));
        QCOMPARE(run(QStringLiteral("pdfinfo"), { path }), 0);
        // qpdf exits with 3 when it has mere warnings, so 0 asks for a file it does not complain
        // about at all.
        QCOMPARE(run(QStringLiteral("qpdf"), { QStringLiteral("--check"), path }), 0);
        auto reopened = PdfDocument::open(path);
        QVERIFY(reopened);
        QCOMPARE(reopened->pageCount(), 2);
        QCOMPARE(reopened->annotations(0).size(), 1);
        QCOMPARE(reopened->annotations(0).first().name, QStringLiteral("lirabel.highlight.1"));
        QCOMPARE(reopened->annotations(1).first().name, QStringLiteral("lirabel.highlight.2"));
        QVERIFY(!reopened->render(0, 36).isNull());
    }

    void pagesRenderWhileASaveIsWriting()
    {
        auto document = highlighted(QStringLiteral("busy.pdf"));
        QVERIFY(document);
        QSemaphore writing;
        QSemaphore release;
        // Runs on the saving thread: the first semaphore says the save got here, the second holds
        // it until the test has tried to render.
        document->setBeforeWriteForTesting([&] {
            writing.release();
            release.acquire();
        });
        auto saved = std::async(std::launch::async, [&] { return document->save(); });
        QVERIFY(writing.tryAcquire(1, 20000));
        auto rendered = std::async(std::launch::async, [&] { return document->render(1, 36); });
        // The answer is kept and checked after the release. A failed check here would return with
        // the save still held, and its future's destructor would wait for it without end.
        const bool renderedDuringSave
            = rendered.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        release.release();
        QVERIFY(saved.get());
        QVERIFY(renderedDuringSave);
        QVERIFY(!rendered.get().isNull());
    }

    void changesMadeDuringASaveStayUnsaved()
    {
        auto document = highlighted(QStringLiteral("during.pdf"));
        QVERIFY(document);
        // The highlight is added from inside the save, after its changes were gathered. It must
        // not reach this file, and the successful save must not mark it as saved.
        document->setBeforeWriteForTesting([&] {
            document->addHighlight(
                1, { QRectF(72, 60, 40, 14), Qt::green, {}, QStringLiteral("lirabel.highlight.2") });
        });
        QVERIFY(document->save());
        QVERIFY(document->hasUnsavedChanges());
        QCOMPARE(annotationsInFile(document->filePath(), 1).size(), size_t(0));
        // Without this the next save would add one more highlight on its way, and the document
        // would again end with unsaved changes.
        document->setBeforeWriteForTesting({});
        QVERIFY(document->save());
        QVERIFY(!document->hasUnsavedChanges());
        QCOMPARE(annotationsInFile(document->filePath(), 1).size(), size_t(1));
    }
};
LIRABEL_TEST(PdfSaveTests);

#include "tst_PdfDocument.moc"
