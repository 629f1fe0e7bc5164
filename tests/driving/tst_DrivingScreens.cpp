/*
 * Checks the driving screen, its now-playing band, its language menu and the offer banner as real
 * widgets. Tests work in both directions: they click tiles or trigger menu actions and look at the
 * mode, or they change the mode, the narrator or the settings and read the widgets' text. A
 * narrator appears some time after playback is asked for, so tests wait for narratorCount before
 * they use it. Translation requests are answered by the screen when it has a translator and is
 * visible; elsewhere they stay pending or time out.
 */
#include "DrivingFixture.h"
#include "LirabelPlatform/translation/FakeOnDeviceTranslator.h"
#include "LirabelUI/driving/widgets/DrivingLanguageMenu.h"
#include "LirabelUI/driving/widgets/DrivingModeView.h"
#include "LirabelUI/driving/widgets/DrivingNowPlaying.h"
#include "LirabelUI/driving/widgets/DrivingOfferBanner.h"
#include "LirabelUI/driving/widgets/DrivingTile.h"
#include "tests/support/TestRegistry.h"

#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

namespace {

// Finds a menu entry by its exact text and returns null when there is none, so a label that may be
// missing has to be checked before it is triggered.
QAction *option(DrivingLanguageMenu *menu, const QString &label)
{
    for (QAction *action : menu->menu()->actions())
        if (action->text() == label)
            return action;
    return nullptr;
}

} // namespace

class DrivingScreenTests : public QObject
{
    Q_OBJECT
private slots:
    // Nothing is prepared here, so the screen must fill its band and tiles without a current item.
    // The language menu stays visible because an empty queue is not an audiobook.
    void anEmptyQueue()
    {
        DrivingRig rig;
        DrivingModeView view(rig.mode.get(), nullptr, {});
        QCOMPARE(view.nowPlaying()->titleText(), QStringLiteral("Rien en file"));
        QCOMPARE(view.nowPlaying()->secondLine(), QString());
        QCOMPARE(view.upcomingText(), QStringLiteral("Dernier de la file"));
        QVERIFY(!view.languageMenu()->isHidden());
        QCOMPARE(view.playTile()->text(), QStringLiteral("Lire"));
        QCOMPARE(view.playTile()->accessibleName(), QStringLiteral("Lire"));
        QCOMPARE(view.previousTile()->accessibleName(), QStringLiteral("Précédent"));
        QCOMPARE(view.exitButton()->accessibleName(), QStringLiteral("Quitter"));
        QVERIFY(view.minimumWidth() >= 520 && view.minimumHeight() >= 420);
    }

    // The queue is the digest and then the book. One click on next moves to the book and starts
    // it, so a single narrator is created and nothing follows it any more.
    void followsTheQueueAndThePlayer()
    {
        DrivingRig rig;
        rig.saveDigest(7, DigestFormat::flash, 100);
        rig.mode->prepare(DrivingRig::book(), ready(bookSegments(3)), QStringLiteral("fr-FR"), false);
        DrivingModeView view(rig.mode.get(), nullptr, {});
        QCOMPARE(view.upcomingText(), QStringLiteral("Ensuite\nLe Livre"));
        view.nextTile()->click(); // inactive: plays the book once
        QTRY_COMPARE(rig.narratorCount(), 1);
        QCOMPARE(view.nowPlaying()->titleText(), QStringLiteral("Le Livre"));
        QCOMPARE(view.nowPlaying()->secondLine(), QStringLiteral("Autrice"));
        QCOMPARE(view.nowPlaying()->badgeText(), QStringLiteral("FR"));
        QCOMPARE(view.upcomingText(), QStringLiteral("Dernier de la file"));
        QCOMPARE(view.playTile()->text(), QStringLiteral("Pause"));
        view.playTile()->click();
        QCOMPARE(view.playTile()->text(), QStringLiteral("Lire")); // paused
        // A failure must leave the tile offering to play, just as a pause does.
        rig.narrator()->report(NarrationState::failed("x"));
        QCOMPARE(view.playTile()->text(), QStringLiteral("Lire"));
    }

    // The second line has two sources: the text being spoken while the audiobook plays or is
    // paused, and the author once it has finished. The pause is checked separately because the
    // text must not vanish while the listener is still inside the chapter.
    void anAudiobookShowsWhatPlaysAndNoLanguageMenu()
    {
        DrivingRig rig;
        rig.mode->prepare(DrivingRig::book(), ready(bookSegments(3)), std::nullopt, true);
        DrivingModeView view(rig.mode.get(), nullptr, {});
        QVERIFY(view.languageMenu()->isHidden());
        rig.mode->start();
        QTRY_COMPARE(rig.narratorCount(), 1);
        rig.narrator()->say("Chapitre 2", "s1");
        QCOMPARE(view.nowPlaying()->secondLine(), QStringLiteral("Chapitre 2"));
        rig.mode->togglePlayPause();
        QCOMPARE(view.nowPlaying()->secondLine(), QStringLiteral("Chapitre 2"));
        rig.narrator()->report(NarrationState::finished());
        QCOMPARE(view.nowPlaying()->secondLine(), QStringLiteral("Autrice"));
    }

