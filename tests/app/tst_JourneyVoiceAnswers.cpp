/*
 * Plays a three-chapter audiobook through the real application and checks, for each pairing of a
 * starting state with a voice command, the French sentence answered and what is heard afterwards.
 * Before each row, init() makes the book on disk and imports it; stand() then brings playback to
 * the wanted state, say() gives the command, and the test compares the player's state, the number
 * of sounding outputs and the chapter. The helpers share m_player, which stand() sets: playing()
 * and chapter() read it unless car mode's screen shows, when they turn to the driving player
 * instead.
 */
#include "Lirabel/LirabelApplication.h"
#include "Lirabel/MainWindow.h"
#include "LirabelPlatform/audio/AudioOutputs.h"
#include "LirabelUI/core/AudiobookPosition.h"
#include "LirabelUI/driving/DrivingMode.h"
#include "LirabelUI/driving/LirabelIntentBridge.h"
#include "LirabelUI/driving/VoiceIntents.h"
#include "LirabelUI/driving/widgets/DrivingModeView.h"
#include "LirabelUI/library/LocalLibraryStore.h"
#include "LirabelUI/library/widgets/AudiobookPlayback.h"
#include "LirabelUI/library/widgets/AudiobookView.h"
#include "LirabelUI/library/widgets/LibraryGridModel.h"
#include "LirabelUI/library/widgets/LibraryView.h"
#include "LirabelUI/narration/NarrationPlayer.h"
#include "LirabelUI/narration/Narrator.h"

#include "tests/app/AppTestSupport.h"
#include "tests/app/ListeningJourney.h"
#include "tests/app/ReaderJourney.h"
#include "tests/mediainfo/AudioFixtures.h"
#include "tests/support/TestRegistry.h"

#include <QtTest>

namespace {

const QString audiobookTitle = QStringLiteral("Contes du soir");
const QStringList chapterTitles { QStringLiteral("Le loup"), QStringLiteral("La chèvre"),
    QStringLiteral("Le renard") };
// Long enough for the offsets used below: 6 s falls inside the second chapter, and starting at 12
// - 1 = 11 s leaves one second to play before the book ends.
constexpr double chapterSeconds = 12;
constexpr int soundTimeout = 30000;

// Where the listening stands when the command comes.
enum class Standing {
    noScreen, // nothing open that plays
    loaded, // the player open, never played: the first chapter at 0:00
    pausedAtTheStart, // paused at 0:00 of the first chapter
    pausedInTheMiddle, // paused 6 s into the second chapter
    playingTheLast, // the last chapter playing
    finished, // the book played to its end
    carPlayingTheLast, // car mode, the last chapter playing
    carStopped, // car mode stopped by "next" on the last chapter
};

// What is heard once the command has done its work.
enum class Heard { nothing, paused, playing, either };

const QString nothingPlaying
    = QStringLiteral("Rien n'est en lecture dans Lirabel. Ouvre un livre, puis redemande-moi.");
const QString nothingToPause = QStringLiteral("Rien n'est en lecture\u00a0: il n'y a rien à mettre en pause.");
const QString nothingBefore = QStringLiteral("Il n'y a rien avant\u00a0: je ne peux pas revenir en arrière.");
const QString wasTheLast = QStringLiteral("C'était le dernier\u00a0: il n'y a rien après.");
const QString back = QStringLiteral("Je reviens en arrière.");

// The chapter is a zero-based index into chapterTitles, so it must be 0 to 2: resumed(1) names "La
// chèvre", the second chapter.
QString resumed(int chapter)
{
    return QStringLiteral("C'est reparti\u00a0: %1.").arg(chapterTitles[chapter]);
}

QString movedTo(int chapter)
{
    return QStringLiteral("Au suivant\u00a0: %1.").arg(chapterTitles[chapter]);
}

} // namespace

// QTest::addColumn and QFETCH carry these enums through QVariant, which needs the declarations;
// they have to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Standing)
Q_DECLARE_METATYPE(Heard)
Q_DECLARE_METATYPE(VoiceCommand)

using AppTestSupport::carScreen;

