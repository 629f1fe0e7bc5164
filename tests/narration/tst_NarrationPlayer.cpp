/*
 * Places NarrationPlayer between saved positions, settings, the media session and the narrators it
 * gets from a factory. PlayerRig supplies that factory: speech gets a FakeNarrator, audio a real
 * AudioFileNarrator over a fake player. A typical run loads segments, plays, lets the narrator
 * report through say() or report(), then looks at what was saved, signalled or shown. A load with
 * segments brings a new narrator, so fetch it again after loading.
 */
#include "FakeAudioPlayer.h"
#include "FakeNarrator.h"
#include "LirabelPlatform/mediasession/MediaSession.h"
#include "LirabelUI/core/AppSettings.h"
#include "LirabelUI/core/FileWriteQueue.h"
#include "LirabelUI/core/ReadingLocationStore.h"
#include "LirabelUI/narration/AudioFileNarrator.h"
#include "LirabelUI/narration/NarrationPlayer.h"
#include "LirabelUI/narration/SystemNarrator.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestRegistry.h"

#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Five sentences share a locator, like sentences on one page: i / 5 is an integer division, so 0
// to 4 get "10" and 5 to 9 get "11".
QList<NarrationSegment> pageSentences(int count)
{
    QList<NarrationSegment> list;
    for (int i = 0; i < count; ++i) {
        NarrationSegment s;
        s.text = QStringLiteral("Phrase %1.").arg(i);
        s.locator = QString::number(10 + i / 5);
        list.append(s);
    }
    return list;
}

NarrationSegment audioSegment(const QString &file)
{
    NarrationSegment s;
    s.text = file;
    s.audioURL = QUrl::fromLocalFile(file);
    s.duration = 60;
    return s;
}

// A player whose narrators are fakes the test can reach.
struct PlayerRig {
    // Declared first because the positions and settings below take their paths from it, and so
    // destroyed after them.
    TestEnvironment environment;
    ReadingLocationStore locations{{}, std::nullopt, environment.path("Positions")};
    std::unique_ptr<AppSettings> settings;
    // Bare pointers to fakes that belong to their narration: they are for reaching the current
    // one, not for keeping it alive.
    QList<FakeNarrator *> made;
    QList<FakeAudioPlayer *> audioPlayers;
    // Declared last, so destroyed first, while the positions and settings it points to still
    // exist.
    std::unique_ptr<NarrationPlayer> player;

    explicit PlayerRig(bool withSettings = true)
    {
        if (withSettings)
            settings = std::make_unique<AppSettings>(
                std::make_unique<QSettings>(environment.path("defaults.ini"), QSettings::IniFormat));
        player = std::make_unique<NarrationPlayer>(
            &locations, settings.get(), [this](const QList<NarrationSegment> &segments, const QString &) {
                std::unique_ptr<Narrator> narrator;
                // The first segment decides for the whole list, as in the default factory.
                if (!segments.isEmpty() && segments.first().audioURL) {
                    auto *audio = new FakeAudioPlayer;
                    audioPlayers.append(audio);
                    narrator = std::make_unique<AudioFileNarrator>(segments, std::unique_ptr<AudioPlayer>(audio));
                } else {
                    auto fake = std::make_unique<FakeNarrator>();
                    // One voice in the language of most loads and one outside it, for the voice
                    // choice to accept and refuse.
                    fake->offered = {{"fr-1", "Amélie", "fr-FR", false}, {"en-1", "Alex", "en-US", false}};
                    // Noted before the move, after which fake.get() would be null.
                    made.append(fake.get());
                    narrator = std::move(fake);
                }
                return narrator;
            });
    }
    // Needs at least one load of speech before it, as last() must not be called on an empty list.
    // An empty load adds nothing, so the earlier fake is still the one returned.
    FakeNarrator *narrator() const { return made.last(); }
    void load(const QList<NarrationSegment> &segments, qint64 book = 7, const QString &language = "fr-FR")
    {
        // The format goes in as "pdf" but positions are looked up under "PDF": the player puts it
        // in upper case.
        player->load(segments, book, "pdf", "Titre", QStringLiteral("Autrice"), std::nullopt, language);
    }
    // The book's position file, once the writes asked for so far have run.
    QString positionFile(qint64 book = 7) const
    {
        // Writes are queued, so without the drain a check could run before the file is written, or
        // a removed file could come back from a late write.
        FileWriteQueue::shared().drain();
        return locations.filePath(book, "PDF");
    }
};

} // namespace

