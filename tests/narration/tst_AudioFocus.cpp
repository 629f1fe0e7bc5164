#include "FakeNarrator.h"
#include "FakeSpeechSynthesizer.h"
#include "LirabelUI/narration/AudioFocus.h"
#include "LirabelUI/narration/SystemNarrator.h"
#include "tests/support/TestRegistry.h"

#include <QtTest>

#include <memory>

// One narration heard at a time: a narrator that starts to speak takes the
// output, and the one that spoke pauses, the others untouched.
class AudioFocusTests : public QObject
{
    Q_OBJECT
private slots:
    void aNarratorThatSpeaksPausesTheOneThatSpoke()
    {
        FakeNarrator reader;
        FakeNarrator car;
        reader.say(QStringLiteral("Phrase"), QStringLiteral("0"));
        QCOMPARE(AudioFocus::shared().owner(), &reader);
        car.say(QStringLiteral("Chapitre"), QStringLiteral("audio:0@0"));
        QCOMPARE(AudioFocus::shared().owner(), &car);
        QVERIFY(reader.state().isPaused());
        QCOMPARE(reader.calls, QStringList { "pause" });
        QVERIFY(car.state().isSpeaking());
        QVERIFY(car.calls.isEmpty());

        // The reader resumes: the car pauses in turn.
        reader.resume();
        QVERIFY(car.state().isPaused());
        QCOMPARE(AudioFocus::shared().owner(), &reader);
    }

    // A speech narration that loses the output is cut there and then, not
    // at the end of the word it says (the new voice would be heard over it),
    // while the listener's own pause still waits for the word's end; it comes
    // back with its sentence from the start.
    void aSpeechNarrationThatLosesTheOutputFallsSilentAtOnce()
    {
        auto *speech = new FakeSpeechSynthesizer;
        NarrationSegment sentence;
        sentence.text = QStringLiteral("Le convoi quitta l'oasis avant l'aube.");
        sentence.locator = QStringLiteral("0");
        SystemNarrator reader({ sentence }, QStringLiteral("fr-FR"), std::unique_ptr<SpeechSynthesizer>(speech));
        reader.start(std::nullopt);
        speech->range(10, 6);

        FakeNarrator car;
        car.say(QStringLiteral("Chapitre"), QStringLiteral("audio:0@0"));
        QVERIFY(reader.state().isPaused());
        QCOMPARE(speech->stops, 1);
        QVERIFY(!speech->paused);

        reader.resume();
        QVERIFY(reader.state().isSpeaking());
        QVERIFY(car.state().isPaused());
        QCOMPARE(speech->spoken.size(), 2);
        QCOMPARE(speech->spoken.last().text, sentence.text);

        reader.pause();
        QVERIFY(speech->paused);
        QCOMPARE(speech->stops, 1);
    }

    // Only a narrator that speaks holds the output: a pause, a stop, an end,
    // a failure or its going give it back, and the next one pauses nobody.
    void silenceGivesTheOutputBack_data()
    {
        QTest::addColumn<NarrationState>("silence");
        NarrationState::Utterance phrase;
        phrase.text = QStringLiteral("Phrase");
        QTest::newRow("paused") << NarrationState::paused(phrase);
        QTest::newRow("idle") << NarrationState::idle();
        QTest::newRow("finished") << NarrationState::finished();
        QTest::newRow("failed") << NarrationState::failed(QStringLiteral("Aucune sortie audio"));
    }
    void silenceGivesTheOutputBack()
    {
        QFETCH(NarrationState, silence);
        FakeNarrator first;
        FakeNarrator second;
        first.say(QStringLiteral("Phrase"), QStringLiteral("0"));
        first.report(silence);
        QCOMPARE(AudioFocus::shared().owner(), nullptr);
        second.say(QStringLiteral("Phrase"), QStringLiteral("0"));
        QVERIFY(first.calls.isEmpty());
        QCOMPARE(first.state(), silence);
    }

    void aNarratorGoneLeavesTheOutputFree()
    {
        auto gone = std::make_unique<FakeNarrator>();
        gone->say(QStringLiteral("Phrase"), QStringLiteral("0"));
        gone.reset();
        QCOMPARE(AudioFocus::shared().owner(), nullptr);
        FakeNarrator next;
        next.say(QStringLiteral("Phrase"), QStringLiteral("0"));
        QCOMPARE(AudioFocus::shared().owner(), &next);
    }
};

LIRABEL_TEST(AudioFocusTests);
#include "tst_AudioFocus.moc"
