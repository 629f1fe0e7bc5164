#include "LirabelPlatform/audio/AudioOutputs.h"
#include "LirabelPlatform/audio/MpvAudioPlayer.h"
#include "LirabelPlatform/audio/MpvHandle.h"
#include "LirabelUI/narration/AudioFileNarrator.h"
#include "tests/support/TestRegistry.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>
#include <QtTest>

#include <mpv/client.h>

#include <cmath>
#include <functional>

namespace {

// A mono 16-bit WAV of a quiet tone, made by the test itself.
QString writeTone(const QString &path, double seconds, int sampleRate = 8000)
{
    const int samples = int(seconds * sampleRate);
    QByteArray data(samples * 2, Qt::Uninitialized);
    for (int i = 0; i < samples; ++i)
        qToLittleEndian<qint16>(qint16(3000 * std::sin(2 * M_PI * 440 * i / sampleRate)), data.data() + 2 * i);
    QByteArray wav;
    auto u32 = [&](quint32 v) { char b[4]; qToLittleEndian(v, b); wav.append(b, 4); };
    auto u16 = [&](quint16 v) { char b[2]; qToLittleEndian(v, b); wav.append(b, 2); };
    wav.append("RIFF");
    u32(36 + data.size());
    wav.append("WAVEfmt ");
    u32(16);
    u16(1);
    u16(1);
    u32(sampleRate);
    u32(sampleRate * 2);
    u16(2);
    u16(16);
    wav.append("data");
    u32(data.size());
    wav.append(data);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(wav) != wav.size())
        return {};
    return path;
}

// Blocks the GUI thread, so that none of the player's events is handled meanwhile,
// until mpv itself says (through its own properties) that it reached the state.
bool mpvReaches(const MpvAudioPlayer &player, const std::function<bool(mpv_handle *)> &reached)
{
    auto *mpv = player.findChild<MpvHandle *>();
    if (!mpv || !mpv->isValid())
        return false;
    QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        if (reached(mpv->raw()))
            return true;
        QThread::msleep(2);
    }
    return false;
}

QString mpvPath(mpv_handle *mpv)
{
    char *path = mpv_get_property_string(mpv, "path");
    const QString result = QString::fromUtf8(path);
    mpv_free(path);
    return result;
}

// The file is open and its first restart is over: mpv has queued all of its opening reports.
bool mpvHasOpened(const MpvAudioPlayer &player, const QString &file)
{
    return mpvReaches(player, [&](mpv_handle *mpv) {
        int seeking = 1;
        return mpvPath(mpv) == file && mpv_get_property(mpv, "seeking", MPV_FORMAT_FLAG, &seeking) >= 0
            && !seeking;
    });
}

// Every report mpv queued before now has reached the player, and what the
// player queued on them has run: a request that does nothing is sent and its
// reply awaited (mpv answers in order).
bool settles(MpvAudioPlayer &player)
{
    auto *mpv = player.findChild<MpvHandle *>();
    constexpr quint64 tag = 0x5e771e;
    QSignalSpy replied(mpv, &MpvHandle::requestReplied);
    if (!mpv || !mpv->command({ QStringLiteral("ignore") }, tag))
        return false;
    const bool answered = QTest::qWaitFor(
        [&] {
            return std::any_of(replied.cbegin(), replied.cend(),
                [](const QList<QVariant> &reply) { return reply.first().toULongLong() == tag; });
        },
        20000);
    QCoreApplication::processEvents();
    return answered;
}

// mpv gave up the file and went idle: its failure or end report is queued.
bool mpvIsIdle(const MpvAudioPlayer &player)
{
    return mpvReaches(player, [](mpv_handle *mpv) {
        int idle = 0;
        return mpv_get_property(mpv, "idle-active", MPV_FORMAT_FLAG, &idle) >= 0 && idle
            && mpvPath(mpv).isEmpty();
    });
}

} // namespace

