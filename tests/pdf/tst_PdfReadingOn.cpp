#include "LirabelPlatform/pdf/PdfDocument.h"
#include "LirabelUI/reader/widgets/pdfview/PdfView.h"
#include "LirabelUI/reader/widgets/pdfview/PdfViewReading.h"
#include "tests/pdf/ShownPdfView.h"
#include "tests/pdf/TestPdfs.h"
#include "tests/support/TestRegistry.h"

#include <QAccessible>
#include <QAccessibleTextInterface>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtGui/private/qguiapplication_p.h>
#include <QtTest>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

using TestPdfs::RawPage;

namespace {

const QString noText = QStringLiteral("Cette page ne contient aucun texte (image ou page numérisée).");

// A French story set with hyphenation: a word cut at a line's end, one cut
// by the page's end, a page that is only a picture, and a last page.
QList<RawPage> storyPages()
{
    return {
        RawPage {
            { QStringLiteral("Elle aimait les romans d'aven-"), QStringLiteral("ture et les promenades."),
                QStringLiteral("Le soir, on y mangeait des châtai-") },
            {} },
        RawPage {
            { QStringLiteral("gnes grillées au coin du feu."), QStringLiteral("Puis on se couchait.") }, {} },
        RawPage {},
        RawPage { { QStringLiteral("La nuit tomba sur la ville.") }, {} },
    };
}

// The text's unit that holds the first character of what.
QString unitAt(QAccessibleTextInterface *text, const QString &what, QAccessible::TextBoundaryType unit)
{
    const int at = int(text->text(0, text->characterCount()).indexOf(what));
    if (at < 0)
        return QStringLiteral("(no \"%1\")").arg(what);
    int start = -1;
    int end = -1;
    return text->textAtOffset(at, unit, &start, &end);
}

} // namespace

// A screen reader reads a book on from the page shown: into the pages after
// it, whole words and whole sentences over the page's end, a page without
// text said to be one; the caret and the screen reader's reading go on to
// the next page and the view turns with them, without telling the page anew.
class PdfReadingOnTests : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_path;

    std::unique_ptr<PdfView> storyView(int page)
    {
        auto view = shownPdfView(m_path, PdfView::DisplayMode::SinglePage, QSize(500, 600));
        if (!view)
            return nullptr;
        view->goToPage(page);
        return view;
    }

    // The accessible text of a view, once the pages after the one shown are read on.
    static QAccessibleTextInterface *readOn(PdfView &view, int lastPage)
    {
        QAccessibleTextInterface *text = QAccessible::queryAccessibleInterface(&view)->textInterface();
        if (!QTest::qWaitFor(
                [&] { return PdfViewReading::of(&view)->reading().pageIndexes().contains(lastPage); }))
            return nullptr;
        return text;
    }

