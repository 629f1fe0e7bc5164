/*
 * Takes one two-line conversation digest through DigestPlaybackView, from first display to close,
 * and checks what each step leaves behind. The view starts with the text and no player; "Écouter"
 * makes the player, speech runs to its end and the position is saved. The bar is then closed, and
 * a second playback is cut short by closing the view. Each step starts from the state the one
 * before it left, so their order matters.
 */
#include "LirabelUI/core/AppSettings.h"
#include "LirabelUI/core/ReadingLocationStore.h"
#include "LirabelUI/digests/widgets/DigestPlaybackView.h"
#include "LirabelUI/narration/NarrationBar.h"
#include "LirabelUI/narration/NarrationPlayer.h"
#include "tests/digests/DigestTestSupport.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestRegistry.h"

#include <QPlainTextEdit>
#include <QPushButton>

// The playback view over the real speech narrator (espeak-ng, silent output).
class DigestPlaybackViewTests : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // This holds for an unset variable as well as an empty one; an output chosen by the caller
        // stays in force.
        if (qEnvironmentVariableIsEmpty("LIRABEL_AUDIO_OUTPUT"))
            qputenv("LIRABEL_AUDIO_OUTPUT", "null");
    }

    void digestIsSpokenAndItsPositionKept()
    {
        TestEnvironment env;
        AppSettings settings(
            std::make_unique<QSettings>(env.path(QStringLiteral("s.ini")), QSettings::IniFormat));
        ReadingLocationStore locations(
            ServerCapabilities {}, std::nullopt, env.path(QStringLiteral("Positions")));
        // Each line becomes one segment, numbered from zero: two lines give a segmentCount() of 2
        // and, once both are heard, the locator "digest-1".
        const DigestScript script
            = makeScript(3, plan(DigestFormat::conversation), QStringLiteral("A: Bonjour.\nB: Salut."));
        DigestPlaybackView view(script, QStringLiteral("Walden"), &locations, &settings);
        view.show();
        QCOMPARE(view.findChild<QPlainTextEdit *>()->toPlainText(), script.text);
        QPushButton *listen = nullptr;
        for (QPushButton *button : view.findChildren<QPushButton *>())
            if (button->text() == QStringLiteral("Écouter"))
                listen = button;
        QVERIFY(listen && listen->isVisible());
        QVERIFY(!view.player());

        listen->click();
        NarrationPlayer *player = view.player();
        QVERIFY(player);
        QCOMPARE(player->segmentCount(), 2);
        QCOMPARE(player->book()->format,
            QStringLiteral(
                "DIGEST-WHOLEBOOK-CONVERSATION-FAITHFUL")); // the position store upper-cases formats
        QCOMPARE(player->language(), QStringLiteral("fr-FR"));
        QVERIFY(!listen->isVisible());
        QVERIFY(view.findChild<NarrationBar *>()->isVisible());
        player->setRate(3.0);
        QSignalSpy finished(player, &NarrationPlayer::finished);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 30000);
        // The lookup gives the format in mixed case while the book carries it in capitals; both
        // must lead to the same entry.
        const auto saved = locations.location(3, QStringLiteral("digest-wholeBook-conversation-faithful"));
        QVERIFY(saved);
        QCOMPARE(saved->locator, QStringLiteral("digest-1"));

        // The bar's close brings "Écouter" back and keeps the view open.
        view.findChild<NarrationBar *>()->closeNarration();
        QTRY_VERIFY(!view.player());
        QVERIFY(listen->isVisible());
        QVERIFY(view.isVisible());

        // "Fermer" while playing stops the player before the view goes.
        listen->click();
        QPointer<NarrationPlayer> again = view.player();
        // Speech must have begun by now, or the idle state checked after closeView() would prove
        // nothing.
        QTRY_VERIFY_WITH_TIMEOUT(again->state().kind() != NarrationState::Kind::idle, 10000);
        view.closeView();
        QCOMPARE(again->state().kind(), NarrationState::Kind::idle);
        QVERIFY(!view.isVisible());
    }
};

LIRABEL_TEST(DigestPlaybackViewTests);
#include "tst_DigestPlaybackView.moc"
