#include "FakeNarrator.h"
#include "LirabelUI/narration/AudioFocus.h"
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
