/*
 * Checks how ReadingText turns page strings into one continuous text and maps positions between
 * the two. The first two table tests compare only the resulting text, for line ends inside one
 * page and then for the joins between pages. The last two tests also check the mapping: place()
 * goes from an offset in the reading to a page and offset, offsetOf() goes back, and pageStart()
 * and pageEnd() give each page's range. No state is shared, since each test builds its own
 * ReadingText from literals.
 */
#include "LirabelPlatform/pdf/ReadingText.h"
#include "tests/support/TestRegistry.h"

#include <QtTest>

// A page's text as it is read aloud, translated and told to a screen reader:
// words cut by the line's end whole again, hyphens that belong to the word
// kept, running page numbers left out, every character still pointing at
// the one it was on the page.
class ReadingTextTests : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs this slot with hyphenatedLineEnds() by the _data suffix and runs that test
    // once per row. Values are streamed in the order of the addColumn calls, the page first and
    // the expected reading second.
    void hyphenatedLineEnds_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("read");
        // Cut by hyphenation: the halves make one word again.
        QTest::newRow("aventure") << "Elle aimait les romans d'aven-\nture et les longues promenades."
                                  << "Elle aimait les romans d'aventure et les longues promenades.";
        QTest::newRow("châtaignes") << "des châtai-\ngnes grillées"
                                    << "des châtaignes grillées";
        QTest::newRow("ferment") << "les grilles se fer-\nment très tôt"
                                 << "les grilles se ferment très tôt";
        // "ci" is a particle in "celui-ci" below, so the second half alone can't decide: "mer-"
        // joins and "celui-" keeps its hyphen. The next four rows do the same with "le", "leur",
        // "tu" and "ce".
        QTest::newRow("merci, not a particle") << "Il dit mer-\nci."
                                               << "Il dit merci.";
        QTest::newRow("ville, not a pronoun") << "toute la vil-\nle dormait"
                                              << "toute la ville dormait";
        QTest::newRow("valeur, not a pronoun") << "sa va-\nleur"
                                               << "sa valeur";
        QTest::newRow("vertu, not a pronoun") << "une ver-\ntu rare"
                                              << "une vertu rare";
        QTest::newRow("force, not a particle") << "la for-\nce du vent"
                                               << "la force du vent";
        QTest::newRow("hyphenated") << "a hyphen-\nated word"
                                    << "a hyphenated word";
        // Both halves, "excel" and "lent", are English words by themselves, so finding each half
        // to be a word is no reason to keep the hyphen.
        QTest::newRow("excellent") << "an excel-\nlent idea"
                                   << "an excellent idea";
        // U+00AD marks a possible cut and is never part of the spelling, so it goes together with
        // the line feed.
        QTest::newRow("a soft hyphen") << u"des châtai\u00AD\ngnes"_qs << "des châtaignes";
        // Blanks on either side of the line feed go with the cut; otherwise they would split the
        // joined word.
        QTest::newRow("spaces around the cut") << "des châtai-  \n  gnes"
                                               << "des châtaignes";
        // The hyphen is the word's own: the line's end goes, the hyphen stays.
        QTest::newRow("inverted pronoun") << "« Êtes-\nvous certaine ? »"
                                          << "« Êtes-vous certaine ? »";
        // Two hyphens in one word: the one inside the line is untouched, and the one at the cut
        // stays because a pronoun follows.
        QTest::newRow("inverted pronoun after t") << "Y a-t-\nil quelqu'un ?"
                                                  << "Y a-t-il quelqu'un ?";
        QTest::newRow("cut before the t") << "Y a-\nt-il quelqu'un ?"
                                          << "Y a-t-il quelqu'un ?";
        QTest::newRow("said she") << "dit-\nelle doucement"
                                  << "dit-elle doucement";
        QTest::newRow("est-ce") << "Est-\nce vrai ?"
                                << "Est-ce vrai ?";
        QTest::newRow("celui-ci") << "celui-\nci est à moi"
                                  << "celui-ci est à moi";
        QTest::newRow("an imperative's object") << "Donne-\nle moi"
                                                << "Donne-le moi";
        QTest::newRow("as-tu") << "As-\ntu faim ?"
                               << "As-tu faim ?";
        // "le" ends a cut word in "vil-le" above, but here it is itself followed by a hyphen, so
        // the compound continues and both hyphens stay.
        QTest::newRow("compound going on") << "Dis-\nle-moi."
                                           << "Dis-le-moi.";
        QTest::newRow("arc-en-ciel") << "un arc-\nen-ciel"
                                     << "un arc-en-ciel";
        QTest::newRow("elided word after") << "un chef-\nd'œuvre"
                                           << "un chef-d'œuvre";
        // Same first half as "portefeuille" in the "seen whole" row. Nothing else on this page
        // spells the word, so the hyphen stays here, while there the whole word seen later removes
        // it.
        QTest::newRow("porte-monnaie") << "Il ouvrit son porte-\nmonnaie."
                                       << "Il ouvrit son porte-monnaie.";
        QTest::newRow("numbers in words") << "Elle avait vingt-\ndeux ans."
                                          << "Elle avait vingt-deux ans.";
        QTest::newRow("English numbers") << "twenty-\nfive years"
                                         << "twenty-five years";
        QTest::newRow("a capital after") << "Il parla à Jean-\nPierre."
                                         << "Il parla à Jean-Pierre.";
        QTest::newRow("digits") << "les années 1939-\n1945"
                                << "les années 1939-1945";
        QTest::newRow("a digit after letters") << "le COVID-\n19 arriva"
                                               << "le COVID-19 arriva";
        QTest::newRow("English compound") << "a well-\nknown fact"
                                          << "a well-known fact";
        QTest::newRow("mother-in-law") << "his mother-\nin-law"
                                       << "his mother-in-law";
        // The character itself is kept: U+2011 must come out as U+2011, not as a plain hyphen.
        QTest::newRow("a non-breaking hyphen") << u"Êtes\u2011\nvous"_qs << u"Êtes\u2011vous"_qs;
        // The book's own spelling elsewhere on the page settles it.
        QTest::newRow("seen whole") << "Un porte-\nfeuille usé. Le portefeuille était vide."
                                    << "Un portefeuille usé. Le portefeuille était vide.";
        QTest::newRow("seen with its hyphen") << "Une belle-\nsœur. Sa belle-sœur riait."
                                              << "Une belle-sœur. Sa belle-sœur riait.";
        // A dash binds no word: the line's end stays.
        QTest::newRow("a spaced hyphen") << "Il attendit -\nrien ne vint."
                                         << "Il attendit -\nrien ne vint.";
        QTest::newRow("an en dash") << u"Il attendit \u2013\nrien."_qs << u"Il attendit \u2013\nrien."_qs;
        // Unlike the two rows before, no space precedes the dash. The line feed must stay even
        // when the dash touches the word.
        QTest::newRow("an em dash") << u"He waited\u2014\nnothing came."_qs
                                    << u"He waited\u2014\nnothing came."_qs;
        // What follows the cut is a quotation mark, not a letter or digit, so there is no second
        // half to join and both hyphen and line feed stay.
        QTest::newRow("a hyphen before a quote") << "des mots-\n« clés »"
                                                 << "des mots-\n« clés »";
        QTest::newRow("a plain line end") << "Il dormait\nprofondément."
                                          << "Il dormait\nprofondément.";
    }
    void hyphenatedLineEnds()
    {
        QFETCH(QString, page);
        QFETCH(QString, read);
        // The one string becomes a list of one page, so no join between pages plays a part here.
        QCOMPARE(ReadingText({ page }).text(), read);
        // A selection's lines read the same.
        QCOMPARE(ReadingText::ofPassage(page).text(), read);
    }

    void pagesFollowOneAnother_data()
    {
        QTest::addColumn<QStringList>("pages");
        QTest::addColumn<QString>("read");
        QTest::newRow("a word cut at the page's end") << QStringList { "Elle mangeait des châtai-",
            "gnes grillées." } << "Elle mangeait des châtaignes grillées.";
        // The page numbers stand between the two halves, so they must be out of the way before the
        // halves can meet: "châtai-", 12, 13, "gnes" reads as one word.
        QTest::newRow("cut under a footer, over a header") << QStringList { "Elle mangeait des châtai-\n12",
            "13\ngnes grillées." } << "Elle mangeait des châtaignes grillées.";
        QTest::newRow("a compound cut at the page's end") << QStringList { "« Êtes-",
            "vous certaine ? » demanda le contrôleur." } << "« Êtes-vous certaine ? » demanda le contrôleur.";
        // With no word to join, a single line feed separates the pages.
        QTest::newRow("a sentence going on")
            << QStringList { "The ship left at", "dawn." } << "The ship left at\ndawn.";
        // Numbers go from the top and the bottom of a page, also when set between dashes as in "-
        // 7 -".
        QTest::newRow("running page numbers") << QStringList { "- 7 -\nThe ship left.\n7",
            "8\nNobody waved.\n8" } << "The ship left.\nNobody waved.";
        // 1865 starts the page's last line but shares it with words; only a number alone on its
        // line is a running one.
        QTest::newRow("a number in the text stays")
            << QStringList { "It was\n1865 and nobody waved." } << "It was\n1865 and nobody waved.";
    }
    void pagesFollowOneAnother()
    {
        QFETCH(QStringList, pages);
        QFETCH(QString, read);
        QCOMPARE(ReadingText(pages).text(), read);
    }

    // A page without text reads as the words given for it, apart from the
    // pages around it; without words it reads as nothing.
    void aPageWithoutTextReadsAsItsWords()
    {
        // Two kinds of page without text: an empty one, and one holding nothing but its page
        // number.
        const QStringList pages { "Fin du chapitre.", QString(), "12", "Début." };
        const ReadingText said(pages, QStringLiteral("Page sans texte."));
        QCOMPARE(said.text(), QStringLiteral("Fin du chapitre.\nPage sans texte.\nPage sans texte.\nDébut."));
        // "sans" is at 22 in the reading, five characters into the given words, yet its place is
        // offset 0 of page 1: those words have no characters on the page to point at.
        QCOMPARE(said.place(int(said.text().indexOf(QStringLiteral("sans")))), (ReadingText::Place { 1, 0 }));
        // Page 2 gets its own copy of the words, starting at 34, so the last "Page" is the one to
        // find.
        QCOMPARE(said.pageStart(2), int(said.text().lastIndexOf(QStringLiteral("Page"))));
        // Both pages vanish along with their separators, leaving one line feed rather than three.
        QCOMPARE(ReadingText(pages).text(), QStringLiteral("Fin du chapitre.\nDébut."));
    }

    // Every character read points at its page character: the joined word's
    // second half at the next line, a character left out at what follows.
    void placesPointIntoThePages()
    {
        const QStringList pages { "des châtai-\ngnes. Puis", "12\nla nuit." };
        const ReadingText reading(pages);
        QCOMPARE(reading.text(), QStringLiteral("des châtaignes. Puis\nla nuit."));
        const int g = int(reading.text().indexOf(QLatin1Char('g')));
        // "des châtai" fills 0 to 9 in both texts. On the page the hyphen is 10 and the line feed
        // 11, so the g read at 10 comes from 12.
        QCOMPARE(reading.place(g), (ReadingText::Place { 0, 12 }));
        QCOMPARE(reading.offsetOf({ 0, 10 }), g); // the hyphen reads as the letter after it
        QCOMPARE(reading.offsetOf({ 0, 11 }), g); // and so does the line's end
        const int la = int(reading.text().indexOf(QStringLiteral("la")));
        QCOMPARE(reading.place(la), (ReadingText::Place { 1, 3 }));
        QCOMPARE(reading.offsetOf({ 1, 0 }), la); // the header reads as the text under it
        // The line feed between the pages is the first page's end.
        QCOMPARE(reading.place(la - 1), (ReadingText::Place { 0, int(pages[0].size()) }));
        QCOMPARE(reading.pageStart(0), 0);
        // The end is exclusive: it is the offset of the separating line feed, 20, and the next
        // page starts at 21.
        QCOMPARE(reading.pageEnd(0), la - 1);
        QCOMPARE(reading.pageStart(1), la);
        QCOMPARE(reading.pageEnd(1), reading.size());
        // The offset one past the last character, 29, is valid too and maps to the end of the last
        // page, 11.
        QCOMPARE(reading.place(reading.size()), (ReadingText::Place { 1, int(pages[1].size()) }));
    }
};
// A Q_OBJECT class declared in a .cpp needs its moc output included after it, as below; Qt Test
// finds the private slots through that meta-object.
LIRABEL_TEST(ReadingTextTests);

#include "tst_ReadingText.moc"
