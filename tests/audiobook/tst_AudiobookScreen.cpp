/*
 * Drives the screen without playing audio: a fake narrator records what it is asked and reports
 * states on demand. Screen holds the fixture, the driving mode double and the view together. A
 * test prepares settings or a saved position through its callback, calls open(), reports an
 * utterance where needed, then reads the labels or the recorded calls. The narrator is made while
 * the screen loads, so open() has to come before report(). Tests about a late cover or an early
 * closing build a second view over the same folder, with services of their own.
 */
#include "LirabelUI/library/widgets/AudiobookChaptersSheet.h"
#include "LirabelUI/library/widgets/AudiobookPositionBar.h"
#include "LirabelUI/library/widgets/AudiobookSleepMenu.h"
#include "LirabelUI/library/widgets/AudiobookTransport.h"
#include "LirabelUI/library/widgets/AudiobookView.h"
#include "LirabelUI/narration/SleepTimer.h"
#include "tests/audiobook/AudiobookFixture.h"
#include "tests/audiobook/FakeCarMode.h"
#include "tests/narration/FakeNarrator.h"
#include "tests/support/TestRegistry.h"

#include <QLabel>
#include <QPromise>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

#include <limits>

namespace {

using Durations = QList<std::optional<double>>;

// The screen over a sidecar whose files are never read: a fake narrator
// reports the states each test needs.
struct Screen {
    // The order of these members matters: the view is declared last and so destroyed first, while
    // the fixture and the driving mode it works with still exist.
    AudiobookFixture fixture;
    // Not owned: it points at the narrator last made by the factory below, and is null until
    // loading gets that far. It must not be used once a closed screen's narrator has been deleted.
    FakeNarrator *narrator = nullptr;
    FakeCarMode car;
    std::unique_ptr<AudiobookView> view;

    explicit Screen(const Durations &durations, const std::function<void(AudiobookFixture &)> &before = {},
        bool withCar = false)
    {
        const QString folder = fixture.makeSidecarOnly(QStringLiteral("book"), durations);
        // Runs before the view is built, so stored settings and positions are in place when
        // loading reads them.
        if (before)
            before(fixture);
        // The factory captures this, so a Screen has to stay where it was constructed.
        AudiobookPlayback::Services services
            = fixture.services([this](const QList<NarrationSegment> &, const QString &) {
                  auto made = std::make_unique<FakeNarrator>();
                  // Taken before ownership moves to the caller. A reload after the driving mode
                  // calls the factory again and replaces the pointer.
                  narrator = made.get();
                  return std::unique_ptr<Narrator>(std::move(made));
              });
        // Without this the screen is given no fake, and car records nothing.
        if (withCar)
            services.carMode = &car;
        view = std::make_unique<AudiobookView>(-7, folder, AudiobookFixture::book(), std::move(services));
    }

    // Shows the screen and waits for the end of its load sequence.
    bool open()
    {
        view->show();
        // Spins the event loop until a routing arrives and returns false after 10 s, so callers
        // must check the result.
        return QTest::qWaitFor([this] { return !fixture.routed.isEmpty(); }, 10000);
    }

    AudiobookPlayback *playback() const { return view->playback(); }
    AudiobookPositionBar *bar() const { return view->positionBar(); }

    // The narrator reports an utterance at a locator with an elapsed time and a length.
    void report(bool speaking, const QString &locator, std::optional<double> elapsed,
        std::optional<double> duration = 600)
    {
        // Needs the narrator, so open() must have succeeded first. The length defaults to 600 s
        // whatever the sidecar says, and the elapsed time may differ from the one in the locator.
        NarrationState::Utterance utterance;
        utterance.text = QStringLiteral("Chapitre en cours");
        utterance.locator = locator;
        utterance.elapsed = elapsed;
        utterance.duration = duration;
        narrator->report(speaking ? NarrationState::speaking(utterance) : NarrationState::paused(utterance));
    }
};

// Each chapter lasts 100 s, shown as 1:40, and the valid tracks are 0 to 4.
const Durations fiveChapters { 100.0, 100.0, 100.0, 100.0, 100.0 };

} // namespace