    // The height is not simply proportional to the given size: 1000 gives 240, but the same ratio
    // would give 72 for 300, where 96 is expected.
    void nowPlayingBandHeight()
    {
        QCOMPARE(DrivingNowPlaying::heightFor(300), 96);
        QCOMPARE(DrivingNowPlaying::heightFor(1000), 240);
    }

    // With no stored choice the menu falls back to the book's own language. The short label says
    // little when read aloud, so the full choice goes into the accessible description.
    void languageMenuWithoutSettings()
    {
        DrivingRig rig(false);
        DrivingLanguageMenu menu(rig.mode.get());
        QCOMPARE(menu.text(), QStringLiteral("VO"));
        QCOMPARE(menu.accessibleName(), QStringLiteral("Langue d'écoute"));
        QCOMPARE(menu.accessibleDescription(), QStringLiteral("Langue du livre"));
        QVERIFY(option(&menu, "Langue du livre")->isChecked());
    }

    void languageMenuShowsAndStoresTheChoice()
    {
        DrivingRig rig;
        // Stored before the menu is built, to check that the menu reads an existing choice and not
        // just later changes.
        rig.settings->setDrivingLanguage(QStringLiteral("pt-BR"));
        DrivingLanguageMenu menu(rig.mode.get());
        QCOMPARE(menu.text(), QStringLiteral("PT-BR"));
        QAction *english = option(&menu, ReadingLanguages::pickerLabel("en"));
        QVERIFY(english);
        english->trigger();
        QCOMPARE(rig.settings->drivingLanguage(), QStringLiteral("en"));
        QCOMPARE(menu.text(), QStringLiteral("EN"));
        QVERIFY(english->isChecked());
        // Going back to the book's language clears the setting; the stored value becomes nullopt,
        // not the code of some language.
        option(&menu, "Langue du livre")->trigger();
        QCOMPARE(rig.settings->drivingLanguage(), std::nullopt);
        QCOMPARE(menu.text(), QStringLiteral("VO"));
    }

    void quitterStopsEverythingBeforeClosing()
    {
        TranslatedRigForScreen rig;
        QStringList order;
        // The callback records the mode's state at the moment the screen asks to be closed.
        // "stopped" proves that stop ran first; the other order would log "active".
        DrivingModeView view(
            rig.mode.get(), nullptr, [&] { order << (rig.mode->isActive() ? "active" : "stopped"); });
        view.show();
        // Leaving is tested with a request in flight, so the wait has to come first; without it
        // there might be nothing for the exit to cancel.
        QTRY_VERIFY(!rig.mode->translationRequests().isEmpty());
        QSignalSpy finished(&view, &QDialog::finished);
        view.exitButton()->click();
        QCOMPARE(order, QStringList { "stopped" });
        QVERIFY(rig.mode->translationRequests().isEmpty());
        QVERIFY(!rig.mode->isPreparing());
        QCOMPARE(finished.count(), 1);
        QVERIFY(!view.isVisible());
    }

    // The screen carries the driver: a request published before it is shown
    // is answered once it appears.
    void theScreenAnswersTranslations()
    {
        TranslatedRigForScreen rig;
        // Waiting here, before the view exists, guarantees that the driver finds a request already
        // published and receives no change signal for it.
        QTRY_VERIFY(!rig.mode->translationRequests().isEmpty());
        DrivingModeView view(rig.mode.get(), std::make_shared<FakeOnDeviceTranslator>(), {});
        view.show();
        QTRY_COMPARE(rig.narratorCount(), 1);
        // The fake puts the target code in front of the text, so "fr:" shows both that the text
        // went through it and which language was asked for.
        QCOMPARE(rig.loads.last().first().text, QStringLiteral("fr:Sentence 0."));
        QCOMPARE(view.nowPlaying()->badgeText(), QStringLiteral("EN → FR"));
        QCOMPARE(view.nowPlaying()->noticeText(), QString());
    }

