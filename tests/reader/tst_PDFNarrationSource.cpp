/*
 * Checks how the text of PDF pages becomes the list of sentences to speak. At the lowest level
 * pdfPageSegments splits one page, given as a string; pdfNarrationSegments walks a file from a
 * start page up to a limit; a PDFNarrationSource object does the same in the background, from the
 * page on screen if no start is given. The text cases go through spokenSentences, which also
 * checks that each range points back at the right characters. The file cases write generated PDFs
 * into one temporary folder shared by the tests.
 */
#include "LirabelPlatform/pdf/ReadingText.h"
#include "LirabelUI/reader/widgets/PDFNarrationSource.h"
#include "tests/reader/ReaderFixture.h"
#include "tests/support/TestRegistry.h"

#include <QFutureWatcher>

using TestPdfs::RawPage;

namespace {

// The folder is shared by the tests of the class, so each PDF needs a name of its own.
QString writePdf(const QTemporaryDir &dir, const QString &name, const QList<RawPage> &pages)
{
    const QString path = dir.filePath(name);
    TestPdfs::writeFile(path, TestPdfs::rawPdf(pages));
    return path;
}

// A page of n short sentences, one per line.
RawPage sentences(int n, int page)
{
    RawPage result;
    // Counting starts at 0, so "Sentence 3 of page 7." is the fourth sentence of its page.
    for (int i = 0; i < n; ++i)
        result.lines.append(QStringLiteral("Sentence %1 of page %2.").arg(i).arg(page));
    return result;
}

// The sentences spoken of a page; each one's range still points into the
// page text as it was, where it reads as spoken.
QStringList spokenSentences(const QString &text)
{
    QStringList found;
    for (const NarrationSegment &segment : PDFNarrationSource::pdfPageSegments(text, 0, 1)) {
        found << segment.text;
        const QString located = text.mid(segment.sourceRange->lower, segment.sourceRange->length());
        // The slice is raw page text, with its hyphens and line breaks, so it is put through the
        // same reading rules before it is compared. A mismatch adds an extra entry to the list:
        // the caller's comparison then fails and shows the slice. Each segment is expected to have
        // a range, which is read without a test.
        if (ReadingText::ofPassage(located).text().simplified() != segment.text)
            found << QStringLiteral("(not located: %1)").arg(located);
    }
    return found;
}

QStringList texts(const QList<NarrationSegment> &segments)
{
    QStringList result;
    for (const NarrationSegment &segment : segments)
        result << segment.text;
    return result;
}

} // namespace