// The screen's position, chapter moves and times, over a fake narrator.
class AudiobookPositionTests : public QObject
{
    Q_OBJECT

private slots:
    void savedPositionBeforePlaying_data()
    {
        QTest::addColumn<QString>("locator");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("elapsed");
        // Track 2 is the third chapter, and 75 s reads as 1:15.
        QTest::newRow("third chapter") << "audio:2@75"
                                       << "Chapitre 3 sur 5"
                                       << "1:15";
        // Five chapters end at track 4, so track 7 falls back to the start of the book, and its 75
        // s are dropped with it.
        QTest::newRow("track outside the book") << "audio:7@75"
                                                << "Chapitre 1 sur 5"
                                                << "0:00";
        QTest::newRow("not an audiobook locator") << "12"
                                                  << "Chapitre 1 sur 5"
                                                  << "0:00";
    }

    void savedPositionBeforePlaying()
    {
        QFETCH(QString, locator);
        QFETCH(QString, caption);
        QFETCH(QString, elapsed);
        // The locator is saved as plain text, so even one that is not an audiobook position
        // reaches the loading code.
        Screen screen(fiveChapters, [&](AudiobookFixture &f) { f.savePosition(-7, locator); });
        QVERIFY(screen.open());
        QCOMPARE(screen.view->page(), 2);
        QCOMPARE(screen.view->chapterCaption()->text(), caption);
        QCOMPARE(screen.bar()->elapsedLabel()->text(), elapsed);
        // Loaded, not playing: the first press plays from the saved position.
        QVERIFY(screen.narrator && screen.narrator->starts.isEmpty());
        screen.playback()->togglePlayPause();
        // The stored text is handed on unchanged, even in the rows where the screen shows the
        // start of the book.
        QCOMPARE(screen.narrator->starts, QList<std::optional<QString>> { locator });
    }

    void elapsedFollowsTheUtterance()
    {
        Screen screen(fiveChapters);
        QVERIFY(screen.open());
        // The locator says 10 s but the utterance says 12.7 s, and the utterance wins. The display
        // cuts fractions off: 12.7 gives 0:12, and the 87.3 s left give 1:27.
        screen.report(true, QStringLiteral("audio:1@10"), 12.7, 100);
        QCOMPARE(screen.view->chapterCaption()->text(), QStringLiteral("Chapitre 2 sur 5"));
        QCOMPARE(screen.view->chapterLabel()->text(), QStringLiteral("Chapitre 2"));
        QCOMPARE(screen.bar()->elapsedLabel()->text(), QStringLiteral("0:12"));
        QCOMPARE(screen.bar()->chapterLeftLabel()->text(), QStringLiteral("-1:27"));
    }

    void previousChapter_data()
    {
        QTest::addColumn<QString>("locator");
        QTest::addColumn<double>("elapsed");
        QTest::addColumn<QString>("started");
        // The three rows cover the rule: shortly after a chapter begins, the button goes to the
        // one before; further in, it restarts the current chapter; in the first chapter, it
        // returns to the beginning, as there is none before.
        QTest::newRow("3 s into the second") << "audio:1@0" << 3.0 << "audio:0@0";
        // The elapsed time of 8 s is past the point where the button restarts the chapter instead
        // of leaving it.
        QTest::newRow("8 s into the second") << "audio:1@5" << 8.0 << "audio:1@0";
        QTest::newRow("in the first") << "audio:0@20" << 20.0 << "audio:0@0";
    }

    void previousChapter()
    {
        QFETCH(QString, locator);
        QFETCH(double, elapsed);
        QFETCH(QString, started);
        Screen screen(fiveChapters);
        QVERIFY(screen.open());
        // Reported as paused, so the button is also shown to start narration from a pause.
        screen.report(false, locator, elapsed);
        screen.view->transport()->button(0)->click();
        QCOMPARE(screen.narrator->starts.last(), std::optional<QString>(started));
    }