private slots:
    void initTestCase()
    {
        // As when a screen reader listens: the platform takes the events, and
        // the pages after the one shown are read on.
        QPlatformAccessibility *platform = QGuiApplicationPrivate::platformIntegration()->accessibility();
        QVERIFY(platform);
        platform->setActive(true);
        QVERIFY(QAccessible::isActive());
        m_path = m_dir.filePath(QStringLiteral("story.pdf"));
        TestPdfs::writeFile(m_path, TestPdfs::rawPdf(storyPages()));
    }

    void cleanupTestCase() { QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(false); }

    // Words whole on and across pages, the sentence the page's end cuts whole,
    // the picture said: all in the text of the page shown, which goes on.
    void theTextReadsOnIntoTheNextPages()
    {
        auto view = storyView(0);
        QVERIFY(view);
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(view.get());
        QAccessibleTextInterface *text = readOn(*view, 3);
        QVERIFY(text);
        const QString all = text->text(0, text->characterCount());
        QVERIFY2(all.startsWith(QStringLiteral("Elle aimait les romans d'aventure et les promenades.")),
            qPrintable(all));
        QVERIFY2(!all.contains(QStringLiteral("aven-")) && !all.contains(QStringLiteral("châtai-")),
            qPrintable(all));
        QCOMPARE(unitAt(text, QStringLiteral("Le soir"), QAccessible::SentenceBoundary),
            QStringLiteral("Le soir, on y mangeait des châtaignes grillées au coin du feu. "));
        QCOMPARE(unitAt(text, noText, QAccessible::LineBoundary), noText + QLatin1Char('\n'));
        QVERIFY2(all.endsWith(noText + QStringLiteral("\nLa nuit tomba sur la ville.")), qPrintable(all));
        QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Page 1 sur 4"));
        // Lines stay the printed lines: the caret reads the page as it is set.
        QCOMPARE(unitAt(text, QStringLiteral("Le soir"), QAccessible::LineBoundary),
            QStringLiteral("Le soir, on y mangeait des châtai"));
        QCOMPARE(unitAt(text, QStringLiteral("gnes"), QAccessible::LineBoundary),
            QStringLiteral("gnes grillées au coin du feu. "));
    }

    // Down on a page's last line goes on to the next page's first line, and
    // Up back, the view turning with the caret: the screen reader hears the
    // caret move into the text it has, not a page told anew.
    void theCaretGoesOnToTheNextPage()
    {
        auto view = storyView(0);
        QVERIFY(view);
        QAccessibleTextInterface *text = readOn(*view, 3);
        QVERIFY(text);
        PdfViewReading *reading = PdfViewReading::of(view.get());
        QSignalSpy replaced(reading, &PdfViewReading::textReplaced);
        QSignalSpy announced(reading, &PdfViewReading::announced);
        QTest::keyClick(view.get(), Qt::Key_F7);
        QTest::keyClick(view.get(), Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(view->caret().page, 0);

        QTest::keyClick(view.get(), Qt::Key_Down);
        QCOMPARE(view->currentPage(), 1);
        QCOMPARE(view->caret().page, 1);
        int start = -1;
        int end = -1;
        QCOMPARE(text->textAtOffset(text->cursorPosition(), QAccessible::LineBoundary, &start, &end),
            QStringLiteral("gnes grillées au coin du feu. "));
        QCOMPARE(text->characterRect(text->cursorPosition()).isEmpty(), false);

        QTest::keyClick(view.get(), Qt::Key_Up);
        QCOMPARE(view->currentPage(), 0);
        QCOMPARE(text->textAtOffset(text->cursorPosition(), QAccessible::LineBoundary, &start, &end),
            QStringLiteral("Le soir, on y mangeait des châtai"));

        // On through the picture, said in words, to the last page.
        QTest::keyClick(view.get(), Qt::Key_Down);
        QTest::keyClick(view.get(), Qt::Key_Down);
        QTest::keyClick(view.get(), Qt::Key_Down);
        QCOMPARE(view->currentPage(), 2);
        QCOMPARE(text->textAtOffset(text->cursorPosition(), QAccessible::LineBoundary, &start, &end),
            noText + QLatin1Char('\n'));
        QTest::keyClick(view.get(), Qt::Key_Down);
        QCOMPARE(view->currentPage(), 3);
        QCOMPARE(text->textAtOffset(text->cursorPosition(), QAccessible::LineBoundary, &start, &end),
            QStringLiteral("La nuit tomba sur la ville."));
        QCOMPARE(replaced.size(), 0);
        QCOMPARE(announced.size(), 0);
        QCOMPARE(reading->page(), 0);
    }

    // A screen reader reading on puts the caret, and brings a passage into
    // view, on the pages after the one shown: the view turns to them.
    void aScreenReaderReadingOnTurnsThePage()
    {
        auto view = storyView(0);
        QVERIFY(view);
        QAccessibleTextInterface *text = readOn(*view, 3);
        QVERIFY(text);
        QSignalSpy announced(PdfViewReading::of(view.get()), &PdfViewReading::announced);
        const QString all = text->text(0, text->characterCount());
        const int night = int(all.indexOf(QStringLiteral("nuit")));
        text->scrollToSubstring(night, night + 4);
        QCOMPARE(view->currentPage(), 3);
        const int fire = int(all.indexOf(QStringLiteral("feu")));
        text->setCursorPosition(fire);
        QCOMPARE(view->currentPage(), 1);
        QCOMPARE(
            view->caret(), (PdfTextPosition { 1, int(QStringLiteral("gnes grillées au coin du ").size()) }));
        QCOMPARE(text->cursorPosition(), fire);
        QCOMPARE(announced.size(), 0);
    }

    // A page without text says so, in French, when it is shown.
    void aPageWithoutTextIsSaid()
    {
        auto view = storyView(1);
        QVERIFY(view);
        QAccessibleTextInterface *text = readOn(*view, 3);
        QVERIFY(text);
        QSignalSpy announced(PdfViewReading::of(view.get()), &PdfViewReading::announced);
        QTest::keyClick(view.get(), Qt::Key_PageDown);
        QCOMPARE(view->currentPage(), 2);
        QTRY_COMPARE(announced.size(), 1);
        QCOMPARE(announced.first().first().toString(), QStringLiteral("Page 3 sur 4. ") + noText);
        QVERIFY(text->text(0, text->characterCount()).startsWith(noText));
    }
};
LIRABEL_TEST(PdfReadingOnTests);

#include "tst_PdfReadingOn.moc"