// libmpv for real, with the silent output.
class MpvAudioPlayerTests : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("LIRABEL_AUDIO_OUTPUT"))
            qputenv("LIRABEL_AUDIO_OUTPUT", "null");
        QVERIFY(!writeTone(m_dir.filePath("two.wav"), 2).isEmpty());
        QVERIFY(!writeTone(m_dir.filePath("four.wav"), 4).isEmpty());
        QVERIFY(!writeTone(m_dir.filePath("six.wav"), 6).isEmpty());
        QFile corrupt(m_dir.filePath("broken.mp3"));
        QVERIFY(corrupt.open(QIODevice::WriteOnly));
        corrupt.write(QByteArray(4096, '\x5a'));
    }

    void reportsTheEndOfTheItem()
    {
        MpvAudioPlayer player;
        QSignalSpy ended(&player, &AudioPlayer::itemDidEnd);
        player.load(QUrl::fromLocalFile(m_dir.filePath("two.wav")));
        player.play(1.0);
        QVERIFY(ended.count() > 0 || ended.wait(20000));
        QVERIFY(std::abs(player.duration() - 2.0) < 0.05);
    }

    // The time told after a seek is the time asked for: a listener who asked
    // for 5 s is never shown 0:04.
    void seeksExactly_data()
    {
        QTest::addColumn<double>("target");
        QTest::newRow("whole seconds") << 5.0;
        QTest::newRow("one second") << 1.0;
        QTest::newRow("milliseconds") << 3.217;
    }
    void seeksExactly()
    {
        QFETCH(double, target);
        MpvAudioPlayer player;
        QSignalSpy sought(&player, &AudioPlayer::seekCompleted);
        player.load(QUrl::fromLocalFile(m_dir.filePath("six.wav")));
        player.seek(target);
        QTRY_COMPARE_WITH_TIMEOUT(sought.count(), 1, 20000);
        QCOMPARE(sought.last().first().toDouble(), target);
        QVERIFY(settles(player));
        QCOMPARE(player.currentTime(), target);
    }

    // A paused seek that takes the file to its end makes mpv let go of it;
    // playing it then must end the item, not sit there "playing" in silence.
    void playAfterAPausedSeekToTheEndEndsTheItem_data()
    {
        QTest::addColumn<double>("target");
        QTest::newRow("last instant") << 1.95;
        QTest::newRow("the end") << 2.0;
        QTest::newRow("past the end") << 2.5;
    }

    void playAfterAPausedSeekToTheEndEndsTheItem()
    {
        QFETCH(double, target);
        MpvAudioPlayer player;
        QSignalSpy sought(&player, &AudioPlayer::seekCompleted);
        QSignalSpy ended(&player, &AudioPlayer::itemDidEnd);
        player.load(QUrl::fromLocalFile(m_dir.filePath("two.wav")));
        player.seek(target);
        QTRY_COMPARE_WITH_TIMEOUT(sought.count(), 1, 20000);
        // Whatever mpv did at the end, a paused item does not end.
        QVERIFY(settles(player));
        QCOMPARE(ended.count(), 0);
        player.play(1.0);
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 20000);
        QVERIFY(settles(player));
        QCOMPARE(ended.count(), 1);
    }

    // Paused at the very end, the listener resumes and a seek to the end
    // follows at once (a media key's "Lire" then its position sent together):
    // the file mpv let go of at its end opens again there and ends, playing.
    // Played several times over, each round from the end of the last.
    void aSeekToTheEndJustAfterResumingEndsTheItem()
    {
        MpvAudioPlayer player;
        QSignalSpy sought(&player, &AudioPlayer::seekCompleted);
        QSignalSpy ended(&player, &AudioPlayer::itemDidEnd);
        player.load(QUrl::fromLocalFile(m_dir.filePath("two.wav")));
        for (int round = 1; round <= 16; ++round) {
            player.pause();
            player.seek(2.0);
            QTRY_COMPARE_WITH_TIMEOUT(sought.count(), 2 * round - 1, 20000);
            QVERIFY(mpvIsIdle(player));
            QVERIFY(settles(player));
            QCOMPARE(ended.count(), round - 1);
            player.play(1.0);
            player.seek(2.0);
            QTRY_COMPARE_WITH_TIMEOUT(sought.count(), 2 * round, 20000);
            QTRY_VERIFY2_WITH_TIMEOUT(
                ended.count() == round, qPrintable(QStringLiteral("round %1").arg(round)), 20000);
        }
    }

    // A seek back from the end while paused, then play: the item goes on from there.
    void playAfterLeavingTheEndPlaysOn()
    {
        MpvAudioPlayer player;
        QSignalSpy sought(&player, &AudioPlayer::seekCompleted);
        QSignalSpy ended(&player, &AudioPlayer::itemDidEnd);
        player.load(QUrl::fromLocalFile(m_dir.filePath("four.wav")));
        player.seek(4.0);
        QTRY_COMPARE_WITH_TIMEOUT(sought.count(), 1, 20000);
        player.seek(1.0);
        player.play(1.0);
        QTRY_COMPARE_WITH_TIMEOUT(sought.count(), 2, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(player.currentTime() > 1.3, 20000);
        QCOMPARE(ended.count(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 20000);
    }

    // The seek back is asked once mpv has let go of the file at its end but
    // before its report of that end has reached the player (the order a
    // loaded machine gave one run in a few): the end told late is not the
    // item's, which plays on from the place asked for.
    void aSeekBackAskedBeforeTheEndIsToldPlaysOn()
    {
        MpvAudioPlayer player;
        QSignalSpy ended(&player, &AudioPlayer::itemDidEnd);
        player.load(QUrl::fromLocalFile(m_dir.filePath("four.wav")));
        QVERIFY(mpvHasOpened(player, m_dir.filePath("four.wav")));
        QVERIFY(settles(player));
        player.seek(4.0);
        QVERIFY(mpvIsIdle(player));
        player.seek(1.0);
        player.play(1.0);
        QTRY_VERIFY_WITH_TIMEOUT(player.isPlaying() && player.currentTime() > 1.3, 20000);
        QCOMPARE(ended.count(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 20000);
    }

    // Paused, the narration reports the place where it was stopped, and keeps
    // reporting it while sound already sent to the output plays out.
    void aPausedNarrationStaysWhereItWasStopped()
    {
        NarrationSegment chapter;
        chapter.text = QStringLiteral("six");
        chapter.audioURL = QUrl::fromLocalFile(m_dir.filePath("six.wav"));
        auto owned = std::make_unique<MpvAudioPlayer>();
        MpvAudioPlayer *player = owned.get();
        AudioFileNarrator narrator({ chapter }, std::move(owned));
        narrator.start(std::nullopt);
        QTRY_VERIFY_WITH_TIMEOUT(narrator.state().isSpeaking() && narrator.state().utterance()->elapsed
                && *narrator.state().utterance()->elapsed > 0.3,
            20000);
        narrator.pause();
        QVERIFY(narrator.state().isPaused());
        const double stoppedAt = *narrator.state().utterance()->elapsed;
        // mpv has taken the pause and told the player all it had to tell.
        QTRY_VERIFY_WITH_TIMEOUT(!player->isPlaying(), 20000);
        QVERIFY(settles(*player));
        QVERIFY(narrator.state().isPaused());
        QCOMPARE(*narrator.state().utterance()->elapsed, stoppedAt);
    }

    // A pause then a play asked together (one narrator handing the output
    // back to another): mpv's report of the pause, sent before it took the
    // play, tells of the older wish and leaves the player playing. The
    // report is handed to the player at that moment, as mpv sends it when
    // its threads run in that order.
    void aPauseReportOlderThanThePlayAskedSinceIsIgnored()
    {
        MpvAudioPlayer player;
        player.load(QUrl::fromLocalFile(m_dir.filePath("six.wav")));
        player.play(1.0);
        QTRY_VERIFY_WITH_TIMEOUT(player.isPlaying(), 20000);
        QVERIFY(settles(player));
        QSignalSpy playing(&player, &AudioPlayer::playingChanged);
        player.pause();
        player.play(1.0);
        auto *mpv = player.findChild<MpvHandle *>();
        QVERIFY(mpv);
        emit mpv->propertyChanged(QStringLiteral("pause"), true);
        QVERIFY(player.isPlaying());
        QCOMPARE(playing.count(), 0);
        QVERIFY(settles(player));
        QVERIFY(player.isPlaying());
    }

    void doubleSpeedEndsBeforeRealTime()
    {
        MpvAudioPlayer player;
        QSignalSpy ended(&player, &AudioPlayer::itemDidEnd);
        player.load(QUrl::fromLocalFile(m_dir.filePath("four.wav")));
        QElapsedTimer clock;
        clock.start();
        player.play(2.0);
        QVERIFY(ended.count() > 0 || ended.wait(20000));
        // At normal speed four seconds of audio cannot end sooner than four seconds.
        QVERIFY2(clock.elapsed() < 3800, qPrintable(QString::number(clock.elapsed())));
    }

    // No audio output can be opened (here a device that does not exist): the
    // item fails as such, and nothing counts as sounding.
    void anOutputThatCannotOpenFailsTheItem()
    {
        const QByteArray before = qgetenv("LIRABEL_AUDIO_OUTPUT");
        const auto restore = qScopeGuard([&] { qputenv("LIRABEL_AUDIO_OUTPUT", before); });
        qputenv("LIRABEL_AUDIO_OUTPUT", "alsa/lirabel-no-such-device");
        MpvAudioPlayer player;
        QSignalSpy failed(&player, &AudioPlayer::itemFailed);
        player.load(QUrl::fromLocalFile(m_dir.filePath("two.wav")));
        player.play(1.0);
        QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 20000);
        QCOMPARE(failed.first().first().value<AudioFailure>(), AudioFailure::noOutput);
        QVERIFY(!player.hasItem());
        QVERIFY(!player.isPlaying());
        QVERIFY(!player.isSounding());
        QCOMPARE(AudioOutputs::shared().sounding(), 0);
    }

    // Sound is counted while it comes out, and no longer once paused or gone.
    void soundIsCountedWhileItIsHeard()
    {
        QCOMPARE(AudioOutputs::shared().sounding(), 0);
        {
            MpvAudioPlayer player;
            player.load(QUrl::fromLocalFile(m_dir.filePath("six.wav")));
            player.play(1.0);
            QTRY_VERIFY_WITH_TIMEOUT(player.isSounding(), 20000);
            QCOMPARE(AudioOutputs::shared().sounding(), 1);
            player.pause();
            QTRY_VERIFY_WITH_TIMEOUT(!player.isSounding(), 20000);
            QCOMPARE(AudioOutputs::shared().sounding(), 0);
            player.play(1.0);
            QTRY_VERIFY_WITH_TIMEOUT(player.isSounding(), 20000);
        }
        QCOMPARE(AudioOutputs::shared().sounding(), 0);
    }

    void corruptFileFails()
    {
        MpvAudioPlayer player;
        QSignalSpy failed(&player, &AudioPlayer::itemFailed);
        player.load(QUrl::fromLocalFile(m_dir.filePath("broken.mp3")));
        player.play(1.0);
        QVERIFY(failed.count() > 0 || failed.wait(20000));
        QVERIFY(!player.hasItem());
    }

    void failureOfAReplacedItemIsNotTheNewItems()
    {
        MpvAudioPlayer player;
        QSignalSpy failed(&player, &AudioPlayer::itemFailed);
        QSignalSpy ended(&player, &AudioPlayer::itemDidEnd);
        player.load(QUrl::fromLocalFile(m_dir.filePath("broken.mp3")));
        // No event loop meanwhile: the broken file's failure is still queued when the next file loads.
        QVERIFY(mpvIsIdle(player));
        player.load(QUrl::fromLocalFile(m_dir.filePath("two.wav")));
        player.play(1.0);
        QVERIFY(ended.count() > 0 || ended.wait(20000));
        QCOMPARE(failed.count(), 0);
        QVERIFY(player.hasItem());
    }

    void seekAskedWhileTheNextFileOpensReachesThatFile()
    {
        MpvAudioPlayer player;
        QSignalSpy sought(&player, &AudioPlayer::seekCompleted);
        player.load(QUrl::fromLocalFile(m_dir.filePath("two.wav")));
        // No event loop meanwhile: the first file's opening is still queued when the next one loads.
        QVERIFY(mpvHasOpened(player, m_dir.filePath("two.wav")));
        player.load(QUrl::fromLocalFile(m_dir.filePath("six.wav")));
        player.seek(4.5);
        QVERIFY(sought.wait(20000));
        QCOMPARE(sought.last().first().toDouble(), 4.5);
        QVERIFY2(std::abs(player.currentTime() - 4.5) < 0.05, qPrintable(QString::number(player.currentTime())));
    }

    // The opening's own restart may already wait in mpv's queue when the seek asked for
    // during the opening is sent; the seek ends only with the restart that follows it.
    void seekAskedWhileOpeningEndsWithItsOwnRestart_data()
    {
        QTest::addColumn<bool>("openedBeforeTheSeek");
        QTest::newRow("seek asked before mpv opened the file") << false;
        QTest::newRow("mpv opened the file before the seek is sent") << true;
    }

    void seekAskedWhileOpeningEndsWithItsOwnRestart()
    {
        QFETCH(bool, openedBeforeTheSeek);
        MpvAudioPlayer player;
        QSignalSpy sought(&player, &AudioPlayer::seekCompleted);
        QSignalSpy restarts(player.findChild<MpvHandle *>(), &MpvHandle::playbackRestarted);
        QList<qsizetype> restartsAtCompletion;
        connect(&player, &AudioPlayer::seekCompleted, this,
            [&] { restartsAtCompletion.append(restarts.count()); });
        player.load(QUrl::fromLocalFile(m_dir.filePath("six.wav")));
        if (openedBeforeTheSeek)
            QVERIFY(mpvHasOpened(player, m_dir.filePath("six.wav")));
        player.seek(4.5);
        if (!openedBeforeTheSeek)
            QVERIFY(mpvHasOpened(player, m_dir.filePath("six.wav")));
        QVERIFY(sought.wait(20000));
        // The opening's restart was reported before the seek was sent: only the next one ends it
        // (the spy counts a restart after the player has handled it).
        if (openedBeforeTheSeek)
            QCOMPARE(restartsAtCompletion.first(), 1);
        QVERIFY2(
            std::abs(player.currentTime() - 4.5) < 0.05, qPrintable(QString::number(player.currentTime())));
        // A second seek on the open file: the first seek's restart is not its end.
        player.seek(1.25);
        QVERIFY(sought.wait(20000));
        QCOMPARE(sought.count(), 2);
        QVERIFY2(
            std::abs(player.currentTime() - 1.25) < 0.05, qPrintable(QString::number(player.currentTime())));
    }

    void narratorPlaysChaptersOfOneFileToTheEnd()
    {
        const QUrl file = QUrl::fromLocalFile(m_dir.filePath("six.wav"));
        QList<NarrationSegment> chapters;
        for (int i = 0; i < 3; ++i) {
            NarrationSegment s;
            s.text = QStringLiteral("Chapitre %1").arg(i + 1);
            s.audioURL = file;
            s.audioStart = 2.0 * i;
            s.duration = 2.0;
            chapters.append(s);
        }
        AudioFileNarrator narrator(chapters);
        QList<int> indices;
        connect(&narrator, &Narrator::stateChanged, this, [&](const NarrationState &) {
            if (indices.isEmpty() || indices.last() != narrator.currentIndex())
                indices.append(narrator.currentIndex());
        });
        narrator.start(QStringLiteral("audio:1@0"));
        QTRY_VERIFY_WITH_TIMEOUT(narrator.state() == NarrationState::finished(), 10000);
        QCOMPARE(indices, (QList<int>{1, 2}));
    }

    // The chapter's end reached by a seek while paused: "Lire" goes on with the next chapter.
    void narratorPlaysTheNextChapterAfterAPausedSeekToTheEnd()
    {
        QList<NarrationSegment> chapters;
        for (const char *name : { "two.wav", "four.wav" }) {
            NarrationSegment s;
            s.text = QString::fromLatin1(name);
            s.audioURL = QUrl::fromLocalFile(m_dir.filePath(name));
            chapters.append(s);
        }
        auto owned = std::make_unique<MpvAudioPlayer>();
        MpvAudioPlayer *player = owned.get();
        AudioFileNarrator narrator(chapters, std::move(owned));
        narrator.start(std::nullopt);
        QTRY_VERIFY_WITH_TIMEOUT(
            narrator.state().utterance() && narrator.state().utterance()->duration, 20000);
        narrator.pause();
        narrator.seek(*narrator.state().utterance()->duration);
        QTRY_VERIFY_WITH_TIMEOUT(narrator.state().utterance() && narrator.state().utterance()->elapsed
                && *narrator.state().utterance()->elapsed >= *narrator.state().utterance()->duration - 0.1,
            20000);
        QVERIFY(settles(*player));
        QCOMPARE(narrator.currentIndex(), 0);
        narrator.resume();
        QTRY_COMPARE_WITH_TIMEOUT(narrator.currentIndex(), 1, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(narrator.state().isSpeaking() && narrator.state().utterance()->elapsed
                && *narrator.state().utterance()->elapsed > 0.3,
            5000);
    }

    // "Next" while a chapter plays moves one chapter on, and that chapter plays.
    void narratorNextMovesOneChapter()
    {
        QList<NarrationSegment> chapters;
        for (const char *name : { "six.wav", "six.wav", "six.wav" }) {
            NarrationSegment s;
            s.text = QString::fromLatin1(name);
            s.audioURL = QUrl::fromLocalFile(m_dir.filePath(name));
            chapters.append(s);
        }
        chapters[1].audioURL = QUrl::fromLocalFile(m_dir.filePath("four.wav"));
        AudioFileNarrator narrator(chapters);
        narrator.start(std::nullopt);
        QTRY_VERIFY_WITH_TIMEOUT(narrator.state().utterance() && narrator.state().utterance()->elapsed
                && *narrator.state().utterance()->elapsed > 1.0,
            5000);
        narrator.next();
        QCOMPARE(narrator.currentIndex(), 1);
        // The second chapter plays from its start, and stays the one playing.
        QTRY_VERIFY_WITH_TIMEOUT(narrator.state().isSpeaking() && narrator.state().utterance()->elapsed
                && *narrator.state().utterance()->elapsed > 0.3,
            20000);
        QCOMPARE(narrator.currentIndex(), 1);
        QTRY_VERIFY(narrator.state().utterance() && narrator.state().utterance()->duration
            && std::abs(*narrator.state().utterance()->duration - 4.0) < 0.05);
    }

    void narratorReportsAnUnplayableTrack()
    {
        NarrationSegment s;
        s.text = "Piste abîmée";
        s.audioURL = QUrl::fromLocalFile(m_dir.filePath("broken.mp3"));
        AudioFileNarrator narrator({s});
        narrator.start(std::nullopt);
        QTRY_COMPARE_WITH_TIMEOUT(narrator.state().kind(), NarrationState::Kind::failed, 5000);
        QVERIFY(narrator.state().failureMessage().contains("Piste abîmée"));
    }
};
LIRABEL_TEST(MpvAudioPlayerTests);

#include "tst_MpvAudioPlayer.moc"