    void nextChapterInTheLastDoesNothing()
    {
        Screen screen(fiveChapters);
        QVERIFY(screen.open());
        screen.report(true, QStringLiteral("audio:3@0"), 4);
        screen.view->transport()->button(4)->click();
        QCOMPARE(screen.narrator->starts.last(), std::optional<QString>(QStringLiteral("audio:4@0")));
        // The fake does not move by itself, so the arrival in the last chapter has to be reported.
        screen.report(true, QStringLiteral("audio:4@0"), 4);
        screen.view->transport()->button(4)->click();
        // The count is still 1 from the first click: there is no track 5 to start.
        QCOMPARE(screen.narrator->starts.size(), 1);
    }

    void skipsMoveTheNarrationOrStartIt()
    {
        Screen screen(
            fiveChapters, [](AudiobookFixture &f) { f.savePosition(-7, QStringLiteral("audio:2@10")); });
        QVERIFY(screen.open());
        // Nothing plays: 30 s back from 10 s starts the same chapter at 0 s.
        screen.view->transport()->button(1)->click();
        // 10 - 30 would be -20 s, which is held at 0 and does not reach back into the chapter
        // before.
        QCOMPARE(screen.narrator->starts.last(), std::optional<QString>(QStringLiteral("audio:2@0")));
        // Something plays: the narrator moves itself, across chapters.
        screen.view->transport()->button(3)->click();
        QCOMPARE(screen.narrator->calls.last(), QStringLiteral("skip 30"));
        // A skip during narration goes to the narrator and adds no new start, so the single entry
        // is the one from the first click.
        QCOMPARE(screen.narrator->starts.size(), 1);
    }

    void remainingTimeAtTheSpeed_data()
    {
        QTest::addColumn<double>("rate");
        QTest::addColumn<QString>("remaining");
        // From 100 s into the second chapter, 900 s of it and 2000 s of the third remain: 2900 s,
        // or 48:20.
        QTest::newRow("normal speed") << 1.0 << "Reste 48:20";
        // 2900 s at double speed take 1450 s, or 24:10.
        QTest::newRow("double speed") << 2.0 << "Reste 24:10";
        // Read as 0.1, the stored 0.05 gives 2900 / 0.1 = 29000 s, or 8:03:20. Without the lower
        // limit the time would be twice that.
        QTest::newRow("too slow, read as 0.1") << 0.05 << "Reste 8:03:20";
    }

    void remainingTimeAtTheSpeed()
    {
        QFETCH(double, rate);
        QFETCH(QString, remaining);
        Screen screen({ 600.0, 1000.0, 2000.0 }, [&](AudiobookFixture &f) {
            f.settings->defaults().setValue(QStringLiteral("lirabel.audiobook.rate"), rate);
            f.savePosition(-7, QStringLiteral("audio:1@100"));
        });
        QVERIFY(screen.open());
        QCOMPARE(screen.bar()->remainingLabel()->text(), remaining);
        // Times within the chapter are not divided by the speed: 100 s elapsed and 900 s left read
        // the same in all three rows.
        QCOMPARE(screen.bar()->elapsedLabel()->text(), QStringLiteral("1:40"));
        QCOMPARE(screen.bar()->chapterLeftLabel()->text(), QStringLiteral("-15:00"));
    }

    void chapterWithoutLength()
    {
        // The saved position lies in the second chapter, the one whose length is unknown.
        Screen screen({ 600.0, std::nullopt, 2000.0 },
            [](AudiobookFixture &f) { f.savePosition(-7, QStringLiteral("audio:1@100")); });
        QVERIFY(screen.open());
        QVERIFY(!screen.bar()->slider()->isEnabled());
        QCOMPARE(screen.bar()->chapterLeftLabel()->text(), QString());
        // One unknown length leaves the remaining time of the book unknown as well, so the text is
        // empty instead of a sum that is too small.
        QCOMPARE(screen.bar()->remainingLabel()->text(), QString());
    }

