/*
 * Runs the screen with its real narrator against short generated audio files and checks what a
 * listener would see and hear. The two books are made once for the class; a test opens its own
 * view on one and waits for a voice shortcut routing, the sign that loading has ended, before
 * touching anything. Playback advances in real time, so states that depend on it are polled with a
 * time limit, whereas texts that follow directly from a menu choice are compared at once.
 * Settings, positions and routings live in one shared fixture, so init() resets the speed and the
 * routings between tests.
 */
#include "LirabelPlatform/mediasession/MediaSession.h"
#include "LirabelUI/core/AudiobookPosition.h"
#include "LirabelUI/core/ReadingLocationStore.h"
#include "LirabelUI/library/widgets/AudiobookChaptersSheet.h"
#include "LirabelUI/library/widgets/AudiobookPositionBar.h"
#include "LirabelUI/library/widgets/AudiobookSleepMenu.h"
#include "LirabelUI/library/widgets/AudiobookSpeedMenu.h"
#include "LirabelUI/library/widgets/AudiobookTransport.h"
#include "LirabelUI/library/widgets/AudiobookView.h"
#include "LirabelUI/narration/Narrator.h"
#include "LirabelUI/narration/SleepTimer.h"
#include "tests/audiobook/AudiobookFixture.h"
#include "tests/mediainfo/AudioFixtures.h"
#include "tests/support/TestRegistry.h"

#include <QActionGroup>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

