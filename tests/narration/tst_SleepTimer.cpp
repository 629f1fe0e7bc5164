/*
 * Drives the sleep timer by hand, one second a tick, on a player whose narrator is a fake. Time
 * runs only while the player is speaking; near the end the timer lowers the player's volume, and
 * at zero it pauses the player and switches itself off. The end-of-chapter mode counts nothing and
 * waits for the player's signal instead.
 */
#include "FakeNarrator.h"
#include "LirabelUI/core/ReadingLocationStore.h"
#include "LirabelUI/narration/NarrationPlayer.h"
#include "LirabelUI/narration/SleepTimer.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestRegistry.h"

#include <QtTest>

namespace {

// A player over a fake narrator that is speaking.
struct TimerRig {
    // Members are built in this order and torn down in reverse: locations needs the path from
    // environment, player the address of locations, and timer that of player.
    TestEnvironment environment;
    ReadingLocationStore locations{{}, std::nullopt, environment.path("Positions")};
    FakeNarrator *narrator = nullptr;
    // Ownership of the fake leaves with the returned pointer; narrator is only a way in, so that a
    // test can pause the fake without going through the player.
    NarrationPlayer player{&locations, nullptr, [this](const QList<NarrationSegment> &, const QString &) {
                               auto fake = std::make_unique<FakeNarrator>();
                               narrator = fake.get();
                               return std::unique_ptr<Narrator>(std::move(fake));
                           }};
    SleepTimer timer{&player};

    TimerRig()
    {
        NarrationSegment s;
        s.text = "Chapitre";
        player.load({s}, 1, "AUDIOBOOK", "Livre", std::nullopt, std::nullopt, "fr-FR");
        player.play(false);
    }
    void ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            timer.tick(1);
    }
};

} // namespace

class SleepTimerTests : public QObject
{
    Q_OBJECT
private slots:
    void countdownFadesThenPauses()
    {
        TimerRig rig;
        rig.timer.setMode(SleepTimer::Mode::countdown(5));
        QCOMPARE(rig.timer.remaining(), 300.0);
        QVERIFY(rig.timer.isCounting());
        rig.ticks(290);
        QCOMPARE(rig.player.volume(), 1.0f);
        // The last ten seconds fade in step with the time left: 300 - 291 = 9 gives 0.9, and eight
        // ticks later 1 gives 0.1.
        rig.ticks(1);
        QCOMPARE(rig.player.volume(), 0.9f);
        rig.ticks(8);
        QCOMPARE(rig.player.volume(), 0.1f);
        QVERIFY(rig.player.state().isSpeaking());
        rig.ticks(1);
        QVERIFY(rig.player.state().isPaused());
        // The volume comes back once the player is paused, or the next playback would begin
        // silent.
        QCOMPARE(rig.player.volume(), 1.0f);
        QCOMPARE(rig.timer.remaining(), 0.0);
        QCOMPARE(rig.timer.mode(), SleepTimer::Mode::off());
        QVERIFY(!rig.timer.isCounting());
    }

    void pausedNarrationDoesNotCount()
    {
        TimerRig rig;
        rig.timer.setMode(SleepTimer::Mode::countdown(1));
        rig.ticks(55);
        const float volume = rig.player.volume();
        rig.narrator->pause();
        rig.ticks(20);
        QCOMPARE(rig.timer.remaining(), 5.0);
        QCOMPARE(rig.player.volume(), volume);
    }

    void newModeMidFadeRestoresVolume()
    {
        TimerRig rig;
        rig.timer.setMode(SleepTimer::Mode::countdown(1));
        rig.ticks(55);
        QVERIFY(rig.player.volume() < 1.0f);
        rig.timer.setMode(SleepTimer::Mode::endOfChapter());
        QCOMPARE(rig.player.volume(), 1.0f);
        QCOMPARE(rig.timer.remaining(), 0.0);
        QVERIFY(rig.player.pausesAtSegmentEnd());
        // Emitting the player's signal by hand stands for a chapter that has run to its end; the
        // timer answers by clearing both its mode and the player's flag.
        emit rig.player.pausedAtSegmentEnd();
        QCOMPARE(rig.timer.mode(), SleepTimer::Mode::off());
        QVERIFY(!rig.player.pausesAtSegmentEnd());
    }

    void cancelKeepsTheMode()
    {
        TimerRig rig;
        rig.timer.setMode(SleepTimer::Mode::countdown(10));
        rig.ticks(3);
        rig.timer.cancel();
        // The mode outlives the count, so mode() alone does not tell whether time is running;
        // isCounting() does.
        QCOMPARE(rig.timer.mode(), SleepTimer::Mode::countdown(10));
        QCOMPARE(rig.timer.remaining(), 0.0);
        QVERIFY(!rig.timer.isCounting());
    }

    void sameModeRestartsFromFullLength()
    {
        TimerRig rig;
        rig.timer.setMode(SleepTimer::Mode::countdown(5));
        rig.ticks(30);
        // Setting an equal mode is not ignored: the 270 seconds left go back to 300.
        rig.timer.setMode(SleepTimer::Mode::countdown(5));
        QCOMPARE(rig.timer.remaining(), 300.0);
    }

    void goneOwnerMakesTicksHarmless()
    {
        auto rig = std::make_unique<TimerRig>();
        rig->timer.setMode(SleepTimer::Mode::countdown(5));
        SleepTimer orphan(nullptr);
        orphan.setMode(SleepTimer::Mode::countdown(1));
        orphan.tick(1); // no player: not speaking, nothing counts
        QCOMPARE(orphan.remaining(), 60.0);
        QCOMPARE(SleepTimer::presetMinutes, (QList<int>{5, 10, 15, 30, 45, 60}));
    }
};
LIRABEL_TEST(SleepTimerTests);

#include "tst_SleepTimer.moc"