    void lengthsThatAreNotNumbers_data()
    {
        QTest::addColumn<double>("elapsed");
        QTest::addColumn<double>("duration");
        QTest::addColumn<QString>("elapsedText");
        QTest::addColumn<QString>("leftText");
        QTest::addColumn<bool>("sliderEnabled");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        // A length that is given but not finite shows dashes and disables the slider, unlike a
        // missing length, whose text is empty.
        QTest::newRow("length not a number") << 12.0 << nan << "0:12"
                                             << "--:--" << false;
        QTest::newRow("infinite length") << 12.0 << inf << "0:12"
                                         << "--:--" << false;
        // An elapsed time that is not finite counts as 0, so the full 100 s, or 1:40, remain and
        // the slider stays usable.
        QTest::newRow("elapsed not a number") << nan << 100.0 << "0:00"
                                              << "-1:40" << true;
        QTest::newRow("infinite elapsed") << inf << 100.0 << "0:00"
                                          << "-1:40" << true;
    }

    void lengthsThatAreNotNumbers()
    {
        QFETCH(double, elapsed);
        QFETCH(double, duration);
        QFETCH(QString, elapsedText);
        QFETCH(QString, leftText);
        QFETCH(bool, sliderEnabled);
        Screen screen(fiveChapters);
        QVERIFY(screen.open());
        // The reported length replaces the 100 s from the sidecar for the chapter being played.
        screen.report(true, QStringLiteral("audio:1@10"), elapsed, duration);
        QCOMPARE(screen.bar()->elapsedLabel()->text(), elapsedText);
        QCOMPARE(screen.bar()->chapterLeftLabel()->text(), leftText);
        QCOMPARE(screen.bar()->slider()->isEnabled(), sliderEnabled);
        // A release on a slider over such a length still lands on a finite time.
        screen.playback()->seekWithinChapter(std::numeric_limits<double>::quiet_NaN());
        // Not a number fails every comparison, so limiting it to a range with plain comparisons
        // may let it through. The narrator has to receive 0 instead.
        QCOMPARE(screen.narrator->calls.last(), QStringLiteral("seek 0"));
    }

    void draggingMovesTheTextsThenTheNarrationOnRelease()
    {
        Screen screen({ 600.0, 1000.0, 2000.0 });
        QVERIFY(screen.open());
        // Paused at 10 s of 600 s, so the end of the test can show that a drag does not resume the
        // narration.
        screen.report(false, QStringLiteral("audio:0@10"), 10, 600);
        const QString remaining = screen.bar()->remainingLabel()->text();
        QSlider *slider = screen.bar()->slider();
        // Has to come before the move: Qt emits sliderMoved only while the slider is held down.
        slider->setSliderDown(true);
        slider->setSliderPosition(1200); // tenths of a second
        // 1200 tenths are 120 s, or 2:00, which leaves 480 s of the 600, or 8:00.
        QCOMPARE(screen.bar()->elapsedLabel()->text(), QStringLiteral("2:00"));
        QCOMPARE(screen.bar()->chapterLeftLabel()->text(), QStringLiteral("-8:00"));
        // The remaining time of the book keeps its value during the drag, while the two chapter
        // times follow the handle.
        QCOMPARE(screen.bar()->remainingLabel()->text(), remaining);
        QVERIFY(!screen.narrator->calls.join(' ').contains(QStringLiteral("seek")));
        slider->setSliderDown(false);
        // A single seek on release spares the narrator the positions in between.
        QCOMPARE(screen.narrator->calls.last(), QStringLiteral("seek 120"));
        QVERIFY(screen.playback()->player()->state().isPaused());
        QVERIFY(!screen.playback()->scrubbing());
    }