class NarrationPlayerTests : public QObject
{
    Q_OBJECT
private slots:
    void defaultFactoryLooksAtTheFirstSegmentOnly()
    {
        // Mixed lists in both orders: a speech segment in front gives a SystemNarrator even with
        // audio behind it, and the other way round. An empty list falls to speech.
        auto speechFirst = pageSentences(1);
        speechFirst.append(audioSegment("/tmp/a.mp3"));
        auto audioFirst = QList<NarrationSegment>{audioSegment("/tmp/a.mp3")} + pageSentences(1);
        auto speech = NarrationPlayer::defaultNarratorFactory(speechFirst, "fr-FR");
        auto audio = NarrationPlayer::defaultNarratorFactory(audioFirst, "fr-FR");
        QVERIFY(qobject_cast<SystemNarrator *>(speech.get()));
        QVERIFY(qobject_cast<AudioFileNarrator *>(audio.get()));
        QVERIFY(qobject_cast<SystemNarrator *>(NarrationPlayer::defaultNarratorFactory({}, "fr").get()));
    }

    void loadPreparesWithoutPlaying()
    {
        PlayerRig rig;
        // Set before any narrator exists; the player keeps the rate and hands it over at the load.
        rig.player->setRate(1.5);
        rig.load(pageSentences(3));
        QCOMPARE(rig.player->state(), NarrationState::idle());
        QVERIFY(rig.narrator()->starts.isEmpty());
        QCOMPARE(rig.narrator()->rates.last(), 1.5);
        QCOMPARE(rig.player->segmentCount(), 3);
        QCOMPARE(rig.player->book()->format, QStringLiteral("PDF"));
        QCOMPARE(rig.player->voices().size(), 2);
        QVERIFY(!rig.player->nowPlaying()->handlers()->skip); // speech cannot seek
    }

    void emptyLoadStopsTheOldNarration()
    {
        PlayerRig rig;
        rig.load(pageSentences(3));
        rig.player->play(false);
        FakeNarrator *old = rig.narrator();
        rig.load({});
        QVERIFY(old->calls.contains("stop"));
        QVERIFY(!rig.player->narrator());
        QCOMPARE(rig.player->segmentCount(), 0);
        QCOMPARE(rig.player->state(), NarrationState::idle());
        rig.player->play(true); // nothing to play
        // Still one narrator: neither the empty load nor the play after it asked for another.
        QCOMPARE(rig.made.size(), 1);
    }

    void playResumesFromTheSavedPosition()
    {
        PlayerRig rig;
        // Saved before the load, as a former reading would have left it.
        rig.locations.save({"12", 0.4, QDateTime::currentDateTimeUtc()}, 7, "PDF");
        rig.load(pageSentences(3));
        rig.player->play(true);
        QCOMPARE(rig.narrator()->starts.last(), QStringLiteral("12"));
        rig.player->play(true); // speaking: nothing
        QCOMPARE(rig.narrator()->starts.size(), 1);
        rig.narrator()->pause();
        // Paused, so the narrator resumes where it is instead of starting again from the saved
        // locator.
        rig.player->play(true);
        QCOMPARE(rig.narrator()->calls.last(), QStringLiteral("resume"));
        rig.narrator()->report(NarrationState::finished());
        // False ignores the saved position: after the end, the narration starts with no locator at
        // all.
        rig.player->play(false);
        QCOMPARE(rig.narrator()->starts.last(), std::nullopt);
    }

    void savesOncePerLocator()
    {
        PlayerRig rig;
        rig.load(pageSentences(10));
        rig.player->play(false);
        // The sentences begin at "10", so the "0" saved here is not read from the list.
        QCOMPARE(rig.locations.location(7, "PDF")->locator, QStringLiteral("0"));
        rig.narrator()->say("a", "10", 0.1);
        QCOMPARE(rig.locations.location(7, "PDF")->locator, QStringLiteral("10"));
        QCOMPARE(rig.locations.location(7, "PDF")->progression, 0.1);
        // With the file gone, any later write shows up as the file coming back. Asking for the
        // path drains the queue first, so no earlier write can recreate it.
        QVERIFY(QFile::remove(rig.positionFile()));
        for (int i = 0; i < 4; ++i)
            rig.narrator()->say(QStringLiteral("b%1").arg(i), "10");
        // Pausing, resuming and an utterance without a locator must not write either, nor make the
        // player forget that "10" is saved.
        rig.narrator()->pause();
        rig.narrator()->resume();
        rig.narrator()->say("sans locator", "");
        QVERIFY(!QFile::exists(rig.positionFile())); // same page: nothing written
        // A new locator is what triggers the next write.
        rig.narrator()->say("c", "11");
        QCOMPARE(rig.locations.location(7, "PDF")->locator, QStringLiteral("11"));

        // After a stop the first report saves again, even at the same locator.
        rig.player->stop();
        rig.load(pageSentences(10));
        QVERIFY(QFile::remove(rig.positionFile()));
        rig.narrator()->say("c", "11");
        QVERIFY(QFile::exists(rig.positionFile()));
    }

    void finishedOnlyForTheNarrationThatEnds()
    {
        PlayerRig rig;
        QSignalSpy finished(rig.player.get(), &NarrationPlayer::finished);
        rig.load(pageSentences(2));
        rig.player->play(false);
        // Being replaced is not reaching the end: the signal must stay silent, or a listener would
        // take the first book as read through.
        rig.load(pageSentences(2), 8); // replaces a speaking narration
        QCOMPARE(finished.size(), 0);
        rig.player->play(false);
        rig.narrator()->report(NarrationState::finished());
        QCOMPARE(finished.size(), 1);
    }

