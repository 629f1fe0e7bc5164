#include "LirabelPlatform/audio/MpvHandle.h"
#include "LirabelPlatform/audio/PcmPlayer.h"
#include "LirabelPlatform/audio/PcmStream.h"
#include "LirabelPlatform/speech/EspeakSpeechSynthesizer.h"
#include "tests/support/TestRegistry.h"

#include <QSignalSpy>
#include <QtTest>

#include <vector>

// The speech player over real libmpv (silent output): mpv reports the end of a
// stream's data, then plays out what it holds before it takes the next request,
// so whatever is asked in that while must not be mistaken for the old stream's end.
class PcmPlayerTests : public QObject
{
    Q_OBJECT

    // A finished stream of a quiet tone lasting the given seconds.
    static std::shared_ptr<PcmStream> tone(double seconds)
    {
        auto stream = PcmStream::create(22050);
        std::vector<int16_t> samples(size_t(seconds * 22050));
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = int16_t((i / 25) % 2 ? 800 : -800);
        stream->append(samples.data(), int(samples.size()));
        stream->finish();
        return stream;
    }

    // Calls act once mpv has read the stream played by player to its end, while
    // it still plays out the rest.
    template <typename Act> static void whenDataEnds(QObject *player, Act act)
    {
        auto *mpv = player->findChild<MpvHandle *>();
        QVERIFY(mpv);
        auto done = std::make_shared<bool>(false);
        connect(mpv, &MpvHandle::fileEnded, player, [done, act](qint64, MpvHandle::End end, const QString &) {
            if (end == MpvHandle::End::reachedEnd && !std::exchange(*done, true))
                act();
        });
    }

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("LIRABEL_AUDIO_OUTPUT"))
            qputenv("LIRABEL_AUDIO_OUTPUT", "null");
    }

    void aStreamPlayedAfterTheEndOfAnotherIsHeardToItsOwnEnd()
    {
        PcmPlayer player;
        auto *mpv = player.findChild<MpvHandle *>();
        QSignalSpy finished(&player, &PcmPlayer::finished);
        auto second = tone(0.3);
        whenDataEnds(&player, [&] {
            player.stop();
            player.play(second);
        });
        // Whether the player said "finished" before mpv had read the second stream to its end.
        int endsOfData = 0;
        bool finishedBeforeItsEnd = false;
        connect(mpv, &MpvHandle::fileEnded, this, [&](qint64, MpvHandle::End end, const QString &) {
            endsOfData += end == MpvHandle::End::reachedEnd ? 1 : 0;
        });
        connect(&player, &PcmPlayer::finished, this, [&] { finishedBeforeItsEnd = endsOfData < 2; });
        player.play(tone(0.3));
        QVERIFY(finished.wait(10000));
        QVERIFY(!finishedBeforeItsEnd);
        QTest::qWait(0);
        QCOMPARE(finished.size(), 1);
    }

    void aPauseWhileTheLastSoundPlaysOutHoldsTheUtteranceUntilItContinues()
    {
        EspeakSpeechSynthesizer synthesizer;
        auto *mpv = synthesizer.findChild<MpvHandle *>();
        QVERIFY(mpv);
        QSignalSpy finished(&synthesizer, &SpeechSynthesizer::didFinish);
        bool paused = false;
        whenDataEnds(&synthesizer, [&] {
            synthesizer.pauseSpeakingAtWordBoundary();
            paused = true;
        });
        bool idle = false;
        connect(mpv, &MpvHandle::propertyChanged, this, [&](const QString &name, const QVariant &value) {
            idle = idle || (paused && name == QLatin1String("idle-active") && value.toBool());
        });
        const quint64 id = synthesizer.speak(
            { QStringLiteral("Deux mots."), synthesizer.maximumRate(), synthesizer.voiceForLanguage("fr") });
        // mpv has played out the end and waits.
        QTRY_VERIFY_WITH_TIMEOUT(idle, 20000);
        QTest::qWait(0);
        QCOMPARE(finished.size(), 0);
        QVERIFY(synthesizer.isPaused());
        synthesizer.continueSpeaking();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 5000);
        QCOMPARE(finished.first().first().toULongLong(), id);
    }
};
LIRABEL_TEST(PcmPlayerTests);

#include "tst_PcmPlayer.moc"
