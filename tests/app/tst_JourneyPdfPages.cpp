#include "Lirabel/LirabelApplication.h"
#include "Lirabel/MainWindow.h"
#include "LirabelPlatform/pdf/PdfDocument.h"
#include "LirabelUI/reader/widgets/pdfview/PdfView.h"
#include "LirabelUI/core/AppSettings.h"
#include "LirabelUI/library/BookPreparation.h"
#include "LirabelUI/library/widgets/BookDetailView.h"
#include "LirabelUI/library/widgets/LibraryGridModel.h"
#include "LirabelUI/library/widgets/LibraryView.h"
#include "LirabelUI/reader/widgets/PDFController.h"
#include "LirabelUI/reader/widgets/PDFReaderView.h"
#include "LirabelUI/reader/widgets/ReaderToolbar.h"
#include "LirabelUI/reader/widgets/ReaderView.h"

#include "tests/app/AppTestSupport.h"
#include "tests/app/ReaderJourney.h"
#include "tests/pdf/TestPdfs.h"
#include "tests/support/TestRegistry.h"

#include <QMenu>
#include <QProcess>
#include <QSettings>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <memory>

#include <unistd.h>

// Reading a long PDF in the application: the pages next to the one shown are
// drawn ahead, so turning to them shows them at once, at the size they are
// shown at; a highlight saved while reading leaves a file that poppler's own
// tools and qpdf read, and that the reader opens with the highlight.
class JourneyPdfPagesTests : public QObject, public AppTestSupport::AppFixture
{
    Q_OBJECT

    static QByteArray contentOf(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Clicks the entry of the menu the next click opens.
    void chooseInNextMenu(const QString &text)
    {
        auto *timer = new QTimer(this);
        timer->setInterval(20);
        connect(timer, &QTimer::timeout, this, [timer, text] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu)
                return;
            timer->deleteLater();
            timer->stop();
            for (QAction *action : menu->actions()) {
                if (action->text() == text) {
                    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
                    return;
                }
            }
            menu->close();
        });
        timer->start();
    }

    static int run(const QString &program, const QStringList &arguments)
    {
        QProcess process;
        process.start(program, arguments);
        return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit
            ? process.exitCode()
            : -1;
    }

private slots:
    void init() { enterHome(); }
    void cleanup() { QVERIFY(leaveHome()); }

    void turnedPagesShowAtOnceAndHighlightsSaveToACheckedFile()
    {
        QVERIFY(startApp());
        QStringList pages;
        for (int i = 1; i <= 8; ++i)
            pages << QStringLiteral("Page %1 du livre long.\nLa lande était grise ce matin-là.").arg(i);
        const QString path = env->path(QStringLiteral("Long livre.pdf"));
        TestPdfs::writeTextPdf(path, pages, QStringLiteral("Long livre"));
        window->openFiles({ path });
        ReaderView *reader = AppTestSupport::openOnlyBook(*window);
        QVERIFY(reader);
        PdfView *view = reader->pdfReader()->pdfView();
        PDFController *pdf = reader->pdfReader()->controller();

        // Each turn forward shows a page drawn while the one before was read.
        for (int page = 0; page < 3; ++page) {
            QTRY_VERIFY_WITH_TIMEOUT(view->isPageReady(page + 1), 20000);
            QTest::keyClick(view, Qt::Key_PageDown);
            view->viewport()->repaint();
            QVERIFY(view->isRenderingComplete());
            QTRY_COMPARE(pdf->currentPage(), page + 1);
        }
        QTRY_VERIFY_WITH_TIMEOUT(view->isPageReady(2), 20000);
        QTest::keyClick(view, Qt::Key_PageUp);
        view->viewport()->repaint();
        QVERIFY(view->isRenderingComplete());

        // A larger window draws the pages again at its own size.
        reader->resize(reader->width() + 200, reader->height() + 100);
        QTRY_VERIFY_WITH_TIMEOUT(view->isPageReady(3), 20000);
        QTest::keyClick(view, Qt::Key_PageDown);
        view->viewport()->repaint();
        QVERIFY(view->isRenderingComplete());
        QTRY_COMPARE(pdf->currentPage(), 3);

        // A line highlighted there is saved while reading goes on.
        const QString line = QStringLiteral("La lande était grise ce matin-là.");
        QTRY_VERIFY(view->document()->hasPageText(3));
        const PageText text = view->document()->pageText(3);
        const int at = int(text.text.indexOf(line));
        QVERIFY2(at >= 0, qPrintable(text.text));
        const QPoint onLine = view->mapFromPage(3, text.lineRects(at, at + 5).first()).center().toPoint();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, onLine);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, onLine);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, onLine);
        QTRY_COMPARE(pdf->selection(), std::optional<QString>(line));
        // Another name for the file, as a program reading it during the save
        // holds it: the save puts a new file in its place and leaves that one whole.
        const QString before = env->path(QStringLiteral("Lu pendant l'enregistrement.pdf"));
        const QByteArray read = QFile::encodeName(view->document()->filePath());
        QCOMPARE(::link(read.constData(), QFile::encodeName(before).constData()), 0);
        const QByteArray bytesBefore = contentOf(before);
        auto *highlight
            = AppTestSupport::control<QToolButton>(reader->toolbar(), QStringLiteral("Surligner"));
        QVERIFY(highlight);
        chooseInNextMenu(QStringLiteral("Jaune"));
        QTest::mouseClick(highlight, Qt::LeftButton);
        QTRY_COMPARE(view->document()->annotations(3).size(), 1);
        QTest::keyClick(view, Qt::Key_PageDown);
        QTRY_VERIFY_WITH_TIMEOUT(!pdf->isSaving(), 30000);
        QVERIFY(pdf->saveError().isEmpty());
        QVERIFY(!view->document()->hasUnsavedChanges());
        QCOMPARE(contentOf(before), bytesBefore);

        const QString saved = view->document()->filePath();
        QCOMPARE(run(QStringLiteral("pdfinfo"), { saved }), 0);
        QCOMPARE(run(QStringLiteral("qpdf"), { QStringLiteral("--check"), saved }), 0);
        auto reopened = PdfDocument::open(saved);
        QVERIFY(reopened);
        QCOMPARE(reopened->pageCount(), 8);
        QCOMPARE(reopened->annotations(3).size(), 1);
        QVERIFY(reopened->annotations(3).first().bounds.intersects(
            text.lineRects(at, at + int(line.size())).first()));
    }
};
LIRABEL_TEST(JourneyPdfPagesTests);

#include "tst_JourneyPdfPages.moc"