    void writesReachTheNarratorEveryTime()
    {
        PlayerRig rig;
        rig.load(pageSentences(2));
        const int before = rig.narrator()->rates.size();
        // The same value again, so the count is compared and not the rate: the player must not
        // drop a write because nothing seems to change.
        rig.player->setRate(rig.player->rate());
        QCOMPARE(rig.narrator()->rates.size(), before + 1);
        rig.player->setVolume(0.3f); // speech: stored, no sound to change
        QCOMPARE(rig.player->volume(), 0.3f);
    }

    void volumeAndChapterPauseReachTheAudioNarrator()
    {
        PlayerRig rig;
        // Chosen before the load, so the player has to pass it on to the narrator it makes.
        rig.player->setPausesAtSegmentEnd(true);
        rig.load({audioSegment("/tmp/a.mp3"), audioSegment("/tmp/b.mp3")});
        auto *audio = qobject_cast<AudioFileNarrator *>(rig.player->narrator());
        QVERIFY(audio);
        QVERIFY(audio->pausesAtChapterEnd());
        // Both ends are clamped before reaching the sound: 1.5 gives 1 and -0.2 gives 0.
        rig.player->setVolume(1.5f);
        QCOMPARE(rig.audioPlayers.last()->level, 1.0f);
        rig.player->setVolume(-0.2f);
        QCOMPARE(rig.audioPlayers.last()->level, 0.0f);
        // Audio can move in time, so the media controls get skip and seek; for speech the skip
        // handler is left empty.
        QVERIFY(rig.player->nowPlaying()->handlers()->skip);
        QVERIFY(rig.player->nowPlaying()->handlers()->seek);

        QSignalSpy pausedAtEnd(rig.player.get(), &NarrationPlayer::pausedAtSegmentEnd);
        rig.player->play(false);
        // The first of two files ends with the chapter pause on, and the narrator's signal comes
        // out once as the player's own.
        rig.audioPlayers.last()->reachEnd();
        QCOMPARE(pausedAtEnd.size(), 1);
    }

    void selectVoiceKeepsToTheLanguage()
    {
        PlayerRig rig;
        rig.load(pageSentences(2), 7, "fr-FR");
        // The voice is on offer but speaks English while the book is French, so the choice is
        // ignored and none is set.
        rig.player->selectVoice(QStringLiteral("en-1"));
        QCOMPARE(rig.player->voiceIdentifier(), std::nullopt);
        rig.player->selectVoice(QStringLiteral("fr-1"));
        QCOMPARE(rig.player->voiceIdentifier(), QStringLiteral("fr-1"));
        QCOMPARE(rig.narrator()->voiceIdentifier(), QStringLiteral("fr-1"));
        // Stored under the primary subtag, which is why a load in fr-CA finds a choice made in
        // fr-FR.
        QCOMPARE(rig.settings->voiceIdentifier("fr"), QStringLiteral("fr-1"));
        // The next load in French finds the stored choice.
        rig.load(pageSentences(2), 7, "fr-CA");
        QCOMPARE(rig.narrator()->voiceWrites.last(), QStringLiteral("fr-1"));
        // No voice clears the stored choice too, and the narrator is told, so it does not keep the
        // former one.
        rig.player->selectVoice(std::nullopt);
        QCOMPARE(rig.settings->voiceIdentifier("fr"), std::nullopt);
        QCOMPARE(rig.narrator()->voiceWrites.last(), std::nullopt);
    }

    void remoteCommandsReachTheNarrator()
    {
        PlayerRig rig;
        rig.load(pageSentences(2));
        // Copied out, so the callbacks outlive the player destroyed below and can be called after
        // it.
        const auto handlers = *rig.player->nowPlaying()->handlers();
        handlers.play();
        QVERIFY(rig.player->state().isSpeaking());
        handlers.toggle();
        QVERIFY(rig.player->state().isPaused());
        handlers.toggle();
        QVERIFY(rig.player->state().isSpeaking());
        handlers.next();
        handlers.previous();
        QVERIFY(rig.narrator()->calls.contains("next") && rig.narrator()->calls.contains("previous"));
        rig.player.reset();
        handlers.play(); // the player is gone: nothing happens
    }

    void nowPlayingShowsTheUtterance()
    {
        PlayerRig rig;
        rig.load(pageSentences(2));
        rig.player->play(false);
        const auto info = MediaSession::shared().currentInfo();
        QVERIFY(info.has_value());
        QCOMPARE(info->title, QStringLiteral("Titre"));
        QCOMPARE(info->album, QStringLiteral("Phrase"));
        // Speech has no known duration, so the media controls show it as a live stream.
        QVERIFY(info->isLiveStream);
        QCOMPARE(info->playbackRate, 1.0);
    }
};
LIRABEL_TEST(NarrationPlayerTests);

#include "tst_NarrationPlayer.moc"
