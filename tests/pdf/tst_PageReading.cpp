#include "LirabelPlatform/pdf/PageReading.h"
#include "tests/support/TestRegistry.h"

#include <QtTest>

namespace {

struct Line {
    QString text;
    double top;
    double height;
    double charWidth;
};

// A page laid out by hand: each line starts 50 points from the left, every
// code unit (spaces too) takes charWidth, spaces and line ends get no box,
// as poppler's words give them.
PageText pageOf(const QList<Line> &lines)
{
    PageText page;
    page.pageSize = QSizeF(612, 792);
    for (int l = 0; l < lines.size(); ++l) {
        const Line &line = lines.at(l);
        for (int i = 0; i < line.text.size(); ++i) {
            page.text.append(line.text.at(i));
            page.boxes.append(line.text.at(i) == QLatin1Char(' ')
                    ? QRectF()
                    : QRectF(50 + i * line.charWidth, line.top, line.charWidth, line.height));
            page.lineIds.append(l);
        }
        if (l + 1 < lines.size()) {
            page.text.append(QLatin1Char('\n'));
            page.boxes.append(QRectF());
            page.lineIds.append(l);
        }
    }
    return page;
}

// A heading, a paragraph wrapped over three lines whose last line stops
// short after its sentence, and a second paragraph further down.
PageText story()
{
    return pageOf({
        { QStringLiteral("Chapter 1"), 50, 18, 10 },
        { QStringLiteral("The baker handed her a warm loaf and she"), 90, 12, 6 },
        { QStringLiteral("thanked him. Then she stopped by the"), 106, 12, 6 },
        { QStringLiteral("river and wrote in her diary."), 122, 12, 6 },
        { QStringLiteral("Morning came early to the little town and"), 146, 12, 6 },
        { QStringLiteral("everyone was awake."), 162, 12, 6 },
    });
}

const QString storyRead
    = QStringLiteral("Chapter 1\nThe baker handed her a warm loaf and she thanked him. Then she stopped by "
                     "the river and wrote "
                     "in her diary.\nMorning came early to the little town and everyone was awake.");

} // namespace

// A page read aloud by a screen reader: whole sentences across wrapped
// lines, visual lines for the caret, paragraphs where the layout ends them,
// and attribute runs that cover every character.
class PageReadingTests : public QObject
{
    Q_OBJECT

private slots:
    // A line that wraps inside a paragraph reads as a space; a heading and
    // the end of a paragraph keep their line end. Offsets stay the page's.
    void lineEndsReadAsSpacesInsideAParagraph()
    {
        const PageReading reading(story());
        QCOMPARE(reading.text(), storyRead);
        QCOMPARE(reading.size(), int(story().text.size()));
    }

    // Lines set the same distance apart, each a sentence shorter than the
    // longest: each short one ends its paragraph.
    void shortSentenceLinesEndTheirParagraph()
    {
        const PageReading reading(pageOf({
            { QStringLiteral("Page 2 opens here."), 50, 12, 6 },
            { QStringLiteral("The lamps were lit at dusk."), 70, 12, 6 },
            { QStringLiteral("Night fell."), 90, 12, 6 },
        }));
        QCOMPARE(
            reading.text(), QStringLiteral("Page 2 opens here.\nThe lamps were lit at dusk. Night fell."));
    }

