/*
 * Plays audio books through AudioFileNarrator without sound: a Rig starts at a locator such as
 * "audio:2@10" (chapter index, then seconds), the fake player's clock is moved or its item ended,
 * and the index, the state and the seeks received are read back. Two books serve throughout: one
 * with a file per chapter, where changing chapter means another file, and one where chapters are
 * stretches of a single file. Where a move is measured from the starting place, the starting seek
 * is completed first.
 */
#include "FakeAudioPlayer.h"
#include "LirabelUI/narration/AudioFileNarrator.h"
#include "tests/support/TestRegistry.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// Without a start the chapter carries no audioStart, and the skip checks below count it as 0 in
// its file.
NarrationSegment chapter(const QString &title, const QString &file, std::optional<double> duration,
                         std::optional<double> start = std::nullopt)
{
    NarrationSegment s;
    s.text = title;
    s.audioURL = QUrl::fromLocalFile(file);
    s.duration = duration;
    s.audioStart = start;
    return s;
}

// The narrator owns the player and the Rig keeps a bare pointer to drive it, so the pointer is
// good only while the narrator holds the player. The player must stay declared first: members are
// initialised in declaration order, and the narrator's initialiser wraps this pointer.
struct Rig {
    FakeAudioPlayer *player = new FakeAudioPlayer;
    std::unique_ptr<AudioFileNarrator> narrator;

    explicit Rig(const QList<NarrationSegment> &segments)
        : narrator(std::make_unique<AudioFileNarrator>(segments, std::unique_ptr<AudioPlayer>(player)))
    {
    }
    // Dereferences without a check, so call it only while the state carries an utterance, speaking
    // or paused; an idle state gives a null pointer.
    NarrationState::Utterance utterance() const { return *narrator->state().utterance(); }
};

// Four chapters in four files of 300 s each.
QList<NarrationSegment> fourFiles()
{
    // The book lasts 1200 s and chapter n starts at 300 × n, the base of the sums below.
    return {chapter("Un", "/a/1.mp3", 300), chapter("Deux", "/a/2.mp3", 300), chapter("Trois", "/a/3.mp3", 300),
            chapter("Quatre", "/a/4.mp3", 300)};
}

// Three chapters sharing one 30 s file.
QList<NarrationSegment> sharedFile()
{
    // The chapters cover 0–10, 10–20 and 20–30 s with no gap, so the end of one is the start of
    // the next.
    return {chapter("A", "/a/book.m4b", 10, 0), chapter("B", "/a/book.m4b", 10, 10),
            chapter("C", "/a/book.m4b", 10, 20)};
}

} // namespace

class AudioFileNarratorTests : public QObject
{
    Q_OBJECT
private slots:
    void keepsOnlySegmentsWithAudio()
    {
        auto list = fourFiles();
        NarrationSegment text;
        text.text = "sans audio";
        // Inserted between two audio chapters, so that the filter has to close a gap in the
        // middle: five segments go in, four remain.
        list.insert(1, text);
        Rig rig(list);
        QCOMPARE(rig.narrator->segments().size(), 4);
        // With nothing left to play, start() goes straight to finished instead of speaking or
        // failing.
        Rig empty({text});
        empty.narrator->start(std::nullopt);
        QCOMPARE(empty.narrator->state(), NarrationState::finished());
    }

    void locatorRoundsDownToFiveSeconds()
    {
        Rig rig(fourFiles());
        rig.narrator->start(QStringLiteral("audio:2@0"));
        // 14.9 s still gives @10 and 15.0 s gives @15: the time is cut down to a multiple of five,
        // not rounded to the nearest.
        rig.player->advanceTo(14.9);
        QCOMPARE(rig.utterance().locator, QStringLiteral("audio:2@10"));
        rig.player->advanceTo(15.0);
        QCOMPARE(rig.utterance().locator, QStringLiteral("audio:2@15"));
        QCOMPARE(rig.utterance().duration, 300.0);
        QCOMPARE(rig.utterance().elapsed, 15.0);
        // Progression covers the whole book, not the chapter: two chapters of 300 s are behind, so
        // (600 + 15) / 1200 = 0.5125.
        QCOMPARE(*rig.utterance().progression, (600.0 + 15.0) / 1200.0);
    }