// The four voice commands in every state an audiobook can be in, through the
// real window and libmpv: each answer says what happened, and what is then
// heard (or not) and where is what the answer said.
class VoiceAnswersJourneyTests : public QObject, public AppTestSupport::AppFixture
{
    Q_OBJECT

    AudiobookView *m_player = nullptr;

    NarrationPlayer *drivingPlayer() const { return app->services().driving->player(); }

    // The player that plays the book now: car mode's while its screen shows.
    NarrationPlayer *playing() const
    {
        // Looked up at each call, because the car screen can open or close between two calls while
        // m_player stays set.
        if (carScreen())
            return drivingPlayer();
        // Null until stand() has opened the player, so the rows with nothing open get no player at
        // all; callers must test for it.
        return m_player ? m_player->playback()->player() : nullptr;
    }

    // The chapter where the listening stands.
    int chapter() const
    {
        if (carScreen()) {
            // The driving player has no narrator once it has stopped. That gives -1 here, the
            // value the table uses for rows that don't check the chapter.
            const Narrator *narrator = drivingPlayer()->narrator();
            return narrator ? narrator->currentIndex() : -1;
        }
        return m_player ? int(m_player->playback()->currentPosition().track) : -1;
    }

    static QString say(VoiceCommand command) { return AppTestSupport::voiceAnswer(command, soundTimeout); }

    // Both conditions matter after a seek: a player that is speaking may still be in the chapter
    // it is about to leave.
    bool speaksChapter(int index) const
    {
        const NarrationPlayer *player = playing();
        return player && player->state().isSpeaking() && chapter() == index;
    }

    // Brings the listening to where the row wants it; false when it cannot.
    bool stand(Standing standing)
    {
        // The book is already in the library at this point, but no card is clicked and m_player
        // stays null: a book is there, yet none is open.
        if (standing == Standing::noScreen)
            return true;
        LibraryView *library = window->libraryView();
        // init() waited for the store to hold the book; the grid is waited for separately, since
        // clicking card 0 needs its row.
        if (!QTest::qWaitFor([&] { return library->gridModel()->rowCount() == 1; }, soundTimeout))
            return false;
        m_player = AppTestSupport::listenFrom(AppTestSupport::clickCard(*library, 0), soundTimeout);
        if (!m_player)
            return false;
        AudiobookPlayback *playback = m_player->playback();
        NarrationPlayer *own = playback->player();
        // Pauses at an exact second. The first seek also sets the chapter playing, and the clock
        // runs on until the pause takes hold; with pausedAt(1, 6) it may already be past 6 s. The
        // second seek, made while paused, brings it back to 6.
        const auto pausedAt = [&](int index, double seconds) {
            playback->seek(index, seconds);
            if (!QTest::qWaitFor([&] { return speaksChapter(index); }, soundTimeout))
                return false;
            own->narrator()->pause();
            own->narrator()->seek(seconds);
            return QTest::qWaitFor(
                [&] {
                    // The utterance is read only once the state is paused, and its elapsed time
                    // may still be unset. Exact equality is wanted: the wait ends when the
                    // reported position is the one asked for, not one left from before the seek.
                    const NarrationState::Utterance *utterance = own->state().utterance();
                    return own->state().isPaused() && utterance->elapsed && *utterance->elapsed == seconds;
                },
                soundTimeout);
        };
        switch (standing) {
        case Standing::noScreen:
        case Standing::loaded:
            return true;
        case Standing::pausedAtTheStart:
            return pausedAt(0, 0);
        case Standing::pausedInTheMiddle:
            return pausedAt(1, 6);
        case Standing::playingTheLast:
            playback->seek(2, 1);
            return QTest::qWaitFor([&] { return speaksChapter(2); }, soundTimeout);
        case Standing::finished:
            // Starts at 11 s of the 12 s chapter, so the end comes by real playback after about a
            // second.
            playback->seek(2, chapterSeconds - 1);
            return QTest::qWaitFor(
                [&] { return own->state().kind() == NarrationState::Kind::finished; }, soundTimeout);
        case Standing::carPlayingTheLast:
        case Standing::carStopped: {
            playback->seek(2, 1);
            if (!QTest::qWaitFor([&] { return speaksChapter(2); }, soundTimeout))
                return false;
            // Once the car screen shows, speaksChapter() asks the driving player, so this wait
            // proves that car mode itself has taken up the last chapter, not that the audiobook's
            // own player is still on it.
            m_player->carButton()->click();
            if (!QTest::qWaitFor([&] { return carScreen() && speaksChapter(2); }, soundTimeout))
                return false;
            // Both car states share the steps so far; only carStopped goes on to press "Suivant",
            // which on the last chapter ends playback and leaves the driving player without a
            // narrator.
            if (standing == Standing::carPlayingTheLast)
                return true;
            QAbstractButton *next = AppTestSupport::control(carScreen(), QStringLiteral("Suivant"));
            if (!next)
                return false;
            next->click();
            return QTest::qWaitFor([&] { return !drivingPlayer()->narrator(); }, soundTimeout);
        }
        }
        return false;
    }

private slots:
    // When this check fails, Qt Test runs none of the rows, so a machine without ffmpeg reports
    // one clear cause.
    void initTestCase() { QVERIFY2(AudioFixtures::available(), "ffmpeg makes the audiobook"); }

