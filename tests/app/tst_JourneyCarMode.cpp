#include "Lirabel/IntentCommand.h"
#include "Lirabel/LirabelApplication.h"
#include "Lirabel/MainWindow.h"
#include "LirabelPlatform/audio/AudioOutputs.h"
#include "LirabelPlatform/intents/VoiceIntentClient.h"
#include "LirabelPlatform/mediasession/MediaSession.h"
#include "LirabelUI/core/AppSettings.h"
#include "LirabelUI/core/AudiobookPosition.h"
#include "LirabelUI/core/FileWriteQueue.h"
#include "LirabelUI/core/ReadingLocationStore.h"
#include "LirabelUI/driving/DrivingMode.h"
#include "LirabelUI/driving/widgets/DrivingModeView.h"
#include "LirabelUI/driving/widgets/DrivingNowPlaying.h"
#include "LirabelUI/driving/widgets/DrivingTile.h"
#include "LirabelUI/library/LocalLibraryStore.h"
#include "LirabelUI/library/widgets/AudiobookPlayback.h"
#include "LirabelUI/library/widgets/AudiobookPositionBar.h"
#include "LirabelUI/library/widgets/AudiobookView.h"
#include "LirabelUI/library/widgets/BookDetailView.h"
#include "LirabelUI/library/widgets/LibraryGridModel.h"
#include "LirabelUI/library/widgets/LibraryGridView.h"
#include "LirabelUI/library/widgets/LibraryView.h"
#include "LirabelUI/narration/NarrationPlayer.h"
#include "LirabelUI/reader/widgets/PDFController.h"
#include "LirabelUI/reader/widgets/PDFPageBar.h"
#include "LirabelUI/reader/widgets/PDFReaderView.h"
#include "LirabelUI/reader/widgets/ReaderToolbar.h"
#include "LirabelUI/reader/widgets/ReaderView.h"
#include "LirabelUI/stats/widgets/ReadingStatsView.h"

#include "tests/app/AppTestSupport.h"
#include "tests/app/ListeningJourney.h"
#include "tests/app/ReaderJourney.h"
#include "tests/mediainfo/AudioFixtures.h"
#include "tests/pdf/TestPdfs.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestRegistry.h"

#include <QAbstractButton>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QLabel>
#include <QProcess>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>
#include <QtConcurrent>
#include <QtTest>

#include <memory>

namespace {

const QString audiobookTitle = QStringLiteral("Contes du soir");
const QStringList chapterTitles { QStringLiteral("Le loup"), QStringLiteral("La chèvre"),
    QStringLiteral("Le renard") };
constexpr double chapterSeconds = 12;
const QString bookTitle = QStringLiteral("La Route du sel");
constexpr int soundTimeout = 30000;

// A session bus of the test's own: the voice-command name is one per bus, and
// the suites running beside this one take it on the shared session bus.
class PrivateBus
{
public:
    PrivateBus()
    {
        m_daemon.start(QStringLiteral("dbus-daemon"),
            { QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address") });
        if (!m_daemon.waitForStarted(10000) || !m_daemon.waitForReadyRead(10000))
            return;
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
    ~PrivateBus()
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("journey-app"));
        QDBusConnection::disconnectFromBus(QStringLiteral("journey-caller"));
        m_daemon.kill();
        m_daemon.waitForFinished(5000);
    }
    QDBusConnection connection(const QString &name) const
    {
        return QDBusConnection::connectToBus(m_address, name);
    }
    bool isUp() const { return !m_address.isEmpty(); }

private:
    QProcess m_daemon;
    QString m_address;
};

} // namespace

using AppTestSupport::visibleDialog;

// Car mode as a driver meets it, in the real main window with libmpv (silent
// output) and espeak-ng: from the audiobook player and from the reader, the
// tiles, the chapter line and the media controls following the sound after
// each press; a chapter's end reached while paused; the four voice commands
// over the bus; and the reading time on the statistics screen.
class CarModeJourneyTests : public QObject, public AppTestSupport::AppFixture
{
    Q_OBJECT