    void startsFromLocator_data()
    {
        QTest::addColumn<QString>("locator");
        QTest::addColumn<int>("index");
        // A negative value means that no seek is expected.
        QTest::addColumn<double>("seek");
        QTest::newRow("track and time") << "audio:1@42" << 1 << 42.0;
        // The index is brought back to the last chapter, 3, while the 5 s are kept.
        QTest::newRow("track beyond") << "audio:9@5" << 3 << 5.0;
        // A locator without the audio form, like a page number, starts the first chapter from its
        // beginning.
        QTest::newRow("not an audio locator") << "12" << 0 << -1.0;
    }
    void startsFromLocator()
    {
        QFETCH(QString, locator);
        QFETCH(int, index);
        QFETCH(double, seek);
        Rig rig(fourFiles());
        rig.narrator->start(locator);
        QCOMPARE(rig.narrator->currentIndex(), index);
        QVERIFY(rig.narrator->state().isSpeaking());
        // Looked at apart because last() must not be called on an empty list.
        if (seek < 0)
            QVERIFY(rig.player->seeks.isEmpty());
        else
            QCOMPARE(rig.player->seeks.last(), seek);
    }

    void previousGoesBackThirtySeconds()
    {
        Rig rig(fourFiles());
        rig.narrator->start(QStringLiteral("audio:2@10"));
        rig.player->completeSeek();
        // 10 s into chapter 2, thirty seconds back is 20 s before its start, hence 300 - 20 = 280
        // in chapter 1.
        rig.narrator->previous();
        QCOMPARE(rig.narrator->currentIndex(), 1);
        QCOMPARE(rig.player->seeks.last(), 280.0);
        QVERIFY(rig.narrator->state().isSpeaking());

        // No chapter comes before the first, so 10 - 30 stops at 0 rather than going negative.
        Rig first(fourFiles());
        first.narrator->start(QStringLiteral("audio:0@10"));
        first.player->completeSeek();
        first.narrator->previous();
        QCOMPARE(first.narrator->currentIndex(), 0);
        QCOMPARE(first.player->seeks.last(), 0.0);
    }

    void forwardSkipCrossesOneBoundary()
    {
        Rig rig(fourFiles());
        rig.narrator->start(QStringLiteral("audio:1@280"));
        rig.player->completeSeek();
        // 280 + 30 = 310, ten seconds past the end of chapter 1.
        rig.narrator->skip(30);
        QCOMPARE(rig.narrator->currentIndex(), 2);
        QCOMPARE(rig.player->seeks.last(), 10.0);

        // Calling start() again on a narrator that already speaks moves it to the new place.
        rig.narrator->start(QStringLiteral("audio:3@280"));
        rig.player->completeSeek();
        rig.narrator->skip(30);
        QCOMPARE(rig.narrator->currentIndex(), 3);
        QCOMPARE(rig.player->seeks.last(), 299.0); // one second before the end of the book
    }