    void unitsFollowTheText_data()
    {
        QTest::addColumn<QString>("at");
        QTest::addColumn<int>("unit");
        QTest::addColumn<QString>("expected");
        const int line = int(PageReading::Unit::Line);
        const int sentence = int(PageReading::Unit::Sentence);
        const int paragraph = int(PageReading::Unit::Paragraph);
        const int word = int(PageReading::Unit::Word);
        const int character = int(PageReading::Unit::Character);
        QTest::newRow("the heading's line")
            << QStringLiteral("Chapter") << line << QStringLiteral("Chapter 1\n");
        QTest::newRow("a wrapped line, its end a space")
            << QStringLiteral("stopped") << line << QStringLiteral("thanked him. Then she stopped by the ");
        QTest::newRow("a sentence across two lines") << QStringLiteral(
            "baker") << sentence << QStringLiteral("The baker handed her a warm loaf and she thanked him. ");
        QTest::newRow("a sentence across two lines, up to its paragraph's end")
            << QStringLiteral("stopped") << sentence
            << QStringLiteral("Then she stopped by the river and wrote in her diary.\n");
        QTest::newRow("the heading is a sentence of its own")
            << QStringLiteral("1\n") << sentence << QStringLiteral("Chapter 1\n");
        QTest::newRow("a paragraph of three lines")
            << QStringLiteral("loaf") << paragraph
            << QStringLiteral("The baker handed her a warm loaf and she thanked him. Then she stopped by the "
                              "river and wrote "
                              "in her diary.\n");
        QTest::newRow("the last paragraph")
            << QStringLiteral("awake") << paragraph
            << QStringLiteral("Morning came early to the little town and everyone was awake.");
        QTest::newRow("a word") << QStringLiteral("diary") << word << QStringLiteral("diary");
        QTest::newRow("a character") << QStringLiteral("y.") << character << QStringLiteral("y");
    }

    void unitsFollowTheText()
    {
        QFETCH(QString, at);
        QFETCH(int, unit);
        QFETCH(QString, expected);
        const PageReading reading(story());
        const int offset = int(storyRead.indexOf(at));
        QVERIFY(offset >= 0);
        const auto [from, to] = reading.rangeAt(offset, PageReading::Unit(unit));
        QCOMPARE(reading.text().mid(from, to - from), expected);
    }

    // Past the last character a caret is on the last line, and there is no word.
    void theEndOfThePageIsOnItsLastLine()
    {
        const PageReading reading(story());
        const auto [from, to] = reading.rangeAt(reading.size(), PageReading::Unit::Line);
        QCOMPARE(reading.text().mid(from, to - from), QStringLiteral("everyone was awake."));
        QCOMPARE(reading.rangeAt(reading.size(), PageReading::Unit::Word),
            qMakePair(reading.size(), reading.size()));
        QCOMPARE(PageReading().rangeAt(0, PageReading::Unit::Line), qMakePair(0, 0));
    }

    // Every character lies in the run asked for at its offset, so a line is
    // read to its last character; a highlight is a run of its own, with the
    // space between its words.
    void runsCoverEveryCharacter()
    {
        const int warm = int(storyRead.indexOf(QStringLiteral("warm loaf")));
        // "warm loaf" on the second line: 9 code units from column `column`.
        const int column = int(QStringLiteral("The baker handed her a ").size());
        const QColor yellow(255, 220, 0);
        const PageReading reading(
            story(), { { { QRectF(50 + column * 6 - 1, 89, 9 * 6 + 2, 14) }, yellow } });
        for (int k = 0; k < reading.size(); ++k) {
            const PageReading::Run run = reading.runAt(k);
            QVERIFY2(run.from <= k && k < run.to,
                qPrintable(QStringLiteral("offset %1 in run [%2, %3)").arg(k).arg(run.from).arg(run.to)));
        }
        QCOMPARE(reading.runAt(0), (PageReading::Run { 0, warm, QColor() }));
        QCOMPARE(reading.runAt(warm + 4), (PageReading::Run { warm, warm + 9, yellow }));
        QCOMPARE(reading.runAt(warm + 9), (PageReading::Run { warm + 9, reading.size(), QColor() }));
        QCOMPARE(PageReading(story()).runAt(17), (PageReading::Run { 0, reading.size(), QColor() }));
    }

    // A space fills the gap between its words; a line end stands after its
    // line's last letter; neither is an empty box.
    void spacesHaveAPlaceOnThePage_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QRectF>("expected");
        QTest::newRow("between two words") << QStringLiteral("The") << QRectF(68, 90, 6, 12);
        QTest::newRow("a wrapped line's end") << QStringLiteral("and she") << QRectF(290, 90, 3, 12);
    }

    void spacesHaveAPlaceOnThePage()
    {
        QFETCH(QString, before);
        QFETCH(QRectF, expected);
        const PageReading reading(story());
        const int offset = int(storyRead.indexOf(before) + before.size());
        QCOMPARE(reading.characterBox(offset), expected);
        QCOMPARE(reading.characterBox(offset + 1).isEmpty(), false);
    }
};
LIRABEL_TEST(PageReadingTests);

#include "tst_PageReading.moc"