    void chaptersSheetStartsTheChosenChapter()
    {
        Screen screen(fiveChapters);
        QVERIFY(screen.open());
        // Makes the second chapter the current one, which is the row expected to carry the mark
        // below.
        screen.report(true, QStringLiteral("audio:1@0"), 3);
        screen.view->chaptersButton()->click();
        AudiobookChaptersSheet *sheet = screen.view->chaptersSheet();
        QVERIFY(sheet && sheet->isVisible());
        QTreeWidget *list = sheet->list();
        QCOMPARE(list->topLevelItemCount(), 5);
        // Rows count from 0 and the number shown in column 0 counts from 1.
        QCOMPARE(list->topLevelItem(3)->text(0), QStringLiteral("4"));
        QCOMPARE(list->topLevelItem(3)->text(3), QStringLiteral("1:40"));
        // Column 2 holds an icon in the current chapter's row, and none in the first row.
        QVERIFY(!list->topLevelItem(1)->icon(2).isNull());
        QVERIFY(list->topLevelItem(0)->icon(2).isNull());
        emit list->itemClicked(list->topLevelItem(3), 1);
        QCOMPARE(screen.narrator->starts.last(), std::optional<QString>(QStringLiteral("audio:3@0")));
        // The sheet goes away through the event loop, hence the wait. The local sheet and list
        // pointers must not be used after this.
        QTRY_VERIFY(!screen.view->chaptersSheet());
    }
};
LIRABEL_TEST(AudiobookPositionTests);

// The screen's lifecycle: the load sequence, the teardown, the voice shortcuts and the car mode.
class AudiobookLifecycleTests : public QObject
{
    Q_OBJECT

private slots:
    void closingStopsEverything()
    {
        Screen screen(fiveChapters);
        QVERIFY(screen.open());
        screen.playback()->togglePlayPause();
        screen.playback()->sleepTimer()->setMode(SleepTimer::Mode::countdown(30));
        // The narrator is deleted later, by the event loop, so nothing between the click and the
        // reads below may process events.
        FakeNarrator *narrator = screen.narrator;
        screen.view->closeButton()->click();
        // Stopped, then let go of (deleted once control returns to the event loop).
        QCOMPARE(narrator->calls.last(), QStringLiteral("stop"));
        QCOMPARE(screen.playback()->player()->narrator(), nullptr);
        QVERIFY(screen.playback()->player()->state() == NarrationState::idle());
        // A timer left running would try to pause a narration that has already been let go.
        QCOMPARE(screen.playback()->sleepTimer()->mode(), SleepTimer::Mode::off());
        QCOMPARE(screen.playback()->sleepTimer()->remaining(), 0.0);
        QVERIFY(!screen.fixture.routed.last().has_value());
    }

    void closedBeforeTheCoverArrivesNeverPlays()
    {
        // The view inside screen is not shown here, so it loads nothing and the routings come from
        // the second view alone.
        Screen screen(fiveChapters);
        QPromise<QByteArray> cover;
        int asked = 0;
        // The screen's own services, but with a cover the test hands over itself.
        AudiobookPlayback::Services services = screen.fixture.services();
        // The future stays pending, which holds loading at the cover until the test decides
        // otherwise.
        services.cover = [&](const LibraryBook &) {
            ++asked;
            return cover.future();
        };
        AudiobookView view(
            -7, screen.fixture.path(QStringLiteral("book")), AudiobookFixture::book(), std::move(services));
        // Connected before the screen is shown, so the signal cannot be missed.
        QSignalSpy read(view.playback(), &AudiobookPlayback::audiobookRead);
        cover.start();
        view.show();
        // The folder has been read at this point and the cover is still awaited, which is the
        // moment to close.
        QVERIFY(read.wait(10000));
        QCOMPARE(asked, 1);
        view.reject();
        cover.addResult(QByteArray("late cover"));
        cover.finish();
        // Delivers what the finished cover has queued on this thread, so that a continuation that
        // ignored the closing would have shown itself before the checks.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents();
        QCOMPARE(view.playback()->player()->narrator(), nullptr);
        QVERIFY(!view.playback()->artwork());
        // Only the teardown's clearing reached the voice shortcuts.
        QCOMPARE(screen.fixture.routed.size(), 1);
        QVERIFY(!screen.fixture.routed.first().has_value());
    }