    // A skip lands where the time falls, however many chapters it crosses:
    // the media controls' "+100 s" is never stopped at the next chapter's end.
    void skipsLandInTheChapterTheTimeFallsIn_data()
    {
        QTest::addColumn<bool>("shared");
        QTest::addColumn<QString>("from");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<int>("index");
        QTest::addColumn<double>("elapsed"); // in the chapter reached
        QTest::newRow("into the next file") << false << "audio:1@280" << 30.0 << 2 << 10.0;
        // 10 + 700 = 710 s into the book; less the 600 s of two chapters, 110 s remain in chapter
        // 2.
        QTest::newRow("across two files") << false << "audio:0@10" << 700.0 << 2 << 110.0;
        // 900 + 10 - 650 = 260 s, inside the first chapter.
        QTest::newRow("back across three files") << false << "audio:3@10" << -650.0 << 0 << 260.0;
        // 600 + 100 + 1000 = 1700 s exceeds the 1200 s of the book, so the skip stops at 299 s in
        // the last chapter.
        QTest::newRow("past the end of the book") << false << "audio:2@100" << 1000.0 << 3 << 299.0;
        // 300 + 10 - 400 = -90 s, held at the start of the book.
        QTest::newRow("before the start of the book") << false << "audio:1@10" << -400.0 << 0 << 0.0;
        // 2 + 15 = 17 s in the file, which is 7 s into the chapter that starts at 10.
        QTest::newRow("across chapters of one file") << true << "audio:0@2" << 15.0 << 1 << 7.0;
        // 20 + 3 - 15 = 8 s, in the first chapter.
        QTest::newRow("back across chapters of one file") << true << "audio:2@3" << -15.0 << 0 << 8.0;
    }
    void skipsLandInTheChapterTheTimeFallsIn()
    {
        QFETCH(bool, shared);
        QFETCH(QString, from);
        QFETCH(double, seconds);
        QFETCH(int, index);
        QFETCH(double, elapsed);
        Rig rig(shared ? sharedFile() : fourFiles());
        rig.narrator->start(from);
        rig.player->completeSeek();
        rig.narrator->skip(seconds);
        QCOMPARE(rig.narrator->currentIndex(), index);
        QCOMPARE(rig.utterance().elapsed, elapsed);
        QVERIFY(rig.narrator->state().isSpeaking());
        // The player is asked for that place in the chapter's file.
        const double fileTime = rig.narrator->segments()[index].audioStart.value_or(0) + elapsed;
        // For the shared file the seek is in file time: chapter 1 at 7 s means 10 + 7 = 17. The
        // row that lands at 0 is left out, as a chapter played from the start of its file may need
        // no seek.
        if (fileTime > 0)
            QCOMPARE(rig.player->seeks.last(), fileTime);
    }

    void seekClampsToTheChapter()
    {
        Rig rig(sharedFile());
        rig.narrator->start(QStringLiteral("audio:1@0"));
        // The argument counts from the chapter's start and is held to its length: 25 becomes 10.
        rig.narrator->seek(25);
        QCOMPARE(rig.player->seeks.last(), 20.0); // start 10 + length 10
        // -3 becomes 0 in the chapter, which is 10 s in the file and not 0.
        rig.narrator->seek(-3);
        QCOMPARE(rig.player->seeks.last(), 10.0);
        // NaN fails every ordering comparison, so a plain clamp can let it through. It must never
        // reach the player: the last seek stays a real time.
        rig.narrator->seek(qQNaN());
        QCOMPARE(rig.player->seeks.last(), 10.0);
    }

    void nextKeepsPlayingOrPaused()
    {
        Rig paused(fourFiles());
        paused.narrator->start(std::nullopt);
        paused.narrator->pause();
        paused.narrator->next();
        QCOMPARE(paused.narrator->currentIndex(), 1);
        QVERIFY(paused.narrator->state().isPaused());

        // A narrator never started stands at chapter 0, so next() goes to 1 and, having no pause
        // to keep, starts speaking.
        Rig fresh(fourFiles());
        fresh.narrator->next();
        QCOMPARE(fresh.narrator->currentIndex(), 1);
        QVERIFY(fresh.narrator->state().isSpeaking());
    }

    void sharedFileChapterEnds()
    {
        Rig rig(sharedFile());
        QSignalSpy pausedAtEnd(rig.narrator.get(), &AudioFileNarrator::pausedAtChapterEnd);
        rig.narrator->start(std::nullopt);
        // The sound already runs on into chapter B, so passing 10 s only changes the index; a seek
        // here would be heard as a break.
        rig.player->advanceTo(10.1);
        QCOMPARE(rig.narrator->currentIndex(), 1); // moved on without interruption
        QVERIFY(rig.player->seeks.isEmpty());
        QVERIFY(rig.narrator->state().isSpeaking());

        rig.narrator->setPausesAtChapterEnd(true);
        // The tick comes 0.2 s after the boundary. The narrator moves to C, pauses and seeks back
        // to 20.0, so the start of C is not lost on resuming.
        rig.player->advanceTo(20.2);
        QCOMPARE(rig.narrator->currentIndex(), 2);
        QCOMPARE(pausedAtEnd.size(), 1);
        QVERIFY(rig.narrator->state().isPaused());
        QCOMPARE(rig.player->seeks.last(), 20.0);
        // One load for the whole run, since the three chapters share a file.
        QCOMPARE(rig.player->loads, 1);
    }

