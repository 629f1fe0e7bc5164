/*
 * Checks how running text is cut into sentences and how a sentence is found again in the page it
 * came from. The segmenter takes a string and a locale; its results are compared as strings and,
 * for dialogue, also as spans into the same text. NarrationText adds the range of each sentence,
 * or of a searched phrase, within the page. Offsets are QString positions, so UTF-16 units, with
 * the end excluded. Table-driven tests get their rows from the method of the same name ending in
 * _data.
 */
#include "LirabelUI/narration/NarrationText.h"
#include "LirabelUI/narration/SentenceSegmenter.h"
#include "tests/support/TestRegistry.h"

#include <QtTest>

class SentenceSegmenterTests : public QObject
{
    Q_OBJECT
private slots:
    void blankTextGivesNothing()
    {
        QVERIFY(SentenceSegmenter::sentences("").isEmpty());
        QVERIFY(SentenceSegmenter::sentences(" \n\t ").isEmpty());
        QVERIFY(NarrationText::sentences("").empty());
        QVERIFY(NarrationText::sentences("  \n ").empty());
    }

    void cutsFrenchSentences()
    {
        // Leading spaces are dropped and the line break counts as an ordinary gap. The space
        // French sets before "?" and "!" stays in the sentence, and the full stops of "M." and
        // "Mme." end nothing.
        const QStringList s = SentenceSegmenter::sentences(
            "  Il pleut.  Vient-il ?\nOui ! M. Dupont arrive. Mme. Durand aussi.", QLocale("fr_FR"));
        // The parentheses keep the commas inside the braces from splitting the macro's arguments.
        QCOMPARE(s, (QStringList{"Il pleut.", "Vient-il ?", "Oui !", "M. Dupont arrive.", "Mme. Durand aussi."}));
    }

    void mendsAbbreviations_data()
    {
        QTest::addColumn<QStringList>("pieces");
        QTest::addColumn<QStringList>("expected");
        // Joining goes on as long as the piece just added is itself an abbreviation: "Mme." takes
        // "M.", which takes "Durand est là.", with one space at each join.
        QTest::newRow("chained") << QStringList{"Mme.", "M.", "Durand est là."} << QStringList{"Mme. M. Durand est là."};
        QTest::newRow("no full stop after") << QStringList{"M.", "Dupont"} << QStringList{"M. Dupont"};
        QTest::newRow("question") << QStringList{"Dr.", "Who?"} << QStringList{"Dr. Who?"};
        // "etc." ends in a full stop like "M.", yet nothing is joined to it: the shape of a piece
        // is not enough, it has to be a known abbreviation.
        QTest::newRow("not in table") << QStringList{"etc.", "Fin."} << QStringList{"etc.", "Fin."};
        QTest::newRow("piece has a space") << QStringList{"Dr. Martin.", "Bien."} << QStringList{"Dr. Martin.", "Bien."};
        QTest::newRow("last piece alone") << QStringList{"Voir.", "p."} << QStringList{"Voir.", "p."};
        QTest::newRow("full stop alone") << QStringList{".", "Suite."} << QStringList{".", "Suite."};
        QTest::newRow("case ignored") << QStringList{"MR.", "Smith."} << QStringList{"MR. Smith."};
        QTest::newRow("accented") << QStringList{"éd.", "Gallimard."} << QStringList{"éd. Gallimard."};
        QTest::newRow("stops after non-abbreviation") << QStringList{"M.", "Dupont.", "Fin."} << QStringList{"M. Dupont.", "Fin."};
    }
    void mendsAbbreviations()
    {
        QFETCH(QStringList, pieces);
        QFETCH(QStringList, expected);
        QCOMPARE(SentenceSegmenter::mendAbbreviations(pieces), expected);
    }

