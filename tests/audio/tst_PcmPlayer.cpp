#include "LirabelPlatform/audio/MpvHandle.h"
#include "LirabelPlatform/audio/PcmPlayer.h"
#include "LirabelPlatform/audio/PcmStream.h"
#include "LirabelPlatform/speech/EspeakSpeechSynthesizer.h"
#include "tests/support/TestRegistry.h"

#include <QSignalSpy>
#include <QtTest>

#include <vector>

// The speech player over real libmpv (silent output): the end of a stream is
// its own, whatever is asked while it plays out; a pause in its last sound
// holds it; and a voice starts only once the one heard before is silent.
class PcmPlayerTests : public QObject
{
    Q_OBJECT

    // Returns once mpv has handled every request sent to it so far (it
    // answers requests in the order they were sent).
    static bool handledSoFar(MpvHandle *mpv)
    {
        constexpr quint64 barrierTag = 0x5eed;
        bool answered = false;
        const auto connection = connect(mpv, &MpvHandle::requestReplied,
            [&](quint64 tag, bool, const QVariant &) { answered = answered || tag == barrierTag; });
        const bool sent = mpv->setDouble("volume", 100.0, barrierTag);
        const bool done = sent && QTest::qWaitFor([&] { return answered; }, 10000);
        disconnect(connection);
        return done;
    }

    // What the outputs of the players told of their sound, in order.
    struct SoundLog {
        QStringList told;
        void follow(QObject *player, const QString &name)
        {
            connect(player->findChild<MpvHandle *>(), &MpvHandle::soundingChanged, player,
                [this, name](bool sounding) { told << name + (sounding ? QStringLiteral(" sounds") : QStringLiteral(" silent")); });
        }
    };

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

    // Paused in its last words, a stream is silent there and then, and
    // waits: mpv never plays its end out while it is paused.
    void aPauseInTheLastSoundOfAStreamHoldsItThere()
    {
        PcmPlayer player;
        auto *mpv = player.findChild<MpvHandle *>();
        QVERIFY(mpv);
        constexpr double length = 2.0;
        bool endTold = false;
        connect(mpv, &MpvHandle::fileEnded, this, [&](qint64, MpvHandle::End end, const QString &) {
            endTold = endTold || end == MpvHandle::End::reachedEnd;
        });
        QSignalSpy finished(&player, &PcmPlayer::finished);
        player.play(tone(length));
        // A quarter second from the end mpv holds the rest in its buffers
        // (the stream was read to its end before that); with an end told
        // early, that moment never comes.
        QVERIFY(QTest::qWaitFor([&] { return endTold || player.currentTime() >= length - 0.25; }, 20000));
        player.setPaused(true);
        QVERIFY(handledSoFar(mpv));
        QVERIFY2(!endTold, "the stream was heard to its end while paused in its last sound");
        QVERIFY(!player.isSounding());
        QCOMPARE(finished.size(), 0);

        player.setPaused(false);
        QVERIFY(finished.wait(10000));
        QVERIFY(endTold);
    }

    // A voice asked to play while another output sounds is held silent,
    // loaded and ready, until that one falls silent: the two are never heard
    // together, whichever answers first.
    void aStreamStartsOnlyOnceTheOneHeardBeforeIsSilent()
    {
        PcmPlayer before;
        before.play(tone(20.0));
        QTRY_VERIFY_WITH_TIMEOUT(before.isSounding(), 10000);
        PcmPlayer after;
        auto *afterMpv = after.findChild<MpvHandle *>();
        QVERIFY(afterMpv);
        SoundLog log;
        log.follow(&before, QStringLiteral("before"));
        log.follow(&after, QStringLiteral("after"));
        QSignalSpy ready(afterMpv, &MpvHandle::playbackRestarted);
        after.play(tone(1.0));
        QTRY_VERIFY_WITH_TIMEOUT(!ready.isEmpty(), 10000);
        QVERIFY(handledSoFar(afterMpv));
        QVERIFY2(!after.isSounding(), qPrintable(log.told.join(QStringLiteral(", "))));

        before.setPaused(true);
        QTRY_VERIFY_WITH_TIMEOUT(after.isSounding(), 10000);
        QCOMPARE(log.told, (QStringList { QStringLiteral("before silent"), QStringLiteral("after sounds") }));
    }

    // An output whose silence never comes holds a new voice back only so
    // long: it is heard all the same, never left mute.
    void aStreamHeldBehindAnOutputThatNeverFallsSilentIsHeardAllTheSame()
    {
        PcmPlayer before;
        before.play(tone(20.0));
        QTRY_VERIFY_WITH_TIMEOUT(before.isSounding(), 10000);
        PcmPlayer after;
        after.play(tone(20.0));
        QTRY_VERIFY_WITH_TIMEOUT(after.isSounding(), 10000);
        QVERIFY(before.isSounding());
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
