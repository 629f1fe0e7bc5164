#include "Lirabel/LirabelApplication.h"
#include "Lirabel/MainWindow.h"
#include "LirabelPlatform/mediasession/MediaSession.h"
#include "LirabelUI/core/AppSettings.h"
#include "LirabelUI/driving/DrivingMode.h"
#include "LirabelUI/driving/LirabelIntentBridge.h"
#include "LirabelUI/driving/VoiceIntents.h"
#include "LirabelUI/driving/widgets/DrivingModeView.h"
#include "LirabelUI/driving/widgets/DrivingTile.h"
#include "LirabelUI/library/LocalLibraryStore.h"
#include "LirabelUI/library/widgets/AudiobookPlayback.h"
#include "LirabelUI/library/widgets/AudiobookView.h"
#include "LirabelUI/library/widgets/BookDetailView.h"
#include "LirabelUI/library/widgets/LibraryGridModel.h"
#include "LirabelUI/library/widgets/LibraryView.h"
#include "LirabelUI/narration/NarrationPlayer.h"
#include "LirabelUI/reader/widgets/ReaderToolbar.h"
#include "LirabelUI/reader/widgets/ReaderView.h"

#include "tests/app/AppTestSupport.h"
#include "tests/app/ListeningJourney.h"
#include "tests/app/ReaderJourney.h"
#include "tests/mediainfo/AudioFixtures.h"
#include "tests/pdf/TestPdfs.h"
#include "tests/support/TestRegistry.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

const QString audiobookTitle = QStringLiteral("Contes du soir");
const QString bookTitle = QStringLiteral("La Route du sel");
constexpr int soundTimeout = 30000;

enum class WayOut { quitButton, escape, windowClose };

} // namespace

Q_DECLARE_METATYPE(WayOut)

using AppTestSupport::carScreen;
using AppTestSupport::mediaPlaying;
using AppTestSupport::visibleDialog;

// Car mode as a driver meets it in the real window with libmpv and espeak-ng,
// saying and showing what actually happens: "Quitter", Escape and the
// window's close all stop it; the audiobook player behind the car screen
// starts no second voice, even through its assistive actions; a voice
// "resume" after the reader's car mode is left never reads aloud without the
// car screen showing it; and the voice commands answer what they did.
class CarModeSaysWhatHappensJourneyTests : public QObject, public AppTestSupport::AppFixture
{
    Q_OBJECT

    NarrationPlayer *drivingPlayer() const { return app->services().driving->player(); }
    // MPRIS "Paused": something loaded that does not move.
    static bool mediaPaused()
    {
        const auto info = MediaSession::shared().currentInfo();
        return info && info->playbackRate == 0;
    }
    static QString say(VoiceCommand command) { return AppTestSupport::voiceAnswer(command, soundTimeout); }

    static void press(QWidget *root, const QString &name)
    {
        QAbstractButton *button = AppTestSupport::control(root, name);
        QVERIFY2(button, qPrintable(name));
        QTest::mouseClick(button, Qt::LeftButton);
    }

    static void leave(WayOut way)
    {
        DrivingModeView *screen = carScreen();
        QVERIFY(screen);
        switch (way) {
        case WayOut::quitButton:
            press(screen, QStringLiteral("Quitter"));
            break;
        case WayOut::escape:
            QTest::keyClick(screen, Qt::Key_Escape);
            break;
        case WayOut::windowClose:
            screen->close(); // what the window manager's close button sends
            break;
        }
        QTRY_VERIFY(!carScreen());
    }

    static void waysOut()
    {
        QTest::addColumn<WayOut>("way");
        QTest::newRow("Quitter") << WayOut::quitButton;
        QTest::newRow("Escape") << WayOut::escape;
        QTest::newRow("window close") << WayOut::windowClose;
    }

    // The application started and files opened from the desktop, once in the library.
    void startWith(const QStringList &files)
    {
        QVERIFY(startApp());
        window->openFiles(files);
        QTRY_COMPARE_WITH_TIMEOUT(app->localLibrary()->books().size(), 1, soundTimeout);
    }

    // The audiobook's player, on its player page, with car mode started from it.
    AudiobookView *audiobookInCarMode()
    {
        const QString folder = env->path(audiobookTitle);
        if (!AudioFixtures::makeAudiobook(
                folder, audiobookTitle, { QStringLiteral("Chapitre 1"), QStringLiteral("Chapitre 2") }, 12)
                 .isEmpty())
            return nullptr;
        startWith({ folder });
        LibraryView *library = window->libraryView();
        if (!QTest::qWaitFor([&] { return library->gridModel()->rowCount() == 1; }, soundTimeout))
            return nullptr;
        library->select(library->gridModel()->book(0));
        AudiobookView *player = AppTestSupport::listenFrom(library->bookSheet(), soundTimeout);
        if (!player)
            return nullptr;
        QAbstractButton *car = AppTestSupport::control(player, QStringLiteral("Mode voiture"));
        if (!car)
            return nullptr;
        car->click();
        if (!QTest::qWaitFor(
                [&] { return carScreen() && drivingPlayer()->state().isSpeaking(); }, soundTimeout))
            return nullptr;
        return player;
    }

