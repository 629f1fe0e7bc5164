#include "Lirabel/LirabelApplication.h"
#include "Lirabel/MainWindow.h"
#include "LirabelPlatform/accessibility/SpokenAnnouncement.h"
#include "LirabelPlatform/audio/AudioOutputs.h"
#include "LirabelPlatform/mediasession/MediaSession.h"
#include "LirabelUI/digests/widgets/DigestPlaybackView.h"
#include "LirabelUI/digests/widgets/DigestView.h"
#include "LirabelUI/driving/DrivingMode.h"
#include "LirabelUI/driving/LirabelIntentBridge.h"
#include "LirabelUI/driving/VoiceIntents.h"
#include "LirabelUI/driving/widgets/DrivingModeView.h"
#include "LirabelUI/driving/widgets/DrivingNowPlaying.h"
#include "LirabelUI/driving/widgets/DrivingTile.h"
#include "LirabelUI/library/LocalLibraryStore.h"
#include "LirabelUI/library/widgets/AudiobookPlayback.h"
#include "LirabelUI/library/widgets/AudiobookTransport.h"
#include "LirabelUI/library/widgets/AudiobookView.h"
#include "LirabelUI/library/widgets/LibraryGridModel.h"
#include "LirabelUI/library/widgets/LibraryView.h"
#include "LirabelUI/narration/NarrationPlayer.h"
#include "LirabelUI/narration/Narrator.h"
#include "LirabelUI/narration/widgets/NarrationBar.h"
#include "LirabelUI/reader/PDFLocator.h"
#include "LirabelUI/reader/widgets/PDFController.h"
#include "LirabelUI/reader/widgets/ReaderListening.h"
#include "LirabelUI/reader/widgets/ReaderToolbar.h"
#include "LirabelUI/reader/widgets/ReaderView.h"
#include "LirabelUI/reader/widgets/pdfview/PdfView.h"

#include "tests/app/AppTestSupport.h"
#include "tests/app/ListeningJourney.h"
#include "tests/app/ReaderJourney.h"
#include "tests/mediainfo/AudioFixtures.h"
#include "tests/pdf/TestPdfs.h"
#include "tests/support/LoopbackModelServer.h"
#include "tests/support/ScreenReaderEar.h"
#include "tests/support/TestRegistry.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QLabel>
#include <QScopeGuard>
#include <QToolButton>
#include <QtTest>

#include <algorithm>
#include <functional>

namespace {

const QString audiobookTitle = QStringLiteral("Contes du soir");
const QStringList chapterTitles { QStringLiteral("Le loup"), QStringLiteral("La chèvre") };
const QString bookTitle = QStringLiteral("La Route du sel");
constexpr int soundTimeout = 30000;
// An output that exists nowhere: libmpv cannot open it, whatever the machine has.
const QByteArray missingOutput = "alsa/lirabel-no-such-device";

// The most outputs heard at once since it was made, and how many were heard
// after each change, as the outputs told it.
class SoundWatch
{
public:
    SoundWatch()
    {
        m_connection = QObject::connect(&AudioOutputs::shared(), &AudioOutputs::soundingChanged, [this](int count) {
            m_most = std::max(m_most, count);
            m_counts << QString::number(count);
        });
    }
    ~SoundWatch() { QObject::disconnect(m_connection); }
    int most() const { return m_most; }
    // "outputs heard: 1 → 2 → 1" for a failure message.
    QByteArray told() const
    {
        return QStringLiteral("outputs heard: %1").arg(m_counts.join(QStringLiteral(" → "))).toUtf8();
    }

private:
    QMetaObject::Connection m_connection;
    int m_most = AudioOutputs::shared().sounding();
    QStringList m_counts { QString::number(AudioOutputs::shared().sounding()) };
};

// A screen reader was told text in window as it appeared, wherever the keys are.
bool toldAloud(QWidget *window, const QString &text)
{
    const auto announcements = window->findChildren<SpokenAnnouncement *>();
    return std::any_of(announcements.begin(), announcements.end(),
        [&](const SpokenAnnouncement *announcement) { return announcement->text() == text; });
}

bool heard(const NarrationPlayer *player)
{
    return player && player->narrator() && player->narrator()->isSounding();
}

} // namespace

