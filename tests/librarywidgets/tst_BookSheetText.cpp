/*
 * Pins down the pure text functions behind the book sheet, with no widget involved. HTML
 * descriptions and audiobook track lengths go through data tables, one input and one expected
 * string per row, while volume numbers and ratings are compared directly. Much of the input is
 * awkward on purpose: entities escaped twice, unknown tags, missing, infinite or huge numbers. For
 * a number that cannot be shown, the expected result is an empty string or a summary without its
 * length, not an error.
 */
#include "LirabelUI/library/Audiobook.h"
#include "LirabelUI/library/widgets/BookSheetText.h"
#include "tests/support/TestRegistry.h"

#include <QtTest>

#include <limits>

// The texts the sheet derives: description to plain text, the audiobook
// summary, the volume and the stars.
class BookSheetTextTests : public QObject
{
    Q_OBJECT

private slots:
    void plainText_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("text");
        // A paragraph boundary becomes one blank line and a br a single line break.
        QTest::newRow("paragraphs and breaks") << "Deux&nbsp;mots</p><p>Mot<br/>Fin"
                                               << "Deux mots\n\nMot\nFin";
        QTest::newRow("escaped comparison stays") << "a &lt; b et c &gt; d"
                                                  << "a < b et c > d";
        // Two levels of escaping are undone: &amp;lt; becomes &lt;, then <. The space after the
        // sign keeps it from being taken for a tag.
        QTest::newRow("escaped twice comparison") << "x &amp;lt; y"
                                                  << "x < y";
        // Tags are removed after decoding too, so markup that arrives escaped does not show up as
        // text.
        QTest::newRow("escaped tag removed") << "&lt;b&gt;gras&lt;/b&gt;"
                                             << "gras";
        QTest::newRow("tag escaped twice removed") << "&amp;lt;i&amp;gt;mot&amp;lt;/i&amp;gt;"
                                                   << "mot";
        // Only known HTML elements are stripped; other words in angle brackets are kept as the
        // writer's own text.
        QTest::newRow("unknown element kept") << "un <machin> ici"
                                              << "un <machin> ici";
        QTest::newRow("other entities kept") << "&eacute;t&eacute; &#233; &#39;"
                                             << "&eacute;t&eacute; &#233; '";
        // The closing div and the br that follows it give one line break together, not two.
        QTest::newRow("attributes and case") << "<DIV class=\"x\">A</DIV><BR clear=all>B"
                                             << "A\nB";
        QTest::newRow("blank runs collapse") << "<p>A</p><p></p><p></p><p>B</p>"
                                             << "A\n\nB";
        QTest::newRow("nothing left") << "<p> </p>"
                                      << "";
        QTest::newRow("arrow text stays") << "1 -> 2 <- 3"
                                          << "1 -> 2 <- 3";
    }
    void plainText()
    {
        QFETCH(QString, html);
        QFETCH(QString, text);
        QCOMPARE(BookSheetText::plainText(html), text);
    }

    void audiobookSummary_data()
    {
        QTest::addColumn<QList<double>>("durations"); // a negative entry stands for none
        QTest::addColumn<QString>("summary");
        // Two tracks without a length still count as chapters, but the summary then leaves the
        // time out.
        QTest::newRow("no durations") << QList<double> { -1, -1 } << "2 chapitres";
        // The length as the player shows it, seconds included.
        QTest::newRow("45 s") << QList<double> { 45 } << "1 chapitre · 0:45";
        QTest::newRow("17 s in three") << QList<double> { 5, 6, 6 } << "3 chapitres · 0:17";
        QTest::newRow("60 s") << QList<double> { 60 } << "1 chapitre · 1:00";
        QTest::newRow("93 s in three") << QList<double> { 31, 31, 31 } << "3 chapitres · 1:33";
        // 59 × 60 + 59 = 3599 is the last length written without hours; one second more switches
        // to h:mm:ss.
        QTest::newRow("3599 s") << QList<double> { 3599 } << "1 chapitre · 59:59";
        QTest::newRow("3600 s") << QList<double> { 3600 } << "1 chapitre · 1:00:00";
        QTest::newRow("5400 s in three") << QList<double> { 1800, 1800, 1800 } << "3 chapitres · 1:30:00";
        QTest::newRow("infinite") << QList<double> { std::numeric_limits<double>::infinity() }
                                  << "1 chapitre";
        // Finite, yet far too large to be written as a time, so it is treated like the infinite
        // row.
        QTest::newRow("huge") << QList<double> { 1e300 } << "1 chapitre";
    }
    void audiobookSummary()
    {
        QFETCH(QList<double>, durations);
        QFETCH(QString, summary);
        Audiobook book;
        int number = 0;
        for (const double duration : durations) {
            Audiobook::Track track;
            track.file = QStringLiteral("%1.mp3").arg(++number);
            track.title = track.file;
            // Infinity passes this test and reaches the summary as a real duration; only the
            // negative entries leave the field unset.
            if (duration >= 0)
                track.duration = duration;
            book.tracks.append(track);
        }
        QCOMPARE(BookSheetText::audiobookSummary(book), summary);
    }

    void volumeAndStars()
    {
        // The fraction is dropped, not rounded: 1.5 gives tome 1.
        QCOMPARE(BookSheetText::volumeText(1.5), QStringLiteral(", tome 1"));
        QCOMPARE(BookSheetText::volumeText(2.0), QStringLiteral(", tome 2"));
        QCOMPARE(BookSheetText::volumeText(std::nullopt), QString());
        QCOMPARE(BookSheetText::volumeText(std::numeric_limits<double>::quiet_NaN()), QString());
        QCOMPARE(BookSheetText::volumeText(1e30), QString());
        // Ratings go to the nearest whole star, halves upwards: 4.5 gives five stars, 0.4 gives
        // none.
        QCOMPARE(BookSheetText::starsText(4.5), QString(5, QChar(0x2605)));
        QCOMPARE(BookSheetText::starsText(0.4), QString());
        QCOMPARE(BookSheetText::starsText(0), QString());
        QCOMPARE(BookSheetText::starsText(std::numeric_limits<double>::infinity()), QString());
    }
};

LIRABEL_TEST(BookSheetTextTests);

#include "tst_BookSheetText.moc"