    std::unique_ptr<PrivateBus> bus;
    // The application's clock: a weekday morning, moved on by the test alone.
    QDateTime now;

    LibraryView *library() const { return window->libraryView(); }
    LibraryGridModel *grid() const { return library()->gridModel(); }

    int rowOf(const QString &title) const
    {
        for (int row = 0; row < grid()->rowCount(); ++row) {
            if (grid()->book(row).title == title)
                return row;
        }
        return -1;
    }
    qint64 bookID(const QString &title) const { return grid()->book(rowOf(title)).id; }

    BookDetailView *openSheet(const QString &title)
    {
        return AppTestSupport::clickCard(*library(), rowOf(title));
    }
    void closeSheet() { AppTestSupport::closeSheet(*library()); }

    static void press(QWidget *root, const QString &name)
    {
        QAbstractButton *button = AppTestSupport::control(root, name);
        QVERIFY2(button, qPrintable(name));
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // The car screen and what it shows.
    static DrivingModeView *carScreen() { return AppTestSupport::carScreen(); }
    static QString tileLabel() { return carScreen()->playTile()->accessibleName(); }
    static QString titleLine() { return carScreen()->nowPlaying()->titleText(); }
    static QString chapterLine() { return carScreen()->nowPlaying()->secondLine(); }

    NarrationPlayer *drivingPlayer() const { return app->services().driving->player(); }
    std::optional<double> drivingElapsed() const
    {
        const NarrationState::Utterance *utterance = drivingPlayer()->state().utterance();
        return utterance ? utterance->elapsed : std::nullopt;
    }

    // The media controls: whether they say Playing, and their chapter line.
    static bool mediaPlaying() { return AppTestSupport::mediaPlaying(); }
    static QString mediaChapter()
    {
        const auto info = MediaSession::shared().currentInfo();
        return info ? info->album.value_or(QString()) : QString();
    }

    // Sound moves: the elapsed time of the chapter grows past where it was.
    bool soundMoves(const std::function<std::optional<double>()> &elapsed)
    {
        const double from = elapsed().value_or(0);
        return QTest::qWaitFor([&] { return elapsed().value_or(0) > from + 0.5; }, soundTimeout);
    }

    // The voice command as "lirabel --intent" sends it, from a caller of its own.
    QString ask(VoiceCommand command)
    {
        QFuture<std::optional<QString>> answer = QtConcurrent::run([this, command] {
            return VoiceIntentClient::call(command, bus->connection(QStringLiteral("journey-caller")));
        });
        (void)QTest::qWaitFor([&] { return answer.isFinished(); }, 20000);
        return answer.isFinished() ? answer.result().value_or(QStringLiteral("(no answer)"))
                                   : QStringLiteral("(no answer)");
    }

    // The PDF opened from its sheet's read button, once its text is there.
    ReaderView *openBook() { return AppTestSupport::readFrom(openSheet(bookTitle)); }

    AudiobookView *openAudiobook()
    {
        return AppTestSupport::listenFrom(openSheet(audiobookTitle), soundTimeout);
    }
    void closeAudiobook(AudiobookView *player)
    {
        press(player, QStringLiteral("Fermer"));
        QTRY_VERIFY(!visibleDialog<AudiobookView>());
        closeSheet();
    }
    static QString playerChapter(AudiobookView *player)
    {
        const qint64 track = player->playback()->currentPosition().track;
        return track < chapterTitles.size() ? chapterTitles[track] : QString();
    }

private slots:
    void initTestCase() { QVERIFY2(AudioFixtures::available(), "ffmpeg makes the audiobook"); }

    // Each journey starts from a library of its own: the audiobook and the PDF.
    void init()
    {
        enterHome();
        bus = std::make_unique<PrivateBus>();
        QVERIFY2(bus->isUp(), "dbus-daemon starts a bus of the test's own");
        now = QDateTime(QDate(2024, 3, 14), QTime(10, 0));
        AppTestSupport::StartOptions options;
        options.clock = [this] { return now; };
        QVERIFY(startApp(options));
        QVERIFY(IntentCommand::offerVoiceIntents(app.get(), bus->connection(QStringLiteral("journey-app"))));
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));