    void itemEndLoadsNextFileOrFinishes()
    {
        Rig rig(fourFiles());
        QSignalSpy pausedAtEnd(rig.narrator.get(), &AudioFileNarrator::pausedAtChapterEnd);
        rig.narrator->start(QStringLiteral("audio:2@0"));
        rig.player->reachEnd();
        QCOMPARE(rig.narrator->currentIndex(), 3);
        QVERIFY(rig.narrator->state().isSpeaking());
        rig.player->reachEnd();
        QCOMPARE(rig.narrator->state(), NarrationState::finished());
        // Finished is final for late ticks, seeks and pauses alike; of the methods used here, only
        // a new start would leave it.
        rig.player->advanceTo(12);
        rig.narrator->seek(5);
        rig.narrator->pause();
        QCOMPARE(rig.narrator->state(), NarrationState::finished());
        QCOMPARE(pausedAtEnd.size(), 0);
    }

    void outsidePauseIsReportedButOwnEndPauseIsNot()
    {
        Rig rig(fourFiles());
        // The length of the file is what lets a pause near its end be told from one made
        // elsewhere.
        rig.player->fileDuration = 300;
        rig.narrator->start(std::nullopt);
        rig.player->advanceTo(100);
        rig.player->pauseFromOutside();
        QVERIFY(rig.narrator->state().isPaused());

        rig.narrator->resume();
        // 0.2 s before the end a pause counts as the file running out, so the state stays
        // speaking; the pause at 100 s was reported.
        rig.player->advanceTo(299.8);
        rig.player->pauseFromOutside(); // the player holding itself at the file's end
        QVERIFY(rig.narrator->state().isSpeaking());
    }

    void rateWhilePausedAppliesOnResume()
    {
        Rig rig(fourFiles());
        rig.narrator->start(std::nullopt);
        rig.narrator->pause();
        rig.narrator->setRate(2.0);
        // The new rate is held back while paused and reaches the player with resume().
        QCOMPARE(rig.player->speed, 1.0);
        rig.narrator->resume();
        QCOMPARE(rig.player->speed, 2.0);
    }

    void volumeIsClamped()
    {
        Rig rig(fourFiles());
        rig.narrator->setVolume(1.5f);
        QCOMPARE(rig.narrator->volume(), 1.0f);
        rig.narrator->setVolume(-0.2f);
        QCOMPARE(rig.narrator->volume(), 0.0f);
    }

    void unplayableFileFailsWithTheTrackName()
    {
        Rig rig(fourFiles());
        rig.narrator->start(QStringLiteral("audio:1@0"));
        rig.player->fail();
        QCOMPARE(rig.narrator->state().kind(), NarrationState::Kind::failed);
        QVERIFY2(rig.narrator->state().failureMessage().contains("«\u00a0Deux\u00a0»"),
                 qPrintable(rig.narrator->state().failureMessage()));
        rig.player->advanceTo(3); // no later tick hides the failure
        QCOMPARE(rig.narrator->state().kind(), NarrationState::Kind::failed);
    }

    void stopReportsIdleAndKeepsTheIndex()
    {
        Rig rig(fourFiles());
        rig.narrator->start(QStringLiteral("audio:2@0"));
        // Stopping drops the player's item but not the place in the list.
        rig.narrator->stop();
        QCOMPARE(rig.narrator->state(), NarrationState::idle());
        QCOMPARE(rig.narrator->currentIndex(), 2);
        QVERIFY(!rig.player->hasItem());
    }
};
LIRABEL_TEST(AudioFileNarratorTests);

#include "tst_AudioFileNarrator.moc"