class PDFNarrationSourceTests : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void pageSegmentsCarryPageAndRange()
    {
        const QString text = QStringLiteral("Premier point.  Et   le second\npoint.");
        const QList<NarrationSegment> segments = PDFNarrationSource::pdfPageSegments(text, 2, 5);
        QCOMPARE(segments.size(), 2);
        // Runs of spaces and the line break become single spaces in what is spoken, while the
        // range checked below still covers the raw characters.
        QCOMPARE(segments[1].text, QStringLiteral("Et le second point."));
        QCOMPARE(segments[1].locator, std::optional<QString>(QStringLiteral("2")));
        // Page index 2 of five pages gives 2 / 4. For a book of one page the divisor would be 0,
        // and the progression is 0.0 instead.
        QCOMPARE(segments[1].progression, std::optional<double>(0.5));
        QCOMPARE(text.mid(segments[1].sourceRange->lower, segments[1].sourceRange->length()),
                 QStringLiteral("Et   le second\npoint."));
        QVERIFY(!segments[0].voiceIdentifier && !segments[0].audioURL && !segments[0].duration);
        QCOMPARE(PDFNarrationSource::pdfPageSegments(QStringLiteral("Seul."), 0, 1).first().progression,
                 std::optional<double>(0.0));
        QVERIFY(PDFNarrationSource::pdfPageSegments(QString(), 0, 1).isEmpty());
    }

    // A running header's or footer's page number is no sentence; numbers
    // that belong to the text stay.
    void pageNumbersAreNotSentences_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("sentences");
        const QStringList story { "The ship left at dawn.", "Nobody waved." };
        // Two things are tried at once: the break inside "Nobody waved" must become a space, and
        // the number on the last line must go.
        QTest::newRow("footer") << "The ship left at dawn. Nobody\nwaved.\n12" << story;
        QTest::newRow("footer after blank lines") << "The ship left at dawn. Nobody waved.\n \n  7 \n"
                                                  << story;
        QTest::newRow("header") << "3\nThe ship left at dawn. Nobody waved." << story;
        QTest::newRow("header and footer") << "41\nThe ship left at dawn.\nNobody waved.\n42" << story;
        // The number begins the last line but does not stand alone on it, so it belongs to the
        // sentence.
        QTest::newRow("number inside the page")
            << "The ship left at dawn and the harbour was quiet. It was\n1865 and nobody waved."
            << QStringList { "The ship left at dawn and the harbour was quiet.",
                   "It was 1865 and nobody waved." };
        QTest::newRow("page and number")
            << "The ship left at dawn.\nPage 12" << QStringList { "The ship left at dawn." };
        QTest::newRow("number of a count")
            << "12 / 30\nThe ship left at dawn." << QStringList { "The ship left at dawn." };
        QTest::newRow("number between dashes")
            << "The ship left at dawn.\n\u2013 12 \u2013" << QStringList { "The ship left at dawn." };
        QTest::newRow("number between hyphens")
            << "The ship left at dawn.\n- 7 -" << QStringList { "The ship left at dawn." };
        QTest::newRow("French count")
            << "The ship left at dawn.\n12 sur 30" << QStringList { "The ship left at dawn." };
        QTest::newRow("roman numeral")
            << "xii\nThe ship left at dawn." << QStringList { "The ship left at dawn." };
        QTest::newRow("capital roman numeral")
            << "The ship left at dawn.\nXIV" << QStringList { "The ship left at dawn." };
        // The word is made only of letters that also serve as roman numerals, but they do not form
        // one, so it is kept.
        QTest::newRow("a word is no numeral")
            << "The ship left at dawn.\nDid" << QStringList { "The ship left at dawn.", "Did" };
        // The sentence has no full stop, since the page ends in the middle of it. The number must
        // not be taken for its last word.
        QTest::newRow("footer under a sentence cut by the page")
            << "The ship left at\n12" << QStringList { "The ship left at" };
        // Once the number is dropped nothing is left, and the page gives no sentence at all.
        QTest::newRow("only a number") << "12" << QStringList {};
    }
    void pageNumbersAreNotSentences()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, sentences);
        QCOMPARE(spokenSentences(text), sentences);
    }

    // A heading is spoken alone: never the start of the sentence under it.
    void headingsAreSentencesOfTheirOwn_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("sentences");
        // The heading has no full stop; what sets it apart is a short line followed by one that
        // starts like a new sentence.
        QTest::newRow("title over a paragraph")
            << "The Return\nThomas went on walking along the harbour until the\nlights came on."
            << QStringList { "The Return",
                   "Thomas went on walking along the harbour until the lights came on." };
        QTest::newRow("numbered chapter after a footer")
            << "Chapter 2\nThomas went on walking along the harbour until the\nlights came on.\n7"
            << QStringList { "Chapter 2",
                   "Thomas went on walking along the harbour until the lights came on." };
        QTest::newRow("heading between paragraphs")
            << "The ship left at dawn and nobody on the quay waved at all.\nThe Return\n"
               "Thomas went on walking along the harbour until the\nlights came on."
            << QStringList { "The ship left at dawn and nobody on the quay waved at all.", "The Return",
                   "Thomas went on walking along the harbour until the lights came on." };
        // An opening quotation mark before the capital also counts as the start of a sentence.
        QTest::newRow("title over a dialogue")
            << u"The Return\n\u201CCome with me to the harbour before the night falls,\u201D said Thomas."_qs
            << QStringList { "The Return",
                   u"\u201CCome with me to the harbour before the night falls,\u201D said Thomas."_qs };
        QTest::newRow("a wrapped line goes on")
            << "Thomas went on walking along the harbour until the\nlights came on. He waited."
            << QStringList { "Thomas went on walking along the harbour until the lights came on.",
                   "He waited." };
        // A capital after the break is not enough: the line before it is as long as a full one, so
        // the name continues the sentence.
        QTest::newRow("a long line before a name goes on")
            << "Thomas went on walking along the harbour with his friend\nHarold until the lights came on."
            << QStringList {
                   "Thomas went on walking along the harbour with his friend Harold until the lights came on."
               };
        // A short line is not enough either: the next one begins in lower case and so continues
        // it.
        QTest::newRow("a short line before lower case goes on")
            << "He said\nthat the ship left at dawn and nobody on the quay waved."
            << QStringList { "He said that the ship left at dawn and nobody on the quay waved." };
    }
    void headingsAreSentencesOfTheirOwn()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, sentences);
        QCOMPARE(spokenSentences(text), sentences);
    }

    // Words cut by a line's end are spoken whole, and dialogue keeps its tag.
    void hyphenatedWordsAreSpokenWhole_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("sentences");
        // The hyphen goes where it only cut a word, as in "man-geait", but stays where the word
        // has one of its own, as in "Êtes-vous". The question mark inside the quotation does not
        // end the sentence, because its tag follows.
        QTest::newRow("a French page")
            << "Elle aimait les romans d'aven-\nture et les longues promenades. On y man-\ngeait des "
               "châtai-\ngnes grillées.\n« Êtes-\nvous certaine ? » demanda le contrôleur.\n12"
            << QStringList { "Elle aimait les romans d'aventure et les longues promenades.",
                   "On y mangeait des châtaignes grillées.",
                   "« Êtes-vous certaine ? » demanda le contrôleur." };
        QTest::newRow("an English page")
            << u"It was a hyphen-\nated word. An excel-\nlent idea, she said.\n\u201CAre you sure?\u201D she\nasked."_qs
            << QStringList { "It was a hyphenated word.", "An excellent idea, she said.",
                   u"\u201CAre you sure?\u201D she asked."_qs };
    }
    void hyphenatedWordsAreSpokenWhole()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, sentences);
        QCOMPARE(spokenSentences(text), sentences);
    }

    // A sentence that the page's end cuts is spoken whole with the page it
    // starts on, located there up to the page's end; the next page goes on
    // after it, whatever the footer and header between.
    void aSentenceCutByThePageIsSpokenWhole()
    {
        const QString first = QStringLiteral("Il faisait froid. Elle mangeait des châtai-\n12");
        const QString second = QStringLiteral("13\ngnes grillées, puis ils rentrèrent.\nLa nuit tomba.");
        // The last two arguments are the texts of the pages before and after. With the next page's
        // text at hand the cut sentence can be completed, past the footer 12 and the header 13.
        const QList<NarrationSegment> ending
            = PDFNarrationSource::pdfPageSegments(first, 0, 2, QString(), second);
        QCOMPARE(texts(ending),
            (QStringList {
                "Il faisait froid.", "Elle mangeait des châtaignes grillées, puis ils rentrèrent." }));
        // The range stays on the page where the sentence starts and stops before the hyphen,
        // leaving out the footer as well.
        QCOMPARE(first.mid(ending[1].sourceRange->lower, ending[1].sourceRange->length()),
            QStringLiteral("Elle mangeait des châtai"));
        // Given the page before, the second page leaves out the end of the sentence already spoken
        // there, so nothing is heard twice.
        QCOMPARE(texts(PDFNarrationSource::pdfPageSegments(second, 1, 2, first)),
            QStringList { "La nuit tomba." });
        // Alone, a page is read as it begins.
        QCOMPARE(texts(PDFNarrationSource::pdfPageSegments(second, 1, 2)),
            (QStringList { "gnes grillées, puis ils rentrèrent.", "La nuit tomba." }));

        const QString path = m_dir.filePath(QStringLiteral("cut.pdf"));
        TestPdfs::writeTextPdf(path,
            { QStringLiteral("Il faisait froid.\nElle mangeait des châtai-"),
                QStringLiteral("gnes grillées, puis ils rentrèrent.\nLa nuit tomba.") });
        const QList<NarrationSegment> book = PDFNarrationSource::pdfNarrationSegments(path, 0, 100);
        QCOMPARE(texts(book),
            (QStringList { "Il faisait froid.", "Elle mangeait des châtaignes grillées, puis ils rentrèrent.",
                "La nuit tomba." }));
        // The joined sentence keeps the locator of the page it starts on, and the next one moves
        // on to page 1.
        QCOMPARE(*book[1].locator, QStringLiteral("0"));
        QCOMPARE(*book[2].locator, QStringLiteral("1"));
        // Listening from the second page starts with what it shows.
        QCOMPARE(texts(PDFNarrationSource::pdfNarrationSegments(path, 1, 100)).first(),
            QStringLiteral("gnes grillées, puis ils rentrèrent."));
    }

    // A page without text (a picture, a scan) is said to be one, on its own
    // page; a book with no text from the start page on says nothing.
    void startPageIsClampedAndEmptyPagesSaid()
    {
        QList<RawPage> pages{sentences(2, 0), RawPage{}, sentences(1, 2), sentences(1, 3)};
        const QString path = writePdf(m_dir, QStringLiteral("skip.pdf"), pages);
        auto locators = [&](std::optional<int> from) {
            QStringList result;
            for (const NarrationSegment &s : PDFNarrationSource::pdfNarrationSegments(path, from, 100))
                result << *s.locator;
            return result;
        };
        // Two sentences on page 0, the notice for the blank page 1, then one sentence on each of
        // the last two pages. No start page and a negative one both mean the beginning.
        QCOMPARE(locators(std::nullopt), (QStringList { "0", "0", "1", "2", "3" }));
        QCOMPARE(locators(-4), (QStringList { "0", "0", "1", "2", "3" }));
        QCOMPARE(locators(1), (QStringList { "1", "2", "3" }));
        // A start beyond the end is clamped to the last page, index 3.
        QCOMPARE(locators(40), (QStringList { "3" }));
        const NarrationSegment said = PDFNarrationSource::pdfNarrationSegments(path, 1, 1).first();
        QCOMPARE(said.text, QStringLiteral("Cette page ne contient aucun texte (image ou page numérisée)."));
        // The notice is not in the page's text, so there is no range to give.
        QVERIFY(!said.sourceRange);
        // Marked as the reader's own words, which no translator is given; the book's are not.
        QVERIFY(said.isNotice);
        for (const NarrationSegment &sentence : PDFNarrationSource::pdfNarrationSegments(path, 2, 100))
            QVERIFY2(!sentence.isNotice, qPrintable(sentence.text));
        // A limit of 0 and a file that does not exist both give an empty list.
        QVERIFY(PDFNarrationSource::pdfNarrationSegments(path, 0, 0).isEmpty());
        QVERIFY(PDFNarrationSource::pdfNarrationSegments(m_dir.filePath(QStringLiteral("none.pdf")), 0, 10).isEmpty());
        // With no text on any page the notices are left out too, so an empty result tells the
        // caller that there is nothing to read.
        const QString scanned = writePdf(m_dir, QStringLiteral("scanned.pdf"), {RawPage{}, RawPage{}});
        QVERIFY(PDFNarrationSource::pdfNarrationSegments(scanned, 0, 10).isEmpty());
    }

    void theLimitCutsInsideTheLastPageRead()
    {
        // Seven pages of three sentences (21), then eight on page 7: a limit of
        // 25 takes four from page 7 and never needs page 8.
        QList<RawPage> pages;
        for (int i = 0; i < 7; ++i)
            pages.append(sentences(3, i));
        pages.append(sentences(8, 7));
        pages.append(sentences(3, 8));
        const QString path = writePdf(m_dir, QStringLiteral("limit.pdf"), pages);
        const QList<NarrationSegment> segments = PDFNarrationSource::pdfNarrationSegments(path, 0, 25);
        QCOMPARE(segments.size(), 25);
        // Pages 0 to 6 fill the indexes 0 to 20, so 21 to 24 are the first four sentences of page
        // 7.
        for (int i = 21; i < 25; ++i)
            QCOMPARE(segments[i].locator, std::optional<QString>(QStringLiteral("7")));
        QCOMPARE(segments.last().text, QStringLiteral("Sentence 3 of page 7."));
        // Nine pages make the last index 8, hence 7 / 8. The progression counts all the book's
        // pages, including the one the limit leaves unread.
        QCOMPARE(segments.last().progression, std::optional<double>(7.0 / 8.0));
    }

    void sourceStartsAtThePageOnScreen()
    {
        ReaderFixture book(TestPdfs::rawPdf(numberedPages(4)));
        book.controller->goTo(2);
        PDFNarrationSource source(book.path, book.controller.get());
        // Without a start page the source takes the controller's current one, 2; an explicit 0
        // overrides it.
        QFuture<QList<NarrationSegment>> fromHere = source(std::nullopt);
        QFuture<QList<NarrationSegment>> whole = source(0);
        QTRY_VERIFY(fromHere.isFinished() && whole.isFinished());
        QCOMPARE(*fromHere.result().first().locator, QStringLiteral("2"));
        // Each page has three sentences: pages 2 and 3 give 6, all four pages give 12.
        QCOMPARE(fromHere.result().size(), 6);
        QCOMPARE(whole.result().size(), 12);
    }
};
LIRABEL_TEST(PDFNarrationSourceTests);

#include "tst_PDFNarrationSource.moc"