    void init()
    {
        enterHome();
        // Drops the pointer left by the previous row; otherwise a row that opens nothing would
        // reach for that row's player.
        m_player = nullptr;
        const QString folder = env->path(audiobookTitle);
        const QString error
            = AudioFixtures::makeAudiobook(folder, audiobookTitle, chapterTitles, chapterSeconds);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(startApp());
        window->openFiles({ folder });
        // The import goes on after openFiles() returns, so each row starts only once the store
        // holds the book.
        QTRY_COMPARE_WITH_TIMEOUT(app->localLibrary()->books().size(), 1, soundTimeout);
    }
    void cleanup() { QVERIFY(leaveHome()); }

    void everyAnswerSaysWhatHappened_data()
    {
        QTest::addColumn<Standing>("standing");
        QTest::addColumn<VoiceCommand>("command");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<Heard>("heard");
        QTest::addColumn<int>("chapter"); // -1: whatever

        const VoiceCommand resume = VoiceCommand::resume;
        const VoiceCommand pause = VoiceCommand::pause;
        const VoiceCommand next = VoiceCommand::next;
        const VoiceCommand previous = VoiceCommand::previous;
        const auto row = [](const char *name, Standing standing, VoiceCommand command, const QString &answer,
                             Heard heard, int chapter) {
            QTest::newRow(name) << standing << command << answer << heard << chapter;
        };

        row("nothing open: resume", Standing::noScreen, resume, nothingPlaying, Heard::nothing, -1);
        row("nothing open: pause", Standing::noScreen, pause, nothingPlaying, Heard::nothing, -1);
        row("nothing open: next", Standing::noScreen, next, nothingPlaying, Heard::nothing, -1);
        row("nothing open: previous", Standing::noScreen, previous, nothingPlaying, Heard::nothing, -1);

        row("never played: resume", Standing::loaded, resume, resumed(0), Heard::playing, 0);
        row("never played: pause", Standing::loaded, pause, nothingToPause, Heard::nothing, 0);
        // From a player that never played, "next" starts the sound; from a paused one, further
        // down, it changes chapter and stays paused.
        row("never played: next", Standing::loaded, next, movedTo(1), Heard::playing, 1);
        row("never played: previous", Standing::loaded, previous, nothingBefore, Heard::nothing, 0);

        row("paused at 0:00: resume", Standing::pausedAtTheStart, resume, resumed(0), Heard::playing, 0);
        row("paused at 0:00: pause", Standing::pausedAtTheStart, pause, nothingToPause, Heard::paused, 0);
        row("paused at 0:00: next", Standing::pausedAtTheStart, next, movedTo(1), Heard::paused, 1);
        row("paused at 0:00: previous", Standing::pausedAtTheStart, previous, nothingBefore, Heard::paused,
            0);

        row("paused mid-book: resume", Standing::pausedInTheMiddle, resume, resumed(1), Heard::playing, 1);
        row("paused mid-book: pause", Standing::pausedInTheMiddle, pause, nothingToPause, Heard::paused, 1);
        row("paused mid-book: next", Standing::pausedInTheMiddle, next, movedTo(2), Heard::paused, 2);
        row("paused mid-book: previous", Standing::pausedInTheMiddle, previous, back, Heard::paused, 0);

        row("last chapter: resume", Standing::playingTheLast, resume, resumed(2), Heard::playing, 2);
        row("last chapter: pause", Standing::playingTheLast, pause, QStringLiteral("En pause."),
            Heard::paused, 2);
        row("last chapter: next", Standing::playingTheLast, next, wasTheLast, Heard::playing, 2);
        // One second into the third chapter, going back is expected to land in the first (index
        // 0), not the second.
        row("last chapter: previous", Standing::playingTheLast, previous, back, Heard::playing, 0);

        // The answer and the chapter are fixed here, but the row accepts either silence or one
        // sounding output.
        row("ended: resume", Standing::finished, resume, resumed(2), Heard::either, 2);
        row("ended: pause", Standing::finished, pause, nothingToPause, Heard::nothing, 2);
        row("ended: next", Standing::finished, next, wasTheLast, Heard::nothing, 2);
        row("ended: previous", Standing::finished, previous, back, Heard::playing, 2);

        row("car, last chapter: resume", Standing::carPlayingTheLast, resume, resumed(2), Heard::playing, 2);
        row("car, last chapter: pause", Standing::carPlayingTheLast, pause, QStringLiteral("En pause."),
            Heard::paused, 2);
        // Unlike the audiobook's own player, which keeps playing its last chapter, car mode stops
        // here, and the answer says so. No narrator remains, hence -1.
        row("car, last chapter: next", Standing::carPlayingTheLast, next,
            QStringLiteral("C'était le dernier\u00a0: il n'y a rien après, la lecture s'arrête."), Heard::nothing,
            -1);
        row("car, last chapter: previous", Standing::carPlayingTheLast, previous, back, Heard::playing, 0);

        row("car stopped: resume", Standing::carStopped, resume, resumed(2), Heard::playing, 2);
        row("car stopped: pause", Standing::carStopped, pause, nothingToPause, Heard::nothing, -1);
        row("car stopped: next", Standing::carStopped, next, wasTheLast, Heard::nothing, -1);
        row("car stopped: previous", Standing::carStopped, previous, nothingBefore, Heard::nothing, -1);
    }
    void everyAnswerSaysWhatHappened()
    {
        QFETCH(Standing, standing);
        QFETCH(VoiceCommand, command);
        QFETCH(QString, answer);
        QFETCH(Heard, heard);
        QFETCH(int, chapter);
        QVERIFY(stand(standing));

        QCOMPARE(say(command), answer);
        // Fetched after the command, so that it is the player in charge once the command has been
        // answered.
        const NarrationPlayer *player = playing();
        switch (heard) {
        case Heard::nothing:
            QVERIFY(!player || !player->state().isSpeaking());
            // The player's state and the count of sounding outputs are checked separately, so a
            // player that claims silence while an output still sounds fails. The retry gives the
            // output time to stop.
            QTRY_COMPARE(AudioOutputs::shared().sounding(), 0);
            break;
        case Heard::paused:
            QVERIFY(player && player->state().isPaused());
            QTRY_COMPARE(AudioOutputs::shared().sounding(), 0);
            break;
        case Heard::playing:
            QTRY_VERIFY_WITH_TIMEOUT(player && player->state().isSpeaking(), soundTimeout);
            // Exactly one: two would mean that car mode and the audiobook's own player sound
            // together.
            QTRY_COMPARE_WITH_TIMEOUT(AudioOutputs::shared().sounding(), 1, soundTimeout);
            break;
        case Heard::either:
            QVERIFY(AudioOutputs::shared().sounding() <= 1);
            break;
        }
        // The fetched column hides the method of the same name, hence this->.
        if (chapter >= 0)
            QTRY_COMPARE(this->chapter(), chapter);
        // Car mode is left, and its screen seen to go, before cleanup() closes the application.
        if (carScreen()) {
            QAbstractButton *quit = AppTestSupport::control(carScreen(), QStringLiteral("Quitter"));
            QVERIFY(quit);
            quit->click();
            QTRY_VERIFY(!carScreen());
        }
    }
};

LIRABEL_TEST(VoiceAnswersJourneyTests);

#include "tst_JourneyVoiceAnswers.moc"