    // Dialogue as novels set it: the closing mark and the words that say
    // who spoke stay with the sentence they close.
    void dialogueStaysWhole_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        // The "?" does not cut, because a small letter follows the closing mark; the cut comes
        // after "contrôleur." instead. In "question without a tag" the same quote is followed by a
        // capital and the cut falls right after "»".
        QTest::newRow("question and tag")
            << "fr_FR"
            << "« Êtes-vous certaine ? » demanda le contrôleur. Elle sourit."
            << QStringList { "« Êtes-vous certaine ? » demanda le contrôleur.", "Elle sourit." };
        QTest::newRow("question and tag, no-break spaces")
            << "fr_FR" << u"« Êtes-vous certaine ? » demanda le contrôleur."_qs
            << QStringList { u"« Êtes-vous certaine ? » demanda le contrôleur."_qs };
        QTest::newRow("cry and tag") << "fr_FR"
                                     << "« Quelle joie ! » s'écria-t-elle. Puis elle rit."
                                     << QStringList { "« Quelle joie ! » s'écria-t-elle.", "Puis elle rit." };
        QTest::newRow("question without a tag")
            << "fr_FR"
            << "« Êtes-vous certaine ? » Elle ne répondit pas."
            << QStringList { "« Êtes-vous certaine ? »", "Elle ne répondit pas." };
        QTest::newRow("cry without a tag")
            << "fr_FR"
            << "« Viens ! » Il partit." << QStringList { "« Viens ! »", "Il partit." };
        QTest::newRow("punctuation after the mark")
            << "fr_FR"
            << "« Viens ! ». Il partit." << QStringList { "« Viens ! ».", "Il partit." };
        QTest::newRow("nested quotes")
            << "fr_FR"
            << "« Il m'a dit : “Viens !” » répondit-elle. Puis elle partit."
            << QStringList { "« Il m'a dit : “Viens !” » répondit-elle.", "Puis elle partit." };
        QTest::newRow("a dash and no quotes")
            << "fr_FR"
            << "— Vraiment ? demanda-t-il. Puis il sortit."
            << QStringList { "— Vraiment ? demanda-t-il.", "Puis il sortit." };
        QTest::newRow("a question, then a capital")
            << "fr_FR"
            << "Qui est là ? Personne." << QStringList { "Qui est là ?", "Personne." };
        QTest::newRow("an abbreviation before a quote")
            << "fr_FR"
            << "M. « Dupont » arrive. Il salue." << QStringList { "M. « Dupont » arrive.", "Il salue." };
        // "Dr." is followed by the closing mark, not by a name, so it must not pull "Il se tut."
        // into the sentence.
        QTest::newRow("an abbreviation inside the quote")
            << "fr_FR"
            << "« Je l'ai vu chez le Dr. » Il se tut."
            << QStringList { "« Je l'ai vu chez le Dr. »", "Il se tut." };
        QTest::newRow("English question and tag")
            << "en_US"
            << "“Are you sure?” she asked. He nodded."
            << QStringList { "“Are you sure?” she asked.", "He nodded." };
        // A straight quote looks the same at both ends. The one before "Wait" opens and goes with
        // the sentence after the gap; the one after "!" closes and stays with its own.
        QTest::newRow("English straight quotes")
            << "en_US"
            << "He left. \"Wait!\" she cried." << QStringList { "He left.", "\"Wait!\" she cried." };
        QTest::newRow("English quotes, spaced")
            << "en_US"
            << "\" Are you sure? \" she asked." << QStringList { "\" Are you sure? \" she asked." };
        QTest::newRow("English nested") << "en_US"
                                        << "“She said ‘Run!’” he told us. We ran."
                                        << QStringList { "“She said ‘Run!’” he told us.", "We ran." };
        QTest::newRow("English cry, then a capital")
            << "en_US"
            << "“Stop!” He ran." << QStringList { "“Stop!”", "He ran." };
        // The same mark closes the inner quote in "English nested", but here it begins a word and
        // must not be pulled back onto "He left."
        QTest::newRow("an apostrophe opens no quote")
            << "en_US"
            << "He left. ’Twas late." << QStringList { "He left.", "’Twas late." };
    }
    void dialogueStaysWhole()
    {
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        QCOMPARE(SentenceSegmenter::sentences(text, QLocale(locale)), expected);
        // The places of the sentences hold the same text.
        QStringList placed;
        // A span excludes its end, so to minus from is the length. A span that took in the gap
        // between two sentences would fail here.
        for (const SentenceSegmenter::Span &span : SentenceSegmenter::sentenceSpans(text, QLocale(locale)))
            placed << text.mid(span.from, span.to - span.from);
        QCOMPARE(placed, expected);
        for (const QString &sentence : expected)
            QVERIFY2(!QStringLiteral("»”").contains(sentence.front()), qPrintable(sentence));
    }

    void locatesSentencesAcrossLineBreaks()
    {
        const QString page = "Le chat dort.\nIl rêve\nd'une souris.   Le chat dort.";
        const auto s = NarrationText::sentences(page, QLocale("fr_FR"));
        QCOMPARE(s.size(), size_t(3));
        // The text to speak has a space where the page has a line break, while the range keeps the
        // page's own characters, from 14 to 35.
        QCOMPARE(s[1].text, QStringLiteral("Il rêve d'une souris."));
        QCOMPARE(page.mid(s[1].range.lower, s[1].range.length()), QStringLiteral("Il rêve\nd'une souris."));
        // the repeated sentence is found after the previous one, not at its first occurrence
        QCOMPARE(s[0].range, (TextRange{0, 13}));
        QCOMPARE(s[2].range.lower, page.lastIndexOf("Le chat"));
    }

    void searchNeedsTheWordsInThatForm()
    {
        const QString page = "Premier mot inter-\nrompu ici. Deuxième phrase.";
        // A word broken over two lines is not mended, so "interrompu" is not found. A space in the
        // phrase does match the line break: "mot" starts at 8 and "rompu" ends at 24.
        QCOMPARE(NarrationText::range("mot interrompu ici.", page, 0), std::nullopt);
        QCOMPARE(NarrationText::range("mot inter- rompu", page, 0), (TextRange{8, 24}));
        QCOMPARE(NarrationText::range("Deuxième phrase.", page, 0), (TextRange{30, 46}));
    }

    void countsUtf16Offsets()
    {
        const QString page = QStringLiteral("😀😀\n Bonjour. Au revoir.");
        const auto s = NarrationText::sentences(page);
        QCOMPARE(s.size(), size_t(2));
        // Each emoji takes two units, so the line break is at 4 and "Bonjour." runs from 6 to 14.
        // With no punctuation of their own, the emoji belong to the first sentence.
        QCOMPARE(s[0].range, (TextRange{0, 14}));
        QCOMPARE(s[1].range, (TextRange{15, 25}));
        QCOMPARE(page.mid(s[1].range.lower, s[1].range.length()), QStringLiteral("Au revoir."));
    }

    void searchRejectsImpossibleStarts()
    {
        const QString page = QStringLiteral("a😀b (1) vaut 3.5 ici");
        QCOMPARE(NarrationText::range("a", page, page.size()), std::nullopt);
        QCOMPARE(NarrationText::range("b", page, 2), std::nullopt); // inside the surrogate pair
        QCOMPARE(NarrationText::range("b", page, -1), std::nullopt);
        QCOMPARE(NarrationText::range("  ", page, 0), std::nullopt);
        // Two spaces in the phrase match the single one in the page, and the parentheses are
        // literal too.
        QCOMPARE(NarrationText::range("(1)  vaut 3.5", page, 0), (TextRange{5, 17}));
        QCOMPARE(NarrationText::range("3x5", page, 0), std::nullopt); // "." is literal
        const QString decomposed = QStringLiteral("e\u0301t\u00e9 e");
        QCOMPARE(NarrationText::range("e", decomposed, 1), std::nullopt); // inside "é" (e + U+0301)
        // The single-character "é" at 3 does not pass for an "e", so the match is the last letter,
        // at 5.
        QCOMPARE(NarrationText::range("e", decomposed, 2), (TextRange{5, 6}));
    }
};
LIRABEL_TEST(SentenceSegmenterTests);

#include "tst_SentenceSegmenter.moc"