namespace {

// Upper limit in milliseconds for one polled condition; the wait ends as soon as the condition
// holds, so a generous value costs time only on failure.
constexpr int wait = 15000;

// Reads the place from what the narrator currently reports, not from the saved position. Empty
// when no utterance is reported or it carries no locator.
std::optional<AudiobookPosition> utterancePosition(const AudiobookView &view)
{
    const NarrationState::Utterance *utterance = view.playback()->player()->state().utterance();
    if (!utterance || !utterance->locator)
        return std::nullopt;
    return AudiobookPosition::fromLocator(*utterance->locator);
}

// Finds a menu entry by its exact visible text, including the decimal comma in "1,5×". Returns
// null when none matches, so a changed label breaks the tests that use the result directly.
QAction *entry(QActionGroup *group, const QString &text)
{
    for (QAction *action : group->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

} // namespace

// The screen over generated audiobooks, played by libmpv with the silent output.
class AudiobookPlayerTests : public QObject
{
    Q_OBJECT
    std::unique_ptr<AudiobookFixture> m_fixture;
    // Both folders lie in the fixture's temporary directory and vanish with it, so the fixture has
    // to live as long as the tests that use them.
    QString m_tracks;
    QString m_m4b;

private slots:
    void initTestCase()
    {
        // An output already chosen in the environment is respected.
        if (qEnvironmentVariableIsEmpty("LIRABEL_AUDIO_OUTPUT"))
            qputenv("LIRABEL_AUDIO_OUTPUT", "null");
        QVERIFY2(AudioFixtures::available(), "ffmpeg is installed by the project's setup");
        m_fixture = std::make_unique<AudiobookFixture>();
        // The lengths are short because tests play them in real time, and they fix the expected
        // texts: 6 + 3 + 3 gives the "Reste 0:12" below.
        m_tracks = m_fixture->makeTracks(QStringLiteral("tracks"), { 6, 3, 3 });
        m_m4b = m_fixture->makeChapteredM4b(QStringLiteral("m4b"), { 3, 4, 3 });
    }

    void init()
    {
        // Tests wait for this list to become non-empty. An entry left by an earlier test would end
        // that wait before the new view had loaded.
        m_fixture->routed.clear();
        // The speed test leaves 1.5 stored, which would change the remaining times and the menu
        // text elsewhere.
        m_fixture->settings->defaults().remove(QStringLiteral("lirabel.audiobook.rate"));
    }

    void playsTracksWithTheTransport()
    {
        // Positions are stored per book in the shared fixture, so an identifier of its own makes
        // this book open at its beginning.
        AudiobookView view(-21, m_tracks, AudiobookFixture::book(-21), m_fixture->services());
        view.show();
        QTRY_VERIFY_WITH_TIMEOUT(!m_fixture->routed.isEmpty(), wait);
        // Page 2 is the player itself; a book without audio shows page 1.
        QCOMPARE(view.page(), 2);
        QCOMPARE(view.chapterCaption()->text(), QStringLiteral("Chapitre 1 sur 3"));
        QCOMPARE(view.positionBar()->remainingLabel()->text(), QStringLiteral("Reste 0:12"));
        QCOMPARE(view.transport()->playPauseButton()->accessibleName(), QStringLiteral("Lire"));

        QTest::keyClick(&view, Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(view.playback()->isSpeaking(), wait);
        QCOMPARE(view.transport()->playPauseButton()->accessibleName(), QStringLiteral("Pause"));
        // Seeing the text reach 0:01 proves that time really advances, not merely that the state
        // says speaking.
        QTRY_COMPARE_WITH_TIMEOUT(view.positionBar()->elapsedLabel()->text(), QStringLiteral("0:01"), wait);
        QVERIFY(view.positionBar()->slider()->isEnabled());

        // Button 4 moves to the next chapter. Button 3, used in the next test, skips 30 s forward.
        view.transport()->button(4)->click();
        QTRY_COMPARE_WITH_TIMEOUT(view.chapterCaption()->text(), QStringLiteral("Chapitre 2 sur 3"), wait);
        QTRY_VERIFY_WITH_TIMEOUT(view.playback()->isSpeaking(), wait);
        QCOMPARE(view.chapterLabel()->text(), QStringLiteral("Chapitre 2 — Le départ"));

        view.chaptersButton()->click();
        QTreeWidget *list = view.chaptersSheet()->list();
        // Emits the list's signal directly instead of aiming a mouse click at a row. Item 2 is the
        // third chapter.
        emit list->itemClicked(list->topLevelItem(2), 1);
        QTRY_COMPARE_WITH_TIMEOUT(view.chapterCaption()->text(), QStringLiteral("Chapitre 3 sur 3"), wait);

        QTest::keyClick(&view, Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(view.playback()->player()->state().isPaused(), wait);

        view.reject();
        // Closing lets go of the narrator and routes an empty entry, so the voice shortcuts no
        // longer reach this screen.
        QCOMPARE(view.playback()->player()->narrator(), nullptr);
        QVERIFY(!m_fixture->routed.last().has_value());
        // The position was saved as it went.
        const auto saved = m_fixture->locations->location(-21, QStringLiteral("AUDIOBOOK"));
        QVERIFY(saved);
        // Tracks count from 0 while captions count from 1: "Chapitre 3" is track 2.
        QCOMPARE(AudiobookPosition::fromLocator(saved->locator)->track, 2);
    }

    void playsTheChaptersOfOneM4b()
    {
        AudiobookView view(-22, m_m4b, AudiobookFixture::book(-22), m_fixture->services());
        view.show();
        QTRY_VERIFY_WITH_TIMEOUT(!m_fixture->routed.isEmpty(), wait);
        QCOMPARE(view.chapterCaption()->text(), QStringLiteral("Chapitre 1 sur 3"));
        QCOMPARE(view.chapterLabel()->text(), QStringLiteral("Partie 1"));
        // Nothing is playing yet, so this seek to track 1 at 0 s also has to start the narration.
        view.playback()->seek(1, 0);
        QTRY_VERIFY_WITH_TIMEOUT(view.playback()->isSpeaking(), wait);
        // The fallback, track 9, is outside the book, so a missing utterance cannot pass for track
        // 1.
        QTRY_COMPARE_WITH_TIMEOUT(utterancePosition(view).value_or(AudiobookPosition(9)).track, 1, wait);
        QCOMPARE(view.chapterLabel()->text(), QStringLiteral("Partie 2"));
        // The tolerance allows for a measured length that is not exactly 4 s. An unknown length
        // counts as 0 and fails the check.
        QVERIFY(qAbs(view.playback()->chapterDuration().value_or(0) - 4.0) < 0.1);
        // The seconds change while the chapter plays, so only the fixed beginning of the text is
        // compared.
        QCOMPARE(view.positionBar()->chapterLeftLabel()->text().left(3), QStringLiteral("-0:"));
        // 30 s forward from the second chapter crosses into the last one's end.
        view.transport()->button(3)->click();
        // The chapters last 3 + 4 + 3 = 10 s, so 30 s on from the second one lies past the end of
        // the book. Either a finished narration or one in the last chapter is accepted.
        QTRY_VERIFY_WITH_TIMEOUT(view.playback()->player()->state().kind() == NarrationState::Kind::finished
                || utterancePosition(view).value_or(AudiobookPosition()).track == 2,
            wait);
    }

    // Reopened, the book rests where it was left: the desktop's media
    // controls show that place and the chosen speed, not 0:00 at 1×.
    void reopenedBookShowsItsPlaceToTheMediaControls()
    {
        // Track 1 at 2 s, in a track of 3 s. It is saved before the view is built, so loading
        // finds it.
        QVERIFY(m_fixture->locations->save(
            ReadingLocation { AudiobookPosition(1, 2).locator(), 0.5, QDateTime::currentDateTimeUtc() }, -26,
            QStringLiteral("AUDIOBOOK")));
        m_fixture->settings->defaults().setValue(QStringLiteral("lirabel.audiobook.rate"), 1.5);
        AudiobookView view(-26, m_tracks, AudiobookFixture::book(-26), m_fixture->services());
        view.show();
        QTRY_VERIFY_WITH_TIMEOUT(!m_fixture->routed.isEmpty(), wait);
        QCOMPARE(view.positionBar()->elapsedLabel()->text(), QStringLiteral("0:02"));
        const auto info = MediaSession::shared().currentInfo();
        QVERIFY(info);
        // The two rates are separate: 0 says that nothing is playing now, while the chosen 1.5 is
        // the speed for when it does.
        QCOMPARE(info->playbackRate, 0.0);
        QCOMPARE(info->chosenRate, 1.5);
        QCOMPARE(info->elapsed, std::optional(2.0));
        QVERIFY(info->duration && qAbs(*info->duration - 3.0) < 0.1);
        QCOMPARE(info->album, std::optional(view.chapterLabel()->text()));
    }

    void speedIsChosenAndRemembered()
    {
        {
            // The inner block destroys this view before the next one opens, so the second can know
            // the speed only from the settings.
            AudiobookView view(-23, m_tracks, AudiobookFixture::book(-23), m_fixture->services());
            view.show();
            QTRY_VERIFY_WITH_TIMEOUT(!m_fixture->routed.isEmpty(), wait);
            QCOMPARE(view.speedMenu()->text(), QStringLiteral("1×"));
            view.playback()->togglePlayPause();
            QTRY_VERIFY_WITH_TIMEOUT(view.playback()->isSpeaking(), wait);
            QAction *faster = entry(view.speedMenu()->entries(), QStringLiteral("1,5×"));
            QVERIFY(faster);
            faster->trigger();
            QCOMPARE(view.speedMenu()->text(), QStringLiteral("1,5×"));
            QVERIFY(faster->isChecked());
            // One choice has to reach the menu, the running narrator and the stored settings.
            QCOMPARE(view.playback()->player()->narrator()->rate(), 1.5);
            QCOMPARE(
                m_fixture->settings->defaults().value(QStringLiteral("lirabel.audiobook.rate")).toDouble(),
                1.5);
        }
        // Removes the first view's routings, so that the wait below is for the second view.
        m_fixture->routed.clear();
        // Another book in another folder, which shows that the speed is not tied to one book.
        AudiobookView next(-24, m_m4b, AudiobookFixture::book(-24), m_fixture->services());
        next.show();
        QTRY_VERIFY_WITH_TIMEOUT(!m_fixture->routed.isEmpty(), wait);
        QCOMPARE(next.speedMenu()->text(), QStringLiteral("1,5×"));
        QCOMPARE(next.playback()->player()->rate(), 1.5);
        QCOMPARE(next.playback()->player()->narrator()->rate(), 1.5);
    }

    void sleepTimerMenu()
    {
        AudiobookView view(-25, m_tracks, AudiobookFixture::book(-25), m_fixture->services());
        view.show();
        QTRY_VERIFY_WITH_TIMEOUT(!m_fixture->routed.isEmpty(), wait);
        AudiobookSleepMenu *menu = view.sleepMenu();
        QCOMPARE(menu->text(), QStringLiteral("Minuterie"));
        // The normal colour is taken before a timer is set, to compare with the highlighted one
        // and with the one restored afterwards.
        const QColor plain = menu->palette().color(QPalette::ButtonText);

        view.playback()->togglePlayPause();
        QTRY_VERIFY_WITH_TIMEOUT(view.playback()->isSpeaking(), wait);
        entry(menu->entries(), QStringLiteral("15 min"))->trigger();
        // The full time shows at once, without waiting for a first tick; the change to 14:59 below
        // proves that the countdown runs.
        QCOMPARE(menu->text(), QStringLiteral("15:00"));
        QCOMPARE(menu->accessibleDescription(), QStringLiteral("15:00"));
        QVERIFY(menu->palette().color(QPalette::ButtonText) != plain);
        QTRY_COMPARE_WITH_TIMEOUT(menu->text(), QStringLiteral("14:59"), wait);

        entry(menu->entries(), QStringLiteral("Désactivée"))->trigger();
        QCOMPARE(menu->text(), QStringLiteral("Minuterie"));
        QCOMPARE(menu->palette().color(QPalette::ButtonText), plain);

        // The end of the chapter pauses the narration and turns the timer off.
        view.playback()->seek(1, 1);
        // The narration was moved to 1 s in a 3 s track, which leaves about 2 s to choose the
        // entry before the chapter ends.
        QTRY_VERIFY_WITH_TIMEOUT(view.playback()->isSpeaking(), wait);
        entry(menu->entries(), QStringLiteral("Fin du chapitre"))->trigger();
        QCOMPARE(menu->text(), QStringLiteral("Fin du chapitre"));
        QTRY_VERIFY_WITH_TIMEOUT(view.playback()->player()->state().isPaused(), wait);
        QTRY_COMPARE_WITH_TIMEOUT(menu->text(), QStringLiteral("Minuterie"), wait);
    }

    void everyControlIsNamed()
    {
        AudiobookView view(-26, m_tracks, AudiobookFixture::book(-26), m_fixture->services());
        view.show();
        QTRY_VERIFY_WITH_TIMEOUT(!m_fixture->routed.isEmpty(), wait);
        // Hidden buttons are left out. A visible one without a name would be announced by a screen
        // reader without saying what it does.
        for (QAbstractButton *button : view.findChildren<QAbstractButton *>()) {
            if (button->isVisible())
                QVERIFY2(!button->accessibleName().isEmpty(), qPrintable(button->text()));
        }
        // By default a QLabel guesses the format from its text, so a title containing tags would
        // be rendered as markup. Plain text shows it literally.
        for (QLabel *label : view.findChildren<QLabel *>()) {
            if (!label->text().isEmpty())
                QCOMPARE(label->textFormat(), Qt::PlainText);
        }
    }
};
LIRABEL_TEST(AudiobookPlayerTests);

#include "tst_AudiobookPlayer.moc"
