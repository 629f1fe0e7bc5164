/*
 * Plays two segments to the end and gathers, from the state changes, the text under each
 * highlighted range. Those words are then checked for presence and order.
 */
#include "LirabelUI/narration/SystemNarrator.h"
#include "tests/support/TestRegistry.h"

#include <QtTest>

// The speech narrator over real espeak-ng: highlighted ranges follow what is heard.
class SystemNarratorSpeechTests : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // A value already in the environment wins. This runs before the tests of the class, so it
        // is set when the narrator is built.
        if (qEnvironmentVariableIsEmpty("LIRABEL_AUDIO_OUTPUT"))
            qputenv("LIRABEL_AUDIO_OUTPUT", "null");
    }

    void rangesLandOnWordsOfEachSegment()
    {
        QList<NarrationSegment> segments;
        for (const QString &text : {QStringLiteral("Noël arrive."), QStringLiteral("Le café 😀 est prêt.")}) {
            NarrationSegment s;
            s.text = text;
            s.locator = QStringLiteral("3");
            segments.append(s);
        }
        SystemNarrator narrator(segments, "fr-FR");
        narrator.setRate(3.0);
        QStringList heard;
        connect(&narrator, &Narrator::stateChanged, this, [&](const NarrationState &state) {
            // States without an utterance or without a spoken range have nothing highlighted and
            // are skipped.
            if (const auto *u = state.utterance(); u && u->spokenRange)
                heard << u->text.mid(u->spokenRange->lower, u->spokenRange->length());
        });
        narrator.start(std::nullopt);
        QTRY_VERIFY_WITH_TIMEOUT(narrator.state() == NarrationState::finished(), 20000);
        QVERIFY2(heard.contains("Noël"), qPrintable(heard.join('|')));
        QVERIFY2(heard.contains("café"), qPrintable(heard.join('|')));
        QVERIFY2(heard.contains("prêt"), qPrintable(heard.join('|')));
        // The two words are in different segments, so this also checks the order of the segments.
        QVERIFY(heard.indexOf("Noël") < heard.indexOf("prêt"));
    }
};
LIRABEL_TEST(SystemNarratorSpeechTests);

#include "tst_SystemNarratorSpeech.moc"