        const QString folder = env->path(audiobookTitle);
        const QString error
            = AudioFixtures::makeAudiobook(folder, audiobookTitle, chapterTitles, chapterSeconds);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const QString pdf = env->path(bookTitle + QStringLiteral(".pdf"));
        QStringList pages;
        for (int page = 1; page <= 3; ++page)
            pages << QStringLiteral("Page %1. Le convoi quitta l'oasis avant l'aube. Les chameaux portaient "
                                    "des plaques de sel. Le guide suivait les étoiles. Personne ne parlait. "
                                    "Le vent effaçait les traces derrière eux.")
                         .arg(page);
        TestPdfs::writeTextPdf(pdf, pages, bookTitle);
        window->openFiles({ pdf, folder });
        QTRY_COMPARE_WITH_TIMEOUT(app->localLibrary()->books().size(), 2, soundTimeout);
        QTRY_VERIFY(rowOf(audiobookTitle) >= 0 && rowOf(bookTitle) >= 0);
    }
    void cleanup()
    {
        QVERIFY(leaveHome());
        bus.reset();
    }

    // Pause, resume, next and previous on the car screen over the audiobook:
    // after each, the middle tile, the chapter line and the media controls
    // say what the sound does.
    void carModeFromTheAudiobookPlayerFollowsTheSound()
    {
        AudiobookView *player = openAudiobook();
        QVERIFY(player);
        press(player, QStringLiteral("Mode voiture"));
        QTRY_VERIFY(carScreen());
        QTRY_VERIFY_WITH_TIMEOUT(drivingPlayer()->state().isSpeaking(), soundTimeout);
        QCOMPARE(titleLine(), audiobookTitle);
        QTRY_COMPARE(tileLabel(), QStringLiteral("Pause"));
        QCOMPARE(chapterLine(), chapterTitles[0]);
        QTRY_VERIFY(mediaPlaying());
        QCOMPARE(mediaChapter(), chapterTitles[0]);
        QVERIFY(soundMoves([this] { return drivingElapsed(); }));

        press(carScreen(), QStringLiteral("Pause"));
        QTRY_COMPARE(tileLabel(), QStringLiteral("Lire"));
        QTRY_VERIFY(!mediaPlaying());
        QCOMPARE(chapterLine(), chapterTitles[0]);
        const double pausedAt = drivingElapsed().value_or(-1);
        // Silent at last, the place is still where the pause left it.
        QTRY_COMPARE(AudioOutputs::shared().sounding(), 0);
        QCOMPARE(drivingElapsed().value_or(-1), pausedAt);

        press(carScreen(), QStringLiteral("Lire"));
        QTRY_COMPARE(tileLabel(), QStringLiteral("Pause"));
        QTRY_VERIFY(mediaPlaying());
        QVERIFY(soundMoves([this] { return drivingElapsed(); }));
        // Still so once the sound has gone on for a while.
        QVERIFY(soundMoves([this] { return drivingElapsed(); }));
        QCOMPARE(tileLabel(), QStringLiteral("Pause"));
        QVERIFY(mediaPlaying());

        press(carScreen(), QStringLiteral("Suivant"));
        QTRY_COMPARE(chapterLine(), chapterTitles[1]);
        QTRY_COMPARE(mediaChapter(), chapterTitles[1]);
        QCOMPARE(titleLine(), audiobookTitle);
        QVERIFY(soundMoves([this] { return drivingElapsed(); }));
        QCOMPARE(tileLabel(), QStringLiteral("Pause"));

        // Back from the start of a chapter: the previous one.
        press(carScreen(), QStringLiteral("Précédent"));
        QTRY_COMPARE(chapterLine(), chapterTitles[0]);
        QTRY_COMPARE(mediaChapter(), chapterTitles[0]);
        QVERIFY(soundMoves([this] { return drivingElapsed(); }));
        QCOMPARE(tileLabel(), QStringLiteral("Pause"));

        // The media controls move the car screen along with the sound.
        MediaSession::shared().next();
        QTRY_COMPARE(chapterLine(), chapterTitles[1]);
        QTRY_COMPARE(mediaChapter(), chapterTitles[1]);
        MediaSession::shared().pause();
        QTRY_COMPARE(tileLabel(), QStringLiteral("Lire"));
        QTRY_VERIFY(!mediaPlaying());
        MediaSession::shared().play();
        QTRY_COMPARE(tileLabel(), QStringLiteral("Pause"));
        QVERIFY(soundMoves([this] { return drivingElapsed(); }));
    }