    // Once the screen is hidden nobody answers: the request runs out its wait.
    void aHiddenScreenAnswersNothing()
    {
        DrivingRig rig;
        auto translator = std::make_shared<FakeOnDeviceTranslator>();
        DrivingModeView view(rig.mode.get(), translator, {});
        // Shown and then hidden, so that it is hiding which stops the answers, not merely never
        // having been visible.
        view.show();
        view.hide();
        rig.settings->setDrivingLanguage(QStringLiteral("fr"));
        // Kept short because this test has to sit through the whole wait before the book plays.
        rig.mode->setTranslationTimeout(std::chrono::milliseconds(30));
        rig.mode->prepare(
            DrivingRig::book(), ready(bookSegments(3, "Sentence")), QStringLiteral("en-GB"), false);
        rig.mode->start();
        QTRY_COMPARE(rig.narratorCount(), 1);
        QCOMPARE(
            rig.mode->notice(), QStringLiteral("Traduction indisponible\u00a0: le livre est lu dans sa langue."));
        // No batch reached the translator, so the fallback came from the timeout and not from a
        // failed translation.
        QVERIFY(translator->batchCalls().isEmpty());
    }

    void longTitlesKeepToTwoLines()
    {
        const QFont font;
        const QFontMetrics metrics(font);
        // Twenty copies of 19 characters make 380, far more than two lines of 300 pixels can hold.
        const QString title = QStringLiteral("Un titre très long ").repeated(20);
        const QString cut = DrivingNowPlaying::elidedToLines(title, metrics, 300, 2);
        QVERIFY(cut.endsWith(QChar(0x2026)));
        // The limit is measured as two lines in the same font, so the check holds whatever font
        // the machine provides.
        QVERIFY(metrics.boundingRect(QRect(0, 0, 300, 10000), Qt::TextWordWrap, cut).height()
            <= metrics.boundingRect(QRect(0, 0, 300, 10000), Qt::TextWordWrap, QStringLiteral("X\nX"))
                   .height());
        QCOMPARE(DrivingNowPlaying::elidedToLines("Court", metrics, 300, 2), QStringLiteral("Court"));
    }

    void theFailureNoticeIsShown()
    {
        // The short wait starts in the rig's constructor, before the view is built. The notice may
        // therefore already be set or arrive later, and the view has to show it in both cases.
        TranslatedRigForScreen rig(std::chrono::milliseconds(30));
        DrivingModeView view(rig.mode.get(), nullptr, {});
        QTRY_COMPARE(view.nowPlaying()->noticeText(),
            QStringLiteral("Traduction indisponible\u00a0: le livre est lu dans sa langue."));
        // The badge names a single language again once the book is read as written, and the
        // spinner must not outlive the wait.
        QCOMPARE(view.nowPlaying()->badgeText(), QStringLiteral("EN"));
        QVERIFY(!view.nowPlaying()->isSpinning());
    }

    // Accepting needs at least one item; choosing the car and closing stay possible with none.
    void bannerButtons_data()
    {
        QTest::addColumn<int>("items");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("nothing") << 0 << false;
        QTest::newRow("one item") << 1 << true;
        QTest::newRow("three items") << 3 << true;
    }
    void bannerButtons()
    {
        QFETCH(int, items);
        QFETCH(bool, enabled);
        QStringList calls;
        DrivingOfferBanner banner(
            "Clio", DrivingReadiness { items, 0, items > 0, 0 }, [&] { calls << "accept"; },
            [&] { calls << "designate"; }, [&] { calls << "dismiss"; });
        QCOMPARE(banner.acceptButton()->isEnabled(), enabled);
        QVERIFY(banner.designateButton()->isEnabled());
        QVERIFY(banner.closeButton()->isEnabled());
        QCOMPARE(banner.closeButton()->accessibleName(), QStringLiteral("Fermer"));
        // A click on a disabled button does nothing in Qt, so with no items "accept" is missing
        // from the log while the other two calls still arrive in order.
        banner.acceptButton()->click();
        banner.designateButton()->click();
        banner.closeButton()->click();
        const QStringList expected = enabled ? QStringList { "accept", "designate", "dismiss" }
                                             : QStringList { "designate", "dismiss" };
        QCOMPARE(calls, expected);
    }

private:
    // An English book playing in French, its first request published (no driver).
    struct TranslatedRigForScreen : DrivingRig {
        // The language and the timeout are set before start, since a request takes the timeout in
        // force when it is made. The default of one hour keeps a request pending for the whole
        // test; tests of the fallback pass a few milliseconds.
        explicit TranslatedRigForScreen(std::chrono::milliseconds timeout = std::chrono::hours(1))
        {
            settings->setDrivingLanguage(QStringLiteral("fr"));
            mode->setTranslationTimeout(timeout);
            mode->prepare(book(), ready(bookSegments(3, "Sentence")), QStringLiteral("en-GB"), false);
            mode->start();
        }
    };
};

LIRABEL_TEST(DrivingScreenTests);
#include "tst_DrivingScreens.moc"