    ReaderView *readerInCarMode()
    {
        const QString pdf = env->path(bookTitle + QStringLiteral(".pdf"));
        TestPdfs::writeTextPdf(pdf,
            { QStringLiteral(
                "Le convoi quitta l'oasis avant l'aube. Les chameaux portaient des plaques de sel. "
                "Le guide suivait les étoiles. Personne ne parlait.") },
            bookTitle);
        startWith({ pdf });
        ReaderView *reader = AppTestSupport::openOnlyBook(*window);
        if (!reader)
            return nullptr;
        auto *car = AppTestSupport::control<QToolButton>(reader->toolbar(), QStringLiteral("Mode voiture"));
        if (!car)
            return nullptr;
        car->click();
        if (!QTest::qWaitFor(
                [&] { return carScreen() && drivingPlayer()->state().isSpeaking(); }, soundTimeout))
            return nullptr;
        return reader;
    }

private slots:
    void init() { enterHome(); }
    void cleanup() { QVERIFY(leaveHome()); }

    void everyWayOutOfTheAudiobooksCarScreenStopsIt_data() { waysOut(); }
    void everyWayOutOfTheAudiobooksCarScreenStopsIt()
    {
        QFETCH(WayOut, way);
        AudiobookView *player = audiobookInCarMode();
        QVERIFY(player);
        leave(way);
        // No stream left behind: the car's player has let go of the book.
        QVERIFY(!drivingPlayer()->narrator());
        QTRY_VERIFY(!mediaPlaying());
        NarrationPlayer *own = player->playback()->player();
        QVERIFY(!own->state().isSpeaking());

        // The player's "Lire" is then the one voice.
        press(player, QStringLiteral("Lire"));
        QTRY_VERIFY_WITH_TIMEOUT(own->state().isSpeaking(), soundTimeout);
        QVERIFY(!drivingPlayer()->narrator());
        QTRY_VERIFY(AppTestSupport::control(player, QStringLiteral("Pause")));
    }

    // The player stays on screen behind the car screen, where a screen
    // reader can still reach its buttons: pressing them starts nothing.
    void thePlayerBehindTheCarScreenStartsNoSecondVoice()
    {
        AudiobookView *player = audiobookInCarMode();
        QVERIFY(player);
        QAbstractButton *play = AppTestSupport::control(player, QStringLiteral("Lire"));
        QVERIFY(play);
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(play);
        QVERIFY(accessible && accessible->actionInterface());
        accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        play->click(); // as any other way in would
        QCoreApplication::processEvents();
        QVERIFY(!player->playback()->player()->narrator());
        QVERIFY(drivingPlayer()->state().isSpeaking());
        QCOMPARE(carScreen()->playTile()->accessibleName(), QStringLiteral("Pause"));
        leave(WayOut::quitButton);
    }

    // The four voice commands over the audiobook in car mode: each answer
    // says what the sound did, also when it could do nothing.
    void voiceCommandsAnswerWhatHappened()
    {
        AudiobookView *player = audiobookInCarMode();
        QVERIFY(player);
        QCOMPARE(say(VoiceCommand::pause), QStringLiteral("En pause."));
        QTRY_COMPARE(carScreen()->playTile()->accessibleName(), QStringLiteral("Lire"));
        QVERIFY(drivingPlayer()->state().isPaused());
        QTRY_VERIFY(mediaPaused());
        QCOMPARE(say(VoiceCommand::pause),
            QStringLiteral("Rien n'est en lecture\u00a0: il n'y a rien à mettre en pause."));

        QCOMPARE(say(VoiceCommand::resume), QStringLiteral("C'est reparti\u00a0: Chapitre 1."));
        QTRY_VERIFY(drivingPlayer()->state().isSpeaking());
        QCOMPARE(say(VoiceCommand::next), QStringLiteral("Au suivant\u00a0: Chapitre 2."));
        QTRY_VERIFY_WITH_TIMEOUT(drivingPlayer()->state().isSpeaking(), soundTimeout);

        // The last chapter of the last item: nothing after it, and the car screen says why the sound stops.
        QCOMPARE(say(VoiceCommand::next),
            QStringLiteral("C'était le dernier\u00a0: il n'y a rien après, la lecture s'arrête."));
        QTRY_VERIFY(!drivingPlayer()->narrator());
        const auto labels = carScreen()->findChildren<QLabel *>();
        QVERIFY(std::any_of(labels.begin(), labels.end(), [](QLabel *label) {
            return label->isVisible()
                && label->text() == QStringLiteral("Fin de la file\u00a0: il n'y a rien après.");
        }));
        QCOMPARE(say(VoiceCommand::previous),
            QStringLiteral("Il n'y a rien avant\u00a0: je ne peux pas revenir en arrière."));
        QVERIFY(!drivingPlayer()->narrator());
        leave(WayOut::quitButton);
    }

    // From the reader: leaving stops the voice; a voice "resume" afterwards
    // shows the car screen again with the voice it starts.
    void leavingTheReadersCarModeLeavesNoVoiceBehind_data() { waysOut(); }
    void leavingTheReadersCarModeLeavesNoVoiceBehind()
    {
        QFETCH(WayOut, way);
        ReaderView *reader = readerInCarMode();
        QVERIFY(reader);
        leave(way);
        QVERIFY(!drivingPlayer()->narrator());
        QTRY_VERIFY(!mediaPlaying());
        QVERIFY(reader->isVisible());

        QVERIFY(say(VoiceCommand::resume).startsWith(QStringLiteral("C'est reparti")));
        QVERIFY(drivingPlayer()->state().isSpeaking());
        QVERIFY2(carScreen(), "a voice reads the book: its car screen shows it");
        leave(WayOut::quitButton);
        QVERIFY(!drivingPlayer()->narrator());
    }
};

LIRABEL_TEST(CarModeSaysWhatHappensJourneyTests);

#include "tst_JourneyCarModeSaysWhatHappens.moc"