    // "Quitter" hands the audiobook back to its player where the car left it,
    // in the chapter reached and at the place within it.
    void quittingCarModeKeepsThePlaceInTheChapter()
    {
        AudiobookView *player = openAudiobook();
        QVERIFY(player);
        press(player, QStringLiteral("Mode voiture"));
        QTRY_VERIFY(carScreen());
        QTRY_VERIFY_WITH_TIMEOUT(drivingPlayer()->state().isSpeaking(), soundTimeout);
        press(carScreen(), QStringLiteral("Suivant"));
        QTRY_COMPARE(chapterLine(), chapterTitles[1]);
        // Past a 5 s mark: the place kept is not the last mark passed.
        QTRY_VERIFY_WITH_TIMEOUT(drivingElapsed().value_or(0) > 7, soundTimeout);
        const double leftAt = *drivingElapsed();
        press(carScreen(), QStringLiteral("Quitter"));
        QTRY_VERIFY(!carScreen());
        QVERIFY(!drivingPlayer()->narrator());

        QTRY_COMPARE(playerChapter(player), chapterTitles[1]);
        const AudiobookPosition position = player->playback()->currentPosition();
        QCOMPARE(position.track, 1);
        QVERIFY2(position.seconds >= leftAt - 0.001 && position.seconds <= leftAt + 0.5,
            qPrintable(QStringLiteral("%1 (left at %2)").arg(position.seconds).arg(leftAt)));
        QVERIFY(!player->playback()->player()->state().isSpeaking());

        press(player, QStringLiteral("Lire"));
        NarrationPlayer *own = player->playback()->player();
        QTRY_VERIFY_WITH_TIMEOUT(own->state().isSpeaking(), soundTimeout);
        QCOMPARE(player->playback()->currentPosition().track, 1);
        QVERIFY(player->playback()->currentPosition().seconds >= position.seconds);
        press(player, QStringLiteral("Pause"));
        QTRY_VERIFY(!own->state().isSpeaking());
    }