using AppTestSupport::carScreen;
using AppTestSupport::mediaPlaying;
using AppTestSupport::visibleDialog;

// One voice at a time, as a listener meets it in the real window with libmpv
// and espeak-ng, counted where it is heard (the outputs producing sound):
// the reader's listening and car mode, the audiobook player and car mode, a
// spoken digest started over the reader's listening, the media controls and
// the voice commands hand the sound over, never add a second one; a machine with no audio output is told so where play was
// pressed, also to a screen reader as it shows; and a page turned while
// listening is where the narration goes on.
class OneSoundJourneyTests : public QObject, public AppTestSupport::AppFixture
{
    Q_OBJECT

    static DrivingModeView *carScreen() { return visibleDialog<DrivingModeView>(); }
    NarrationPlayer *drivingPlayer() const { return app->services().driving->player(); }
    static bool mediaPlaying()
    {
        const auto info = MediaSession::shared().currentInfo();
        return info && info->playbackRate > 0;
    }
    static QString say(VoiceCommand command)
    {
        std::optional<QString> answer;
        VoiceIntents::perform(
            command, LirabelIntentBridge::shared(), [&](const QString &text) { answer = text; });
        return QTest::qWaitFor([&] { return answer.has_value(); }, soundTimeout) ? *answer : QString();
    }
    static void press(QWidget *root, const QString &name)
    {
        QAbstractButton *button = AppTestSupport::control(root, name);
        QVERIFY2(button, qPrintable(name));
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // The narration heard moves on: its sentence, or its time, changes.
    static bool movesOn(const NarrationPlayer *player)
    {
        const auto where = [player] {
            const NarrationState::Utterance *utterance = player->state().utterance();
            return utterance ? std::pair(player->narrator()->currentIndex(),
                       utterance->elapsed.value_or(
                           double(utterance->spokenRange ? utterance->spokenRange->lower : 0)))
                             : std::pair(-1, 0.0);
        };
        const auto from = where();
        return QTest::qWaitFor([&] { return where() != from && player->state().isSpeaking(); }, soundTimeout);
    }

    // Waits until the narration heard begins a new word: a voice that takes
    // over then comes a whole word before that narration's next one.
    static bool atAWordsStart(const NarrationPlayer *player)
    {
        const auto word = [player] {
            const NarrationState::Utterance *utterance = player->state().utterance();
            return utterance && utterance->spokenRange
                ? std::pair(player->narrator()->currentIndex(), utterance->spokenRange->lower)
                : std::pair(-1, qsizetype(-1));
        };
        const auto from = word();
        return QTest::qWaitFor([&] { return word() != from && word().first >= 0; }, soundTimeout);
    }

    // What the user chose on an earlier start, for the next startWith().
    std::function<void(AppSettings *)> chosen;

    void startWith(const QStringList &files)
    {
        AppTestSupport::StartOptions options;
        options.settings = chosen;
        QVERIFY(startApp(std::move(options)));
        window->openFiles(files);
        QTRY_COMPARE_WITH_TIMEOUT(app->localLibrary()->books().size(), files.size(), soundTimeout);
    }

    QString makeAudiobook()
    {
        const QString folder = env->path(audiobookTitle);
        if (!QDir().mkpath(folder))
            return {};
        for (int i = 0; i < chapterTitles.size(); ++i) {
            AudioFixtures::Recipe recipe;
            recipe.seconds = 20;
            recipe.tags = { { QStringLiteral("title"), chapterTitles[i] },
                { QStringLiteral("album"), audiobookTitle } };
            if (!AudioFixtures::make(QDir(folder).filePath(QStringLiteral("0%1.mp3").arg(i + 1)), recipe)
                     .isEmpty())
                return {};
        }
        return folder;
    }

    QString makeBook(int pageCount = 3)
    {
        const QString pdf = env->path(bookTitle + QStringLiteral(".pdf"));
        QStringList pages;
        for (int page = 1; page <= pageCount; ++page)
            pages << QStringLiteral(
                "Page %1. Le convoi quitta l'oasis avant l'aube. Les chameaux portaient des "
                "plaques de sel. Le guide suivait les étoiles. Personne ne parlait. Le vent "
                "effaçait les traces derrière eux. La nuit tombait sur les dunes.")
                         .arg(page);
        TestPdfs::writeTextPdf(pdf, pages, bookTitle);
        return pdf;
    }

    int rowOf(const QString &title) const
    {
        LibraryGridModel *grid = window->libraryView()->gridModel();
        for (int row = 0; row < grid->rowCount(); ++row) {
            if (grid->book(row).title == title)
                return row;
        }
        return -1;
    }

    ReaderView *openBook()
    {
        LibraryView *library = window->libraryView();
        if (!QTest::qWaitFor([&] { return rowOf(bookTitle) >= 0; }, soundTimeout))
            return nullptr;
        return AppTestSupport::readFrom(AppTestSupport::clickCard(*library, rowOf(bookTitle)));
    }

    AudiobookView *openAudiobook()
    {
        LibraryView *library = window->libraryView();
        if (!QTest::qWaitFor([&] { return rowOf(audiobookTitle) >= 0; }, soundTimeout))
            return nullptr;
        return AppTestSupport::listenFrom(
            AppTestSupport::clickCard(*library, rowOf(audiobookTitle)), soundTimeout);
    }

    // The book opened in the reader and "Écouter" pressed; the reader's player
    // once its narration is heard, none when that does not come.
    NarrationPlayer *hearTheBook(ReaderView *&reader, int pageCount = 3, int fromPage = 0)
    {
        startWith({ makeBook(pageCount) });
        reader = openBook();
        if (reader && fromPage > 0) {
            PdfView *view = reader->pdfReader()->pdfView();
            view->setFocus();
            for (int page = 0; page < fromPage; ++page)
                QTest::keyClick(view, Qt::Key_PageDown);
        }
        NarrationPlayer *own = reader ? listen(reader) : nullptr;
        return own && QTest::qWaitFor([&] { return heard(own); }, soundTimeout) ? own : nullptr;
    }

    // Presses "Écouter" in the reader; its player once the narration is there.
    static NarrationPlayer *listen(ReaderView *reader)
    {
        auto *listen = AppTestSupport::control<QToolButton>(reader->toolbar(), QStringLiteral("Écouter"));
        if (!listen || !listen->isEnabled())
            return nullptr;
        QTest::mouseClick(listen, Qt::LeftButton);
        if (!QTest::qWaitFor(
                [&] { return reader->narrationBar() && reader->listening()->player(); }, soundTimeout))
            return nullptr;
        return reader->listening()->player();
    }

    // The players made until the guard goes use this output (mpv's "driver/device").
    [[nodiscard]] static auto forceOutput(const QByteArray &output)
    {
        const QByteArray before = qgetenv("LIRABEL_AUDIO_OUTPUT");
        qputenv("LIRABEL_AUDIO_OUTPUT", output);
        return qScopeGuard([before] { qputenv("LIRABEL_AUDIO_OUTPUT", before); });
    }

private slots:
    void init()
    {
        enterHome();
        chosen = nullptr;
    }
    void cleanup() { QVERIFY(leaveHome()); }

    // The reader reads aloud; "Mode voiture" takes the voice over (the
    // reader's narration waits, paused), every way back and forth through
    // the car screen, the media controls and the voice commands keeps one
    // voice, and leaving car mode leaves the reader's narration as it was.
    void theReadersListeningAndCarModeAreNeverHeardTogether()
    {
        ReaderView *reader = nullptr;
        NarrationPlayer *own = hearTheBook(reader);
        QVERIFY(own);

        auto *car = AppTestSupport::control<QToolButton>(reader->toolbar(), QStringLiteral("Mode voiture"));
        QVERIFY(car);
        // Pressed as a word begins: the reader's voice is silent before car
        // mode's is heard, not a word later.
        SoundWatch handOver;
        QVERIFY(atAWordsStart(own));
        QTest::mouseClick(car, Qt::LeftButton);
        QTRY_VERIFY(carScreen());
        QTRY_VERIFY_WITH_TIMEOUT(heard(drivingPlayer()), soundTimeout);
        QTRY_VERIFY(own->state().isPaused());
        QTRY_COMPARE(AudioOutputs::shared().sounding(), 1);
        QVERIFY2(handOver.most() == 1, handOver.told());
        {
            SoundWatch watch;
            QVERIFY(movesOn(drivingPlayer()));
            QVERIFY(movesOn(drivingPlayer()));
            QCOMPARE(watch.most(), 1);
            QVERIFY(own->state().isPaused());
        }
        QTRY_VERIFY(mediaPlaying());

        // Paused on the car screen, the media keys' "play" resumes car mode, not the reader.
        press(carScreen(), QStringLiteral("Pause"));
        QTRY_COMPARE(AudioOutputs::shared().sounding(), 0);
        MediaSession::shared().play();
        QTRY_VERIFY_WITH_TIMEOUT(heard(drivingPlayer()), soundTimeout);
        QVERIFY(own->state().isPaused());
        // A voice "resume" while the car screen shows: the car goes on, alone.
        QCOMPARE(say(VoiceCommand::pause), QStringLiteral("En pause."));
        QTRY_COMPARE(AudioOutputs::shared().sounding(), 0);
        QVERIFY(say(VoiceCommand::resume).startsWith(QStringLiteral("C'est reparti")));
        QVERIFY(heard(drivingPlayer()));
        {
            SoundWatch watch;
            QVERIFY(movesOn(drivingPlayer()));
            QCOMPARE(watch.most(), 1);
        }

        press(carScreen(), QStringLiteral("Quitter"));
        QTRY_VERIFY(!carScreen());
        QTRY_COMPARE(AudioOutputs::shared().sounding(), 0);
        QVERIFY(own->state().isPaused());
        // Car mode gone, the voice commands reach the reader's own narration.
        QVERIFY(say(VoiceCommand::resume).startsWith(QStringLiteral("C'est reparti")));
        QVERIFY(own->state().isSpeaking());
        QVERIFY(!drivingPlayer()->narrator());
        {
            SoundWatch watch;
            QVERIFY(movesOn(own));
            QCOMPARE(watch.most(), 1);
        }
        MediaSession::shared().pause();
        QTRY_VERIFY(own->state().isPaused());
        QTRY_COMPARE(AudioOutputs::shared().sounding(), 0);
    }

    // A spoken digest, ordered from the reader while it reads aloud, takes
    // the voice over when its "Écouter" is pressed: the reader's narration
    // waits, paused, the digest alone is heard, and the reader's narration
    // stays paused once the digest is closed.
    void aDigestStartedWhileTheReaderReadsAloudTakesTheVoiceOver()
    {
        LoopbackModelServer model;
        model.setScript([](const LoopbackModelServer::Received &) {
            return LoopbackModelServer::Reply::json(200,
                LoopbackModelServer::openAICompletion(QStringLiteral(
                    "Le convoi traverse le désert avec son sel. Le guide lit la route dans les étoiles. "
                    "Personne ne parle pendant la marche. Le vent efface les traces derrière eux.")));
        });
        chosen = [&model](AppSettings *settings) {
            settings->setLlmProvider(AppSettings::LLMProvider::openAICompatible);
            settings->setLlmBaseURLText(model.baseURL().toString());
            settings->setLlmModel(QStringLiteral("modele-du-sel"));
        };
        ReaderView *reader = nullptr;
        NarrationPlayer *own = hearTheBook(reader);
        QVERIFY(own);

        press(reader, QStringLiteral("Résumés"));
        DigestView *digests = nullptr;
        QTRY_VERIFY((digests = AppTestSupport::visibleChild<DigestView>(reader)));
        QTRY_VERIFY_WITH_TIMEOUT(digests->modelChecked(), soundTimeout);
        press(digests, QStringLiteral("Générer"));
        DigestPlaybackView *digest = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((digest = digests->playbackView()) && digest->isVisible(), soundTimeout);
        // The digest's page alone takes nothing: the book is still heard.
        QVERIFY(heard(own));

        // Pressed as the book's voice begins a word: it is silent before the
        // digest's is heard, not a word later.
        SoundWatch watch;
        QVERIFY(atAWordsStart(own));
        press(digest, QStringLiteral("Écouter"));
        QTRY_VERIFY_WITH_TIMEOUT(heard(digest->player()), soundTimeout);
        QTRY_VERIFY(own->state().isPaused());
        QTRY_COMPARE_WITH_TIMEOUT(AudioOutputs::shared().sounding(), 1, soundTimeout);
        QVERIFY2(watch.most() == 1, watch.told());
        QVERIFY(movesOn(digest->player()));
        QVERIFY(movesOn(digest->player()));
        QVERIFY2(watch.most() == 1, watch.told());
        QVERIFY(own->state().isPaused());

        press(digest, QStringLiteral("Fermer"));
        QTRY_VERIFY(!digests->playbackView());
        QTRY_COMPARE(AudioOutputs::shared().sounding(), 0);
        QVERIFY(own->state().isPaused());
        QVERIFY2(watch.most() == 1, watch.told());
    }

    // Behind the car screen the reader's "Écouter" starts nothing, even
    // through its accessibility action.
    void theReadersListenButtonBehindTheCarScreenStartsNoSecondVoice()
    {
        startWith({ makeBook() });
        ReaderView *reader = openBook();
        QVERIFY(reader);
        auto *car = AppTestSupport::control<QToolButton>(reader->toolbar(), QStringLiteral("Mode voiture"));
        QVERIFY(car);
        QTest::mouseClick(car, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(heard(drivingPlayer()), soundTimeout);
        auto *listenButton
            = AppTestSupport::control<QToolButton>(reader->toolbar(), QStringLiteral("Écouter"));
        QVERIFY(listenButton);
        QVERIFY(!listenButton->isEnabled());
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(listenButton);
        QVERIFY(accessible && accessible->actionInterface());
        accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCoreApplication::processEvents();
        QVERIFY(!reader->listening()->isPreparing());
        QVERIFY(!reader->listening()->narration());
        QVERIFY(heard(drivingPlayer()));
        press(carScreen(), QStringLiteral("Quitter"));
        QTRY_VERIFY(!carScreen());
        QTRY_VERIFY(listenButton->isEnabled());
    }

    // The audiobook heard in its player, then in car mode, then back: one voice each time.
    void theAudiobookAndItsCarModeAreNeverHeardTogether()
    {
        startWith({ makeAudiobook() });
        AudiobookView *player = openAudiobook();
        QVERIFY(player);
        NarrationPlayer *own = player->playback()->player();
        press(player, QStringLiteral("Lire"));
        QTRY_VERIFY_WITH_TIMEOUT(heard(own), soundTimeout);
        QCOMPARE(AudioOutputs::shared().sounding(), 1);

        press(player, QStringLiteral("Mode voiture"));
        QTRY_VERIFY(carScreen());
        QTRY_VERIFY_WITH_TIMEOUT(heard(drivingPlayer()), soundTimeout);
        QTRY_COMPARE(AudioOutputs::shared().sounding(), 1);
        {
            SoundWatch watch;
            QVERIFY(movesOn(drivingPlayer()));
            QCOMPARE(watch.most(), 1);
            QVERIFY(!heard(own));
        }
        press(carScreen(), QStringLiteral("Quitter"));
        QTRY_VERIFY(!carScreen());
        QTRY_COMPARE(AudioOutputs::shared().sounding(), 0);
        QVERIFY(!own->state().isSpeaking());

        press(player, QStringLiteral("Lire"));
        QTRY_VERIFY_WITH_TIMEOUT(heard(own), soundTimeout);
        {
            SoundWatch watch;
            QVERIFY(movesOn(own));
            QCOMPARE(watch.most(), 1);
        }
        press(player, QStringLiteral("Fermer"));
        QTRY_COMPARE(AudioOutputs::shared().sounding(), 0);
    }

    // No audio output can be opened: the audiobook's "Lire" says so beside it
    // and stays "Lire", the media controls never say it plays, and the voice
    // command's answer is the same message.
    void noAudioOutputIsToldWhereTheAudiobookWasPlayed()
    {
        const QString folder = makeAudiobook();
        startWith({ folder });
        const auto restore = forceOutput(missingOutput);
        AudiobookView *player = openAudiobook();
        QVERIFY(player);
        QVERIFY(player->failureLabel()->isHidden());

        press(player, QStringLiteral("Lire"));
        QTRY_VERIFY_WITH_TIMEOUT(player->failureLabel()->isVisible(), soundTimeout);
        QVERIFY2(player->failureLabel()->text().startsWith(
                     QStringLiteral("Aucune sortie audio n'a pu être ouverte.")),
            qPrintable(player->failureLabel()->text()));
        QVERIFY(player->failureLabel()->text().contains(QStringLiteral("PipeWire ou PulseAudio")));
        QVERIFY(toldAloud(player, player->failureLabel()->text()));
        QVERIFY(AppTestSupport::control(player, QStringLiteral("Lire")));
        QVERIFY(!mediaPlaying());
        QCOMPARE(AudioOutputs::shared().sounding(), 0);

        QCOMPARE(say(VoiceCommand::resume), player->failureLabel()->text());
        QVERIFY(AppTestSupport::control(player, QStringLiteral("Lire")));
        QVERIFY(!mediaPlaying());
        QCOMPARE(say(VoiceCommand::next), player->failureLabel()->text());
        QVERIFY(!mediaPlaying());

        // In car mode, the car screen says it where the driver looks.
        const QString message = player->failureLabel()->text();
        press(player, QStringLiteral("Mode voiture"));
        QTRY_VERIFY(carScreen());
        QTRY_COMPARE_WITH_TIMEOUT(carScreen()->nowPlaying()->noticeText(), message, soundTimeout);
        QVERIFY(toldAloud(carScreen(), message));
        QCOMPARE(carScreen()->playTile()->accessibleName(), QStringLiteral("Lire"));
        press(carScreen(), QStringLiteral("Quitter"));
        QTRY_VERIFY(!carScreen());
    }

    // The same from the reader: "Écouter" fails on the first sentence, said
    // in the narration bar, instead of reading the book on in silence; heard
    // once, not again each time the reader comes back, but again when
    // play/pause is pressed and plays nothing.
    void noAudioOutputIsToldWhereTheReaderListens()
    {
        startWith({ makeBook() });
        const auto restore = forceOutput(missingOutput);
        ReaderView *reader = openBook();
        QVERIFY(reader);
        ScreenReaderEar ear;
        NarrationPlayer *own = listen(reader);
        QVERIFY(own);
        QTRY_COMPARE_WITH_TIMEOUT(own->state().kind(), NarrationState::Kind::failed, soundTimeout);
        QVERIFY(own->state().failureMessage().startsWith(
            QStringLiteral("Aucune sortie audio n'a pu être ouverte.")));
        auto *failure = reader->narrationBar()->findChild<QLabel *>(QStringLiteral("playerFailureLabel"));
        QVERIFY(failure);
        QVERIFY(failure->isVisible());
        QCOMPARE(failure->text(), own->state().failureMessage());
        QVERIFY(toldAloud(reader, failure->text()));
        const QString why = failure->text();
        QCOMPARE(ear.timesHeard(why), 1);
        QCOMPARE(own->narrator()->currentIndex(), 0);
        QVERIFY(!mediaPlaying());
        QCOMPARE(say(VoiceCommand::resume), own->state().failureMessage());
        QCOMPARE(own->narrator()->currentIndex(), 0);
        // Nor is a move claimed that nobody hears: "next" and "previous" say
        // the same, and the place stays.
        for (const VoiceCommand command : { VoiceCommand::next, VoiceCommand::previous }) {
            QCOMPARE(say(command), own->state().failureMessage());
            QCOMPARE(own->narrator()->currentIndex(), 0);
        }

        // Not read again as the reader comes back; said again where a press
        // of play/pause plays nothing.
        const int heard = ear.timesHeard(why);
        ear.windowComesBack(reader);
        QCOMPARE(ear.timesHeard(why), heard);
        QAbstractButton *playPause
            = AppTestSupport::control(reader->narrationBar(), QStringLiteral("Lecture ou pause"));
        QVERIFY(playPause);
        QTest::mouseClick(playPause, Qt::LeftButton);
        QTRY_COMPARE(ear.timesHeard(why), heard + 1);
        QCOMPARE(own->state().failureMessage(), why);
    }

    // A page turned while listening is where the narration goes on: the
    // sentences after it never take the page back.
    void aPageTurnedWhileListeningIsWhereTheNarrationGoesOn()
    {
        ReaderView *reader = nullptr;
        NarrationPlayer *own = hearTheBook(reader);
        QVERIFY(own);
        PdfView *view = reader->pdfReader()->pdfView();
        QCOMPARE(view->currentPage(), 0);

        view->setFocus();
        QTest::keyClick(view, Qt::Key_PageDown);
        QTRY_COMPARE(view->currentPage(), 1);
        const auto spokenPage = [own] {
            const NarrationState::Utterance *utterance = own->state().utterance();
            return utterance && utterance->locator ? PDFLocator::page(*utterance->locator).value_or(-1) : -1;
        };
        QTRY_COMPARE_WITH_TIMEOUT(spokenPage(), 1, soundTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(own->state().isSpeaking(), soundTimeout);
        // Two sentences later the page is still the one turned to.
        const int first = own->narrator()->currentIndex();
        QTRY_VERIFY_WITH_TIMEOUT(own->narrator()->currentIndex() >= first + 2, 60000);
        QCOMPARE(spokenPage(), 1);
        QCOMPARE(view->currentPage(), 1);
    }

    // Twenty pages turned at once while listening, the bilingual pane closed
    // or open, forward or back to before where listening began: the reader
    // lands on the page asked, the narration goes there after it, and the
    // sentences spoken meanwhile or after never take the page back.
    void pagesTurnedWhileListeningLandOnThePageAsked_data()
    {
        QTest::addColumn<bool>("paneOpen");
        QTest::addColumn<int>("listenFrom");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("landsOn");
        QTest::newRow("pane closed, forward") << false << 0 << int(Qt::Key_PageDown) << 20;
        QTest::newRow("pane open, forward") << true << 0 << int(Qt::Key_PageDown) << 20;
        QTest::newRow("pane open, back before the sentences read") << true << 20 << int(Qt::Key_PageUp) << 0;
    }

    void pagesTurnedWhileListeningLandOnThePageAsked()
    {
        QFETCH(bool, paneOpen);
        QFETCH(int, listenFrom);
        QFETCH(int, key);
        QFETCH(int, landsOn);
        ReaderView *reader = nullptr;
        QVERIFY(hearTheBook(reader, 30, listenFrom));
        // Listening again from the page turned to makes a player of its own.
        const auto player = [reader] { return reader->listening()->player(); };
        const auto spokenPage = [&] {
            const NarrationState::Utterance *utterance = player() ? player()->state().utterance() : nullptr;
            return utterance && utterance->locator ? PDFLocator::page(*utterance->locator).value_or(-1) : -1;
        };
        if (paneOpen) {
            press(reader->toolbar(), QStringLiteral("Bilingue"));
            QTRY_VERIFY(reader->showingBilingual());
        }
        PdfView *view = reader->pdfReader()->pdfView();
        QTRY_COMPARE_WITH_TIMEOUT(spokenPage(), listenFrom, soundTimeout);
        QCOMPARE(view->currentPage(), listenFrom);

        view->setFocus();
        for (int turn = 0; turn < 20; ++turn)
            QTest::keyClick(view, Qt::Key(key));
        QCOMPARE(view->currentPage(), landsOn);
        QTRY_COMPARE_WITH_TIMEOUT(spokenPage(), landsOn, soundTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(player()->state().isSpeaking(), soundTimeout);
        QCOMPARE(view->currentPage(), landsOn);
        // Two sentences later the page is still the one turned to.
        const int first = player()->narrator()->currentIndex();
        QTRY_VERIFY_WITH_TIMEOUT(player()->narrator()->currentIndex() >= first + 2, 60000);
        QCOMPARE(spokenPage(), landsOn);
        QCOMPARE(view->currentPage(), landsOn);
    }
};

LIRABEL_TEST(OneSoundJourneyTests);

#include "tst_JourneyOneSound.moc"
