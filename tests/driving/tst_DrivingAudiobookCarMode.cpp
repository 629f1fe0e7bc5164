/*
 * Checks the audiobook screen's car mode from the outside: what it queues, what its voice handlers
 * answer, when it reports its closing, and what it does once the driving mode is gone. The
 * handlers are fetched once and look at the mode afresh when called, so one set serves through
 * start, pause and stop. The routing test works on a bridge shared by the whole process and
 * therefore leaves it cleared.
 */
#include "DrivingFixture.h"
#include "LirabelUI/driving/LirabelIntentBridge.h"
#include "LirabelUI/driving/widgets/DrivingAudiobookCarMode.h"
#include "LirabelUI/driving/widgets/DrivingModeView.h"
#include "tests/support/TestRegistry.h"

#include <QApplication>
#include <QPushButton>
#include <QWidget>

// The audiobook screen's car mode over the shared driving mode, and the routing
// of its voice shortcuts into the bridge.
class DrivingAudiobookCarModeTests : public QObject
{
    Q_OBJECT
private slots:
    // One digest and the audiobook make two items and, played in turn, two narrators. The chapter
    // loaded is "Chapitre 0." because bookSegments() counts from 0.
    void queueHoldsTheDigestsThenTheAudiobook()
    {
        DrivingRig rig;
        rig.saveDigest(7, DigestFormat::flash, 200);
        DrivingAudiobookCarMode car(rig.mode.get(), nullptr);
        int asked = 0;
        car.buildQueue(DrivingRig::book(), [&asked] {
            ++asked;
            return bookSegments(3, QStringLiteral("Chapitre"));
        });
        QTRY_COMPARE(car.itemCount(), 2);
        const VoiceIntentHandlers voice = car.intentHandlers();
        QCOMPARE(voice.nowPlayingTitle(), rig.mode->queue().items.first().title);

        car.start();
        QTRY_VERIFY(voice.isListening());
        QCOMPARE(voice.next(), VoiceIntentHandlers::Outcome::done); // to the audiobook, played as recorded
        QTRY_COMPARE(rig.narratorCount(), 2);
        QVERIFY(asked >= 1);
        QCOMPARE(rig.loads.last().first().text, QStringLiteral("Chapitre 0."));
        // While the audiobook is heard, the chapter it is in.
        QTRY_VERIFY(rig.narrator()->state().utterance());
        // The fake speaks "Phrase" when started, so that is the title here and not the queue
        // item's.
        QCOMPARE(voice.nowPlayingTitle(), std::optional(rig.narrator()->state().utterance()->text));

        QCOMPARE(voice.pause(), VoiceIntentHandlers::Outcome::done);
        QTRY_VERIFY(!voice.isListening());
        // With the run stopped there is no chapter, and the title falls back to that of the item,
        // still the last one.
        rig.mode->stop();
        QCOMPARE(voice.nowPlayingTitle(), rig.mode->queue().items.last().title);
    }

    // The audiobook is the one item, as no digest was saved. The view is found as a child of the
    // widget given to present().
    void carScreenReportsItsClosingOnce()
    {
        DrivingRig rig;
        DrivingAudiobookCarMode car(rig.mode.get(), nullptr);
        car.buildQueue(DrivingRig::book(), [] { return bookSegments(2); });
        QTRY_COMPARE(car.itemCount(), 1);
        QWidget player;
        player.show();
        int closed = 0;
        car.present(&player, [&closed] { ++closed; });
        auto *view = player.findChild<DrivingModeView *>();
        QVERIFY(view);
        QTRY_VERIFY(view->isVisible());
        view->exitButton()->click();
        QTRY_COMPARE(closed, 1);
        // Lets a second report, had one been posted, arrive before the count is compared again.
        drainPosted(&player);
        QCOMPARE(closed, 1);
    }

    void aGoneDrivingModeIsHarmless()
    {
        auto rig = std::make_unique<DrivingRig>();
        DrivingAudiobookCarMode car(rig->mode.get(), nullptr);
        // Takes the mode away while the car lives on; the calls below must then do nothing or
        // answer as for an empty queue.
        rig.reset();
        car.setRate(1.5);
        car.start();
        const VoiceIntentHandlers voice = car.intentHandlers();
        QCOMPARE(voice.resume(), VoiceIntentHandlers::Outcome::nothingLoaded);
        QCOMPARE(car.itemCount(), 0);
        QVERIFY(!voice.isListening());
        QCOMPARE(voice.nowPlayingTitle(), std::nullopt);
        int closed = 0;
        // With nothing to show, closing is reported before present() returns, so a caller that
        // waits for it is not left hanging.
        car.present(nullptr, [&closed] { ++closed; });
        QCOMPARE(closed, 1);
    }

    void routingClearsOnlyItsOwnHandlers()
    {
        LirabelIntentBridge &bridge = LirabelIntentBridge::shared();
        // Each int does two jobs: its address names the owner of the handlers, its value counts
        // the resumes.
        int screenA = 0;
        int screenB = 0;
        const AudiobookIntentRouting routeA = audiobookIntentRouting(&screenA);
        const auto resumeOnly = [](int &count) {
            VoiceIntentHandlers handlers;
            handlers.resume = [&count] {
                ++count;
                return VoiceIntentHandlers::Outcome::done;
            };
            return handlers;
        };
        routeA(resumeOnly(screenA));
        QVERIFY(bridge.isConfigured());

        // Another screen installs its own; A clearing afterwards must not remove them.
        bridge.install(&screenB, resumeOnly(screenB));
        // The bridge now belongs to screenB, so this clear, made for &screenA, leaves it alone and
        // the resume below counts in screenB.
        routeA(std::nullopt);
        QVERIFY(bridge.isConfigured());
        bridge.handlers().resume();
        QCOMPARE(screenB, 1);
        bridge.clear(&screenB);
        QVERIFY(!bridge.isConfigured());

        routeA(resumeOnly(screenA));
        QVERIFY(bridge.isConfigured());
        // Now A is the owner, so the same call does clear the bridge.
        routeA(std::nullopt);
        QVERIFY(!bridge.isConfigured());
    }
};

LIRABEL_TEST(DrivingAudiobookCarModeTests);
#include "tst_DrivingAudiobookCarMode.moc"
