/*
 * Builds a PDF with extra bytes before its header, opens it in the running application and
 * highlights a line through the reader's own controls. The bytes on disk are read before and after
 * the save, so the two can be compared as a prefix and its extension. The saved file is then
 * parsed afresh to count the highlights on its first page.
 */
#include "Lirabel/LirabelApplication.h"
#include "Lirabel/MainWindow.h"
#include "LirabelPlatform/pdf/PdfDocument.h"
#include "LirabelUI/reader/widgets/pdfview/PdfView.h"
#include "LirabelUI/reader/widgets/PDFController.h"
#include "LirabelUI/reader/widgets/PDFReaderView.h"
#include "LirabelUI/reader/widgets/ReaderToolbar.h"
#include "LirabelUI/reader/widgets/ReaderView.h"

#include "tests/app/AppTestSupport.h"
#include "tests/app/ReaderJourney.h"
#include "tests/pdf/TestPdfs.h"
#include "tests/support/TestRegistry.h"

#include <QFile>
#include <QMenu>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

// An unreadable file gives an empty array, so callers must check the content before relying on it.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// A PDF that carries bytes before its "%PDF-" header (a scanner's or a mail
// gateway's), as PDF readers accept it: a highlight is written after the
// file as it was, its first bytes kept.
class JourneyPdfWithBytesBeforeItsHeaderTests : public QObject, public AppTestSupport::AppFixture
{
    Q_OBJECT

private slots:
    void init() { enterHome(); }
    void cleanup() { QVERIFY(leaveHome()); }

    void aHighlightKeepsTheFileAsItWas()
    {
        const QString line = QStringLiteral("A line worth keeping in mind");
        const QString source = env->path(QStringLiteral("scanned.pdf"));
        // The 15-byte line repeated 20 times puts 300 bytes ahead of the PDF.
        TestPdfs::writeFile(source,
            QByteArray("X-Scanner: 42\r\n").repeated(20)
                + TestPdfs::rawPdf({ TestPdfs::RawPage { { line }, {} } }));
        QVERIFY(startApp());
        window->openFiles({ source });
        ReaderView *reader = AppTestSupport::openOnlyBook(*window);
        QVERIFY(reader);
        const QString path = reader->file().path();
        const QByteArray original = contents(path);
        // Also rules out a failed read: every array starts with an empty one, so the prefix check
        // after the save would prove nothing.
        QVERIFY(original.startsWith("X-Scanner: 42\r\n"));

        // A triple click selects the line; "Surligner" writes it into the PDF.
        PdfView *view = reader->pdfReader()->pdfView();
        const PageText text = view->document()->pageText(0);
        const int at = int(text.text.indexOf(line));
        QVERIFY2(at >= 0, qPrintable(text.text));
        // The first five characters are enough to find a point on the line; the clicks select the
        // rest.
        const QPoint onLine = view->mapFromPage(0, text.lineRects(at, at + 5).first()).center().toPoint();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, onLine);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, onLine);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, onLine);
        PDFController *pdf = reader->pdfReader()->controller();
        QTRY_COMPARE(pdf->selection(), std::optional<QString>(line));
        auto *highlight
            = AppTestSupport::control<QToolButton>(reader->toolbar(), QStringLiteral("Surligner"));
        QVERIFY(highlight && highlight->menu() && !highlight->menu()->actions().isEmpty());
        highlight->menu()->actions().first()->trigger();
        // Both conditions are awaited before the error and the file are read, since an idle
        // controller alone could mean that the save has not begun.
        QTRY_VERIFY(!pdf->isSaving() && !view->document()->hasUnsavedChanges());
        QVERIFY(pdf->saveError().isEmpty());

        const QByteArray saved = contents(path);
        // An untouched file would pass the prefix check below, so growth is required too.
        QVERIFY(saved.size() > original.size());
        QVERIFY2(
            saved.startsWith(original), "the bytes before the header and the document are kept as they were");
        // Opened again from disk, so the count reflects what was written and not the view's
        // document in memory.
        auto reopened = PdfDocument::open(path);
        QVERIFY(reopened);
        int highlights = 0;
        for (const PdfAnnotation &annotation : reopened->annotations(0))
            highlights += annotation.subtype == QLatin1String("Highlight") ? 1 : 0;
        QCOMPARE(highlights, 1);
    }
};

LIRABEL_TEST(JourneyPdfWithBytesBeforeItsHeaderTests);
#include "tst_JourneyPdfWithBytesBeforeItsHeader.moc"