    // The slider taken to the chapter's end while paused (End, then Page Up
    // from further back), then "Lire": the next chapter plays.
    void seekingToAChaptersEndThenPlayingStartsTheNext_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("chapter");
        QTest::newRow("End") << int(Qt::Key_End) << 0;
        QTest::newRow("Page Up") << int(Qt::Key_PageUp) << 1;
    }
    void seekingToAChaptersEndThenPlayingStartsTheNext()
    {
        QFETCH(int, key);
        QFETCH(int, chapter);
        AudiobookView *player = openAudiobook();
        QVERIFY(player);
        AudiobookPlayback *playback = player->playback();
        NarrationPlayer *own = playback->player();
        // Paused near the chapter's end without playing there: however slow
        // the machine, the chapter cannot end on its own meanwhile.
        playback->seek(chapter, 0);
        QTRY_VERIFY(own->state().utterance() && own->state().utterance()->duration);
        press(player, QStringLiteral("Pause"));
        QTRY_VERIFY(own->state().isPaused());
        QCOMPARE(playerChapter(player), chapterTitles[chapter]);
        own->narrator()->seek(chapterSeconds - 3);
        QTRY_VERIFY(own->state().isPaused() && own->state().utterance()->elapsed == chapterSeconds - 3);

        auto *slider = AppTestSupport::control<QSlider>(player, QStringLiteral("Position dans le chapitre"));
        QVERIFY(slider);
        slider->setFocus();
        QTest::keyClick(slider, Qt::Key(key));
        QTRY_VERIFY(own->state().utterance()
            && *own->state().utterance()->elapsed >= *own->state().utterance()->duration - 1);
        QCOMPARE(playerChapter(player), chapterTitles[chapter]);

        press(player, QStringLiteral("Lire"));
        QTRY_COMPARE_WITH_TIMEOUT(playerChapter(player), chapterTitles[chapter + 1], soundTimeout);
        QTRY_VERIFY(own->state().isSpeaking());
        QVERIFY(soundMoves([own] {
            const NarrationState::Utterance *utterance = own->state().utterance();
            return utterance ? utterance->elapsed : std::nullopt;
        }));
        QCOMPARE(AppTestSupport::control(player, QStringLiteral("Pause")) != nullptr, true);
        QTRY_VERIFY(mediaPlaying());
        QCOMPARE(mediaChapter(), chapterTitles[chapter + 1]);
        press(player, QStringLiteral("Pause"));
        QTRY_VERIFY(!own->state().isSpeaking());
    }

    // The desktop's media controls move the audiobook over MPRIS (a widget
    // on the session bus): a jump lands in the chapter the time falls in,
    // however many it crosses, and the time shown is the time asked for.
    void mediaControlsSeekWhereTheyAsk()
    {
        AudiobookView *player = openAudiobook();
        QVERIFY(player);
        NarrationPlayer *own = player->playback()->player();
        playbackToChapter(player, 0);
        QTRY_VERIFY_WITH_TIMEOUT(own->state().isSpeaking(), soundTimeout);
        press(player, QStringLiteral("Pause"));
        QTRY_VERIFY(own->state().isPaused());
        own->narrator()->seek(2);
        // The chapters' own lengths (an mp3 is a little longer than its 12 s of sound).
        QList<double> lengths;
        for (const NarrationSegment &segment : player->playback()->segments())
            lengths << segment.duration.value_or(0);
        QCOMPARE(lengths.size(), 3);
        const auto at = [&](int chapter, double seconds) {
            const NarrationState::Utterance *utterance = own->state().utterance();
            return own->state().isPaused() && playerChapter(player) == chapterTitles[chapter] && utterance
                && utterance->elapsed && std::abs(*utterance->elapsed - seconds) < 0.0015;
        };
        QTRY_VERIFY(at(0, 2));

        QDBusConnection widget = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "media-widget");
        const auto mpris
            = [&](const QString &interface, const QString &method, const QVariantList &arguments) {
                  QDBusMessage message = QDBusMessage::createMethodCall(
                      MediaSession::shared().serviceName(), "/org/mpris/MediaPlayer2", interface, method);
                  message.setArguments(arguments);
                  const QDBusPendingCall pending = widget.asyncCall(message);
                  (void)QTest::qWaitFor([&] { return pending.isFinished(); }, soundTimeout);
                  return pending.reply();
              };
        const QString playerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
        const auto property = [&](const QString &name) {
            const QDBusMessage reply
                = mpris("org.freedesktop.DBus.Properties", "Get", { playerInterface, name });
            return reply.arguments().isEmpty() ? QVariant()
                                               : reply.arguments().first().value<QDBusVariant>().variant();
        };
        const auto setPosition = [&](qlonglong microseconds) {
            const QVariantMap metadata = qdbus_cast<QVariantMap>(property("Metadata"));
            const QDBusObjectPath track = metadata.value("mpris:trackid").value<QDBusObjectPath>();
            QVERIFY(!track.path().isEmpty());
            mpris(playerInterface, "SetPosition", { QVariant::fromValue(track), microseconds });
        };
        const auto elapsedText = [&] { return player->positionBar()->elapsedLabel()->text(); };

        // 2 s into the first chapter, 20 s on: into the second.
        mpris(playerInterface, "Seek", { qlonglong(20'000'000) });
        QTRY_VERIFY_WITH_TIMEOUT(at(1, 22 - lengths[0]), soundTimeout);
        // 100 s on crosses the last chapter: one second before the end of the book.
        mpris(playerInterface, "Seek", { qlonglong(100'000'000) });
        QTRY_VERIFY_WITH_TIMEOUT(at(2, lengths[2] - 1), soundTimeout);

        // A position set in the chapter shown is the time the screen and the widget then tell.
        setPosition(10'000'000);
        QTRY_VERIFY_WITH_TIMEOUT(at(2, 10), soundTimeout);
        QCOMPARE(elapsedText(), QStringLiteral("0:10"));
        QTRY_COMPARE(property("Position").toLongLong(), qlonglong(10'000'000));
        // 25 s back from there crosses the second chapter into the first.
        mpris(playerInterface, "Seek", { qlonglong(-25'000'000) });
        QTRY_VERIFY_WITH_TIMEOUT(at(0, 10 - 25 + lengths[1] + lengths[0]), soundTimeout);
        QDBusConnection::disconnectFromBus("media-widget");
    }

    // The four voice commands, sent over the bus as "lirabel --intent" sends
    // them, while the audiobook plays in car mode: each does what it says and
    // its spoken answer names what plays.
    void voiceCommandsOverTheBusDriveCarMode()
    {
        AudiobookView *player = openAudiobook();
        QVERIFY(player);
        playbackToChapter(player, 0);
        press(player, QStringLiteral("Mode voiture"));
        QTRY_VERIFY(carScreen());
        QTRY_VERIFY_WITH_TIMEOUT(drivingPlayer()->state().isSpeaking(), soundTimeout);
        QTRY_COMPARE(chapterLine(), chapterTitles[0]);

        QCOMPARE(ask(VoiceCommand::next), QStringLiteral("Au suivant\u00a0: %1.").arg(chapterTitles[1]));
        QTRY_COMPARE(chapterLine(), chapterTitles[1]);
        QVERIFY(soundMoves([this] { return drivingElapsed(); }));

        QCOMPARE(ask(VoiceCommand::pause), QStringLiteral("En pause."));
        QTRY_COMPARE(tileLabel(), QStringLiteral("Lire"));
        QVERIFY(!drivingPlayer()->state().isSpeaking());

        const QString resumed = ask(VoiceCommand::resume);
        QTRY_VERIFY_WITH_TIMEOUT(drivingPlayer()->state().isSpeaking(), soundTimeout);
        QCOMPARE(resumed, QStringLiteral("C'est reparti\u00a0: %1.").arg(chapterTitles[1]));
        QTRY_COMPARE(tileLabel(), QStringLiteral("Pause"));
        QTRY_COMPARE(chapterLine(), chapterTitles[1]);
        QVERIFY(soundMoves([this] { return drivingElapsed(); }));

        QCOMPARE(ask(VoiceCommand::previous), QStringLiteral("Je reviens en arrière."));
        QTRY_COMPARE(chapterLine(), chapterTitles[0]);
        QVERIFY(soundMoves([this] { return drivingElapsed(); }));
        QCOMPARE(tileLabel(), QStringLiteral("Pause"));

        press(carScreen(), QStringLiteral("Quitter"));
        QTRY_VERIFY(!carScreen());
        closeAudiobook(player);
        // With no playing screen left, the running application says nothing plays.
        QCOMPARE(ask(VoiceCommand::next),
            QStringLiteral("Rien n'est en lecture dans Lirabel. Ouvre un livre, puis redemande-moi."));
    }

    // Car mode from the reader: the book read aloud by espeak-ng, the tiles
    // following it, and "Quitter" stopping it.
    void carModeFromTheReader()
    {
        ReaderView *reader = openBook();
        QVERIFY(reader);

        auto *car = AppTestSupport::control<QToolButton>(reader->toolbar(), QStringLiteral("Mode voiture"));
        QVERIFY(car);
        QTest::mouseClick(car, Qt::LeftButton);
        QTRY_VERIFY(carScreen());
        QCOMPARE(titleLine(), bookTitle);
        QTRY_VERIFY_WITH_TIMEOUT(drivingPlayer()->state().isSpeaking(), soundTimeout);
        QTRY_COMPARE(tileLabel(), QStringLiteral("Pause"));
        QCOMPARE(chapterLine(), QStringLiteral("Lecture du livre"));
        QTRY_VERIFY(mediaPlaying());

        press(carScreen(), QStringLiteral("Pause"));
        QTRY_COMPARE(tileLabel(), QStringLiteral("Lire"));
        QTRY_VERIFY(!mediaPlaying());
        press(carScreen(), QStringLiteral("Lire"));
        QTRY_VERIFY_WITH_TIMEOUT(drivingPlayer()->state().isSpeaking(), soundTimeout);
        QTRY_COMPARE(tileLabel(), QStringLiteral("Pause"));
        QTRY_VERIFY(mediaPlaying());

        // Back one sentence while speaking, within the book.
        QTRY_VERIFY_WITH_TIMEOUT(
            drivingPlayer()->narrator() && drivingPlayer()->narrator()->currentIndex() >= 1, soundTimeout);
        const int spoken = drivingPlayer()->narrator()->currentIndex();
        press(carScreen(), QStringLiteral("Précédent"));
        QTRY_VERIFY(drivingPlayer()->narrator() && drivingPlayer()->narrator()->currentIndex() < spoken);
        QTRY_COMPARE(tileLabel(), QStringLiteral("Pause"));
        QCOMPARE(titleLine(), bookTitle);

        // The book is the queue's only item: "Suivant" ends car mode's playing.
        press(carScreen(), QStringLiteral("Suivant"));
        QTRY_COMPARE(tileLabel(), QStringLiteral("Lire"));
        QTRY_VERIFY(!drivingPlayer()->narrator());
        QCOMPARE(carScreen()->upcomingText(), QStringLiteral("Dernier de la file"));
        QTRY_VERIFY(!mediaPlaying());

        // "Lire" starts it again where it was saved; "Quitter" stops it.
        press(carScreen(), QStringLiteral("Lire"));
        QTRY_VERIFY_WITH_TIMEOUT(drivingPlayer()->state().isSpeaking(), soundTimeout);
        QTRY_COMPARE(tileLabel(), QStringLiteral("Pause"));
        press(carScreen(), QStringLiteral("Quitter"));
        QTRY_VERIFY(!carScreen());
        QVERIFY(!drivingPlayer()->narrator());
        QVERIFY(reader->isVisible());
    }

    // A book read to its second page, then heard in the car to its end: the
    // reader under the car screen is on the last page when the car screen
    // closes, the card says the book is finished, and the reader opens it
    // there, also once the reader's own place file is lost (set aside with a
    // notice): never on the first page while car mode's place is kept.
    void theCardAndTheReaderAgreeOnWhereTheCarStopped_data()
    {
        QTest::addColumn<bool>("ownPlaceLost");
        QTest::newRow("the reader's place kept") << false;
        QTest::newRow("the reader's place file damaged") << true;
    }

    void theCardAndTheReaderAgreeOnWhereTheCarStopped()
    {
        QFETCH(bool, ownPlaceLost);
        const QString title = QStringLiteral("Trois étapes");
        const QString pdf = env->path(title + QStringLiteral(".pdf"));
        TestPdfs::writeTextPdf(pdf,
            { QStringLiteral("Le départ."), QStringLiteral("La halte."), QStringLiteral("L'arrivée.") }, title);
        window->openFiles({ pdf });
        QTRY_VERIFY_WITH_TIMEOUT(rowOf(title) >= 0, soundTimeout);
        const qint64 id = bookID(title);
        ReadingLocationStore *positions = app->services().locations;

        ReaderView *reader = AppTestSupport::readFrom(openSheet(title));
        QVERIFY(reader);
        PDFController *pages = reader->pdfReader()->controller();
        QTRY_COMPARE(pages->pageCount(), 3);
        press(reader->pdfReader(), QStringLiteral("Page suivante"));
        QTRY_COMPARE(pages->currentPage(), 1);
        QCOMPARE(positions->location(id, QStringLiteral("PDF"))->locator, QStringLiteral("1"));

        // The car reads on from the page on screen to the last one.
        press(reader->toolbar(), QStringLiteral("Mode voiture"));
        QTRY_VERIFY(carScreen());
        QTRY_VERIFY_WITH_TIMEOUT(
            positions->location(id, QStringLiteral("book"))
                && positions->location(id, QStringLiteral("book"))->locator == QStringLiteral("2"),
            soundTimeout);
        press(carScreen(), QStringLiteral("Quitter"));
        QTRY_VERIFY(!carScreen());
        QTRY_COMPARE(pages->currentPage(), 2);
        QCOMPARE(reader->pdfReader()->pageBar()->pageField()->text(), QStringLiteral("Page 3 sur 3"));
        press(reader->toolbar(), QStringLiteral("Fermer"));
        QTRY_VERIFY(!visibleDialog<ReaderView>());

        if (ownPlaceLost) {
            QVERIFY(FileWriteQueue::shared().drain());
            const QString own = positions->filePath(id, QStringLiteral("PDF"));
            QVERIFY(QFile::exists(own));
            writeTestFile(own, "{\"locator\":\"1\",\"updat");
        }
        closeSheet();
        const QModelIndex card = grid()->index(rowOf(title));
        QTRY_VERIFY2(grid()->data(card, Qt::AccessibleTextRole).toString().endsWith(
                         QStringLiteral("Livre terminé")),
            qPrintable(grid()->data(card, Qt::AccessibleTextRole).toString()));

        reader = AppTestSupport::readFrom(openSheet(title));
        QVERIFY(reader);
        pages = reader->pdfReader()->controller();
        QTRY_COMPARE(pages->pageCount(), 3);
        QCOMPARE(pages->currentPage(), 2);
        QCOMPARE(reader->pdfReader()->pageBar()->pageField()->text(), QStringLiteral("Page 3 sur 3"));
    }

    // The reader left after a minute (on the application's clock): the
    // statistics screen of the main window counts that minute, today and
    // since the beginning.
    void statisticsShowTheTimeRead()
    {
        ReaderView *reader = openBook();
        QVERIFY(reader);
        now = now.addSecs(62);
        reader->close();
        QTRY_VERIFY(!visibleDialog<ReaderView>());
        closeSheet();

        press(library(), QStringLiteral("Lecture"));
        ReadingStatsView *stats = nullptr;
        QTRY_VERIFY((stats = window->statsSheet()) && stats->isVisible());
        const auto shows = [stats](const QString &text) {
            const auto labels = stats->findChildren<QLabel *>();
            return std::any_of(labels.begin(), labels.end(),
                [&](const QLabel *label) { return label->isVisible() && label->text() == text; });
        };
        QVERIFY(shows(QStringLiteral("1 min")));
        QVERIFY(shows(QStringLiteral("1")));
        stats->close();
        QTRY_VERIFY(!window->statsSheet());
    }

private:
    void playbackToChapter(AudiobookView *player, int chapter)
    {
        player->playback()->seek(chapter, 0);
        QTRY_COMPARE(playerChapter(player), chapterTitles[chapter]);
    }
};

LIRABEL_TEST(CarModeJourneyTests);

#include "tst_JourneyCarMode.moc"
