/*
 * Checks the plain values that narration hands around: language tags and voice labels, states,
 * segments and foci. No narrator runs here; values are built in place, then reduced, labelled or
 * compared. Equality has to see each change of case or payload, since two values that wrongly
 * compare equal would hide a change.
 */
#include "LirabelUI/core/NarrationFocus.h"
#include "LirabelUI/core/NarrationSegment.h"
#include "LirabelUI/core/NarrationVoice.h"
#include "LirabelUI/narration/NarrationState.h"
#include "tests/support/TestRegistry.h"

#include <QtTest>

class NarrationModelTests : public QObject
{
    Q_OBJECT
private slots:
    void primarySubtag_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("expected");
        // Spaces are trimmed, an underscore separates like a hyphen, and the result is in lower
        // case.
        QTest::newRow("underscore and spaces") << " en_US " << "en";
        QTest::newRow("upper case") << "PT-br" << "pt";
        QTest::newRow("script") << "zh-Hans" << "zh";
        QTest::newRow("empty") << "" << "";
        // No part holds any text, so the result is empty.
        QTest::newRow("only hyphens") << "---" << "";
        // Empty parts are passed over: the first one with text counts, not the first one.
        QTest::newRow("leading hyphen") << "-de-" << "de";
    }
    void primarySubtag()
    {
        QFETCH(QString, tag);
        QFETCH(QString, expected);
        QCOMPARE(NarrationVoice::primarySubtag(tag), expected);
    }

    void voiceMatchesByPrimarySubtag()
    {
        const NarrationVoice british{"v", "Kate", "en_GB", false};
        QVERIFY(british.matches("en-US"));
        QVERIFY(british.matches("EN"));
        QVERIFY(!british.matches("fr-FR"));
        // Both tags reduce to an empty subtag, and two empty subtags match.
        QVERIFY((NarrationVoice{"x", "X", "", false}.matches("")));
    }

    void labelNamesLanguageAndQuality()
    {
        const NarrationVoice enhanced{"v", "Amélie", "fr-FR", true};
        const QString label = enhanced.label();
        QVERIFY2(label.startsWith("Amélie · "), qPrintable(label));
        QVERIFY2(label.endsWith(" · Améliorée"), qPrintable(label));
        QVERIFY2(!label.contains("fr-FR"), qPrintable(label)); // a real language name

        // A language without a known name shows its tag as written, and an ordinary voice gets no
        // quality at the end.
        const NarrationVoice unknown{"v", "Robot", "qq-ZZ", false};
        QCOMPARE(unknown.label(), QStringLiteral("Robot · qq-ZZ"));

        // A voice named after its language says it once, in French.
        const NarrationVoice belgian{"roa/fr-BE", NarrationVoice::languageName("fr-BE"), "fr-BE", false};
        QCOMPARE(belgian.label(), QStringLiteral("Français (Belgique)"));
    }

    void statesCompareByCaseAndPayload()
    {
        NarrationState::Utterance u{"Bonjour.", "3", 0.5, TextRange{0, 7}, {}, {}};
        // The payload is the same on both sides, so only the case tells them apart.
        QVERIFY(NarrationState::speaking(u) != NarrationState::paused(u));
        QVERIFY(NarrationState::speaking(u) == NarrationState::speaking(u));
        auto other = u;
        // Only the spoken range moves, as it does from word to word within a sentence; the states
        // must differ all the same.
        other.spokenRange = TextRange{0, 3};
        QVERIFY(NarrationState::speaking(u) != NarrationState::speaking(other));
        QVERIFY(NarrationState::failed("a") == NarrationState::failed("a"));
        QVERIFY(NarrationState::failed("a") != NarrationState::failed("b"));
        QVERIFY(NarrationState::idle() == NarrationState());
        QVERIFY(NarrationState::idle() != NarrationState::preparing());
        QVERIFY(NarrationState::preparing() != NarrationState::finished());
        QVERIFY(NarrationState::finished() == NarrationState::finished());
        // States without an utterance give a null pointer, so callers check before reading it.
        QVERIFY(NarrationState::idle().utterance() == nullptr);
        QCOMPARE(NarrationState::paused(u).utterance()->text, QStringLiteral("Bonjour."));
    }

    void segmentsDifferInEveryField()
    {
        NarrationSegment a{"Chapitre 1", "audio:0@0", 0.0, {}, {}, QUrl::fromLocalFile("/tmp/a.mp3"), 10.0, 0.0};
        auto b = a;
        QVERIFY(a == b);
        b.audioStart = 5.0;
        QVERIFY(a != b);
        b = a;
        // An absent URL differs from a present one.
        b.audioURL.reset();
        QVERIFY(a != b);
    }

    void fociCompareTranslations()
    {
        const NarrationSegment s{"Bonjour.", "0", {}, {}, {}, {}, {}, {}};
        QVERIFY((NarrationFocus{s, "Hello."} != NarrationFocus{s, "Hi."}));
        // No translation is not the same as some translation, while two absent ones are equal.
        QVERIFY((NarrationFocus{s, "Hello."} != NarrationFocus{s, std::nullopt}));
        QVERIFY((NarrationFocus{s, std::nullopt} == NarrationFocus{s, std::nullopt}));
    }
};
LIRABEL_TEST(NarrationModelTests);

#include "tst_NarrationModel.moc"