    // The screen destroyed while its cover is still fetched (the window
    // closing): the late cover is harmless.
    void destroyedBeforeTheCoverArrives()
    {
        Screen screen(fiveChapters);
        QPromise<QByteArray> cover;
        AudiobookPlayback::Services services = screen.fixture.services();
        services.cover = [&](const LibraryBook &) { return cover.future(); };
        auto view = std::make_unique<AudiobookView>(
            -7, screen.fixture.path(QStringLiteral("book")), AudiobookFixture::book(), std::move(services));
        QSignalSpy read(view->playback(), &AudiobookPlayback::audiobookRead);
        cover.start();
        view->show();
        QVERIFY(read.wait(10000));
        // Destroys the view while the cover's future is pending, unlike the test above, where the
        // closed view still exists.
        view.reset();
        cover.addResult(QByteArray("late cover"));
        cover.finish();
        // Gives a queued continuation the chance to run. Nothing is compared afterwards: a
        // continuation that touched the destroyed view would show as a crash.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    void closedWhileTheFolderIsReadStopsThere()
    {
        Screen screen(fiveChapters);
        int asked = 0;
        AudiobookPlayback::Services services = screen.fixture.services();
        services.cover = [&](const LibraryBook &) {
            ++asked;
            // A cover that is ready at once leaves the reading of the folder as the step being
            // waited for.
            return QtFuture::makeReadyFuture(QByteArray());
        };
        AudiobookView view(
            -7, screen.fixture.path(QStringLiteral("book")), AudiobookFixture::book(), std::move(services));
        QSignalSpy read(view.playback(), &AudiobookPlayback::audiobookRead);
        view.show();
        // Closed straight after showing, before the event loop has run again. The reading is not
        // cancelled, and its signal still arrives below.
        view.reject();
        QVERIFY(read.wait(10000));
        // The cover was asked for once, but loading went no further: there is no narrator, and the
        // one routing is the teardown's.
        QCOMPARE(asked, 1);
        QCOMPARE(view.playback()->player()->narrator(), nullptr);
        QCOMPARE(screen.fixture.routed.size(), 1);
    }

    void bookWithoutAudio()
    {
        AudiobookFixture fixture;
        const QString folder = fixture.path(QStringLiteral("empty"));
        QDir().mkpath(folder);
        FakeCarMode car;
        AudiobookPlayback::Services services = fixture.services();
        services.carMode = &car;
        AudiobookView view(-7, folder, AudiobookFixture::book(), std::move(services));
        view.show();
        QTRY_VERIFY_WITH_TIMEOUT(!fixture.routed.isEmpty(), 10000);
        // Page 1 replaces the player when the folder holds nothing to play.
        QCOMPARE(view.page(), 1);
        QVERIFY(!view.carButton()->isEnabled());
        // The key and the direct call go around the disabled button, so both paths have to check
        // for a loaded book themselves.
        QTest::keyClick(&view, Qt::Key_Space);
        view.playback()->startDriving();
        QVERIFY(car.calls.isEmpty());
        QCOMPARE(view.playback()->player()->narrator(), nullptr);
        // The shortcuts find nothing to play, say so, and name the book.
        const VoiceIntentHandlers handlers = *fixture.routed.last();
        // The handlers are installed even though nothing can play, so a voice command gets a
        // definite answer.
        QCOMPARE(handlers.resume(), VoiceIntentHandlers::Outcome::nothingLoaded);
        QCOMPARE(handlers.next(), VoiceIntentHandlers::Outcome::nothingLoaded);
        QVERIFY(!handlers.isListening());
        QCOMPARE(handlers.nowPlayingTitle(), std::optional<QString>(QStringLiteral("Le Tour du monde")));
    }

    void shortcutsActOnTheScreensPlayer()
    {
        Screen screen(fiveChapters);
        QVERIFY(screen.open());
        const VoiceIntentHandlers handlers = *screen.fixture.routed.last();
        // Before anything plays, the title is the book's. Once the fake speaks, it is the text of
        // the fake's utterance.
        QCOMPARE(handlers.nowPlayingTitle(), std::optional<QString>(QStringLiteral("Le Tour du monde")));
        handlers.resume();
        // With nothing started yet, resuming has to start the narration and not merely undo a
        // pause.
        QCOMPARE(screen.narrator->starts.size(), 1);
        QVERIFY(handlers.isListening());
        QCOMPARE(handlers.nowPlayingTitle(), std::optional<QString>(QStringLiteral("Phrase")));
        handlers.next();
        handlers.previous();
        handlers.pause();
        // Starts are recorded separately, so the list holds the three later operations in their
        // order.
        QCOMPARE(screen.narrator->calls, (QStringList { "next", "previous", "pause" }));
        QVERIFY(!handlers.isListening());
    }

    void carModeTakesOverTheListening()
    {
        Screen screen(
            fiveChapters,
            [](AudiobookFixture &f) {
                // A speed other than the default shows that the driving mode receives the stored
                // one.
                f.settings->defaults().setValue(QStringLiteral("lirabel.audiobook.rate"), 1.5);
            },
            true);
        QVERIFY(screen.open());
        QVERIFY(screen.view->isVisible());
        QVERIFY(screen.view->carButton()->isVisible());
        QVERIFY(screen.view->carButton()->isEnabled());
        // Narration and a countdown are both running before the switch, so the checks below prove
        // that they were ended.
        screen.playback()->togglePlayPause();
        screen.playback()->sleepTimer()->setMode(SleepTimer::Mode::countdown(30));
        screen.view->carButton()->click();
        QCOMPARE(screen.playback()->sleepTimer()->mode(), SleepTimer::Mode::off());
        // The screen lets its own narrator go, so the two do not speak at once.
        QCOMPARE(screen.playback()->player()->narrator(), nullptr);
        QCOMPARE(screen.car.rates, QList<double> { 1.5 });
        QCOMPARE(screen.car.queued, screen.playback()->segments());
        // The queue is built first, then the car screen is shown, and speaking begins last.
        QCOMPARE(screen.car.calls, (QStringList { "buildQueue Le Tour du monde", "present", "start" }));
        QVERIFY(screen.playback()->isShowingDriving());

        // The shortcuts now reach the driving mode.
        VoiceIntentHandlers driving = *screen.fixture.routed.last();
        // Set after the handlers were fetched, which works because they read the fake's fields
        // when called.
        screen.car.speaking = true;
        QVERIFY(driving.isListening());
        driving.pause();
        driving.resume();
        driving.next();
        driving.previous();
        // The first three entries are those checked above, so mid(3) leaves what the shortcuts
        // added.
        QCOMPARE(screen.car.calls.mid(3), (QStringList { "pause", "resume", "next", "previous" }));
        QCOMPARE(driving.nowPlayingTitle(), std::optional<QString>(QStringLiteral("Résumé en 5 minutes")));

        // The car screen closes: the screen's player is loaded again, idle, at the stored speed.
        screen.car.closeCarScreen();
        QVERIFY(!screen.playback()->isShowingDriving());
        // Loading the player again makes a new narrator through the factory, and screen.narrator
        // now points to it.
        QVERIFY(screen.playback()->player()->narrator());
        QVERIFY(screen.playback()->player()->state() == NarrationState::idle());
        QCOMPARE(screen.playback()->player()->rate(), 1.5);
        const VoiceIntentHandlers back = *screen.fixture.routed.last();
        back.resume();
        // The count is 1 because it belongs to the new narrator; the start made before the drive
        // was recorded by the old one.
        QCOMPARE(screen.narrator->starts.size(), 1);
    }

    void emptyDrivingQueueKeepsTheScreen()
    {
        Screen screen(fiveChapters, {}, true);
        // An empty queue, as when the book offers nothing the driving mode can play.
        screen.car.items = 0;
        QVERIFY(screen.open());
        screen.playback()->togglePlayPause();
        // Counted after loading and starting, so an equal count below means that startDriving()
        // routed nothing.
        const qsizetype routings = screen.fixture.routed.size();
        screen.playback()->startDriving();
        // The queue has to be built before its items can be counted; with none, the car screen is
        // neither shown nor started.
        QCOMPARE(screen.car.calls, QStringList { "buildQueue Le Tour du monde" });
        QVERIFY(!screen.playback()->isShowingDriving());
        // The narrator that was playing is let go on this path too, although the driving mode does
        // not open.
        QCOMPARE(screen.playback()->player()->narrator(), nullptr);
        QCOMPARE(screen.fixture.routed.size(), routings);
    }
};
LIRABEL_TEST(AudiobookLifecycleTests);

#include "tst_AudiobookScreen.moc"
