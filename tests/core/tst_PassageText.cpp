/*
 * Feeds passages with stray white space to PassageText::normalized and compares the whole result,
 * ends included. Runs of spaces, tabs and breaks shrink to one space, and a break before closing
 * punctuation leaves none.
 */
#include "LirabelUI/core/PassageText.h"
#include "tests/support/TestRegistry.h"

#include <QtTest>

// A passage reaches the translation sheet and the vocabulary as it reads,
// not as the page or the engine spaced it.
class PassageTextTests : public QObject
{
    Q_OBJECT

private slots:
    void whiteSpaceIsTheReader_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("line break of the page") << "I learned it by\nheart."
                                                << "I learned it by heart.";
        QTest::newRow("a break between spaces") << "  by \r\n heart.  "
                                                      << "by heart.";
        QTest::newRow("doubled spaces of the engine") << "Il l'a connu  de mémoire.   Il"
                                                      << "Il l'a connu de mémoire. Il";
        QTest::newRow("full stop on a line of its own") << "J'ai appris le poème de mémoire\n."
                                                        << "J'ai appris le poème de mémoire.";
        QTest::newRow("comma after a break") << "Oui\n, dit-il"
                                             << "Oui, dit-il";
        // Qt counts both of these characters as white space, so QString::simplified would turn
        // them into plain spaces and a line could then break before the punctuation.
        QTest::newRow("French no-break space kept")
            << u"Vraiment\u202F? Oui\u00A0!"_qs << u"Vraiment\u202F? Oui\u00A0!"_qs;
        // Dropping the space before any full stop would give "about.5 of it".
        QTest::newRow("a decimal number keeps its space") << "about .5 of it"
                                                          << "about .5 of it";
        QTest::newRow("tab") << "one\ttwo"
                             << "one two";
        // Nothing but white space gives an empty text, not a single space.
        QTest::newRow("only white space") << " \n\t "
                                          << "";
    }
    void whiteSpaceIsTheReader()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(PassageText::normalized(text), expected);
    }
};

LIRABEL_TEST(PassageTextTests);
#include "tst_PassageText.moc"
