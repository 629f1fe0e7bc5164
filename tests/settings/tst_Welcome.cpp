/*
 * Runs the welcome window through its pages and checks how it ends, what it stores and how it
 * tests a calibre connection. Each test builds a fixture with its own settings, connection and
 * library, and a counter that the view's end callback raises. Tests that touch secrets replace the
 * keychain's backend first, so passwords stay in a fake store. Connection tests start an attempt
 * from the calibre page and wait for connectFinished before they read any result.
 */
#include "LirabelLocalization/L10n.h"
#include "LirabelPlatform/keychain/FakeSecretStore.h"
#include "LirabelPlatform/keychain/Keychain.h"
#include "LirabelUI/library/DownloadedBookStore.h"
#include "LirabelUI/library/LocalLibraryStore.h"
#include "LirabelUI/library/UnifiedLibrary.h"
#include "LirabelUI/settings/widgets/WelcomeCalibrePage.h"
#include "LirabelUI/settings/widgets/WelcomeLibraryPage.h"
#include "LirabelUI/settings/widgets/WelcomeReadyPage.h"
#include "LirabelUI/settings/widgets/WelcomeView.h"
#include "tests/settings/ScreenFixtures.h"
#include "tests/support/TestRegistry.h"
#include "tests/support/UnansweredKeyring.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using Step = WelcomeSteps::Step;
// Lets QFETCH and addColumn carry a Step in a data table. It has to stand outside any namespace
// and before the first use of the type.
Q_DECLARE_METATYPE(WelcomeSteps::Step)

namespace {

// The members are built from top to bottom and destroyed in reverse. The library points to the two
// stores, and the view points to the library and raises finished, so the view has to stay last.
struct WelcomeFixture : ScreenFixture {
    LocalLibraryStore local { env.path("local") };
    DownloadedBookStore downloads { BookFileStore(env.path("books")), env.path("downloads") };
    UnifiedLibrary library { &local, &downloads };
    int finished = 0;
    WelcomeView view { settings.get(), &connection, &library, [this] { ++finished; } };
};

} // namespace

// The welcome's steps, how it ends, and its connection test against the
// real calibre-server fixture.
class WelcomeTests : public QObject
{
    Q_OBJECT

private slots:
    void navigationRunsOverTheVisibleSteps()
    {
        WelcomeFixture f;
        QCOMPARE(f.view.counter()->text(), QStringLiteral("1 / 5"));
        QVERIFY(f.view.backButton()->isHidden());
        f.view.goForward();
        // The card is a toggle: the first click adds the calibre step and the total becomes 6, the
        // second takes it away again. The position stays 2 throughout.
        f.view.libraryPage()->calibreCard()->click();
        QCOMPARE(f.view.counter()->text(), QStringLiteral("2 / 6"));
        f.view.libraryPage()->calibreCard()->click();
        QCOMPARE(f.view.counter()->text(), QStringLiteral("2 / 5"));
        f.view.goForward();
        QCOMPARE(f.view.steps().step(), Step::model);
        f.view.goBack();
        // Back on the library step, the choice is made directly this time, and the next step
        // becomes calibre instead of model.
        f.view.setWantsCalibre(true);
        f.view.goForward();
        QCOMPARE(f.view.steps().step(), Step::calibre);
        QCOMPARE(f.view.counter()->text(), QStringLiteral("3 / 6"));
        // From 3 of 6, three moves reach the sixth and last step.
        f.view.goForward();
        f.view.goForward();
        f.view.goForward();
        QCOMPARE(f.view.steps().step(), Step::ready);
        QVERIFY(f.view.skipButton()->isHidden());
        QCOMPARE(f.view.forwardButton()->text(), QStringLiteral("Commencer"));
        // Arriving at the last step does not end the welcome; only the click below does, and it
        // also marks the welcome as completed.
        QCOMPARE(f.finished, 0);
        f.view.forwardButton()->click();
        QCOMPARE(f.finished, 1);
        QVERIFY(f.settings->hasCompletedWelcome());
    }

    // Escape is "Passer" on every step that shows it, and nothing on the
    // last one; the window's close button never ends the welcome.
    void escapeSkipsWhereTheSkipButtonShows_data()
    {
        QTest::addColumn<Step>("step");
        QTest::addColumn<bool>("ends");
        QTest::newRow("welcome") << Step::welcome << true;
        QTest::newRow("calibre") << Step::calibre << true;
        QTest::newRow("model") << Step::model << true;
        QTest::newRow("ready") << Step::ready << false;
    }
    void escapeSkipsWhereTheSkipButtonShows()
    {
        QFETCH(Step, step);
        QFETCH(bool, ends);
        WelcomeFixture f;
        // Makes the calibre step visible. Without it the loop below would never arrive at that
        // row's step.
        f.view.setWantsCalibre(true);
        f.view.show();
        while (f.view.steps().step() != step)
            f.view.goForward();
        // A close event starts out accepted, so the check below shows that the view itself refused
        // it. The event is sent directly, since the window offers no close button.
        QCloseEvent close;
        QApplication::sendEvent(&f.view, &close);
        QVERIFY(!close.isAccepted());
        QVERIFY(!f.view.windowFlags().testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(!f.settings->hasCompletedWelcome());

        QTest::keyClick(&f.view, Qt::Key_Escape);
        QCOMPARE(f.view.isVisible(), !ends);
        QCOMPARE(f.finished, ends ? 1 : 0);
        QCOMPARE(f.settings->hasCompletedWelcome(), ends);
        // Once more does not finish it twice.
        QTest::keyClick(&f.view, Qt::Key_Escape);
        QCOMPARE(f.finished, ends ? 1 : 0);
    }

    // The last step says whether spoken digests have a model; the key is
    // read without holding the window while the keyring asks for its password.
    void theLastStepWaitsNotForTheKeyring()
    {
        const auto keyring = std::make_shared<UnansweredKeyring>(std::make_shared<FakeSecretStore>());
        // Installed before the fixture, so the screen finds this backend from the start, and
        // removed only after the fixture is gone.
        Keychain::ScopedBackend backend(keyring);
        WelcomeFixture f;
        // Provider, address and model name are all filled in, so the settings describe a complete
        // model. No test of that model has been made.
        f.settings->setLlmProvider(AppSettings::LLMProvider::openAICompatible);
        f.settings->setLlmBaseURLText(QStringLiteral("http://127.0.0.1:9/v1"));
        f.settings->setLlmModel(QStringLiteral("modele-local"));
        f.view.show();
        while (f.view.steps().step() != Step::ready)
            f.view.goForward();
        // Runs the event loop until a read has reached the keyring, which holds it unanswered.
        // Only then does the check of the thread mean something, and only after that is the answer
        // given.
        QTRY_VERIFY(keyring->reads() > 0);
        QVERIFY2(!keyring->readOnGuiThread(), "the welcome waited for the keyring");
        keyring->answer();
        // Searches the whole view on each call and skips hidden rows, so it also finds a row that
        // appears after the keyring has answered. It returns null until then, which the QTRY below
        // relies on.
        auto digestsRow = [&f]() -> QWidget * {
            for (QWidget *row : f.view.findChildren<QWidget *>()) {
                if (row->accessibleName() == QStringLiteral("Résumés parlés") && row->isVisibleTo(&f.view))
                    return row;
            }
            return nullptr;
        };
        QTRY_VERIFY(digestsRow());
        // A model found in the settings, never reached yet.
        QCOMPARE(
            digestsRow()->accessibleDescription(), L10n::string(QStringLiteral("Configuré — non vérifié")));
    }

    void skippingLeavesTheKeychainAlone()
    {
        auto store = std::make_shared<FakeSecretStore>();
        Keychain::ScopedBackend backend(store);
        WelcomeFixture f;
        f.settings->setServerURLText(QStringLiteral("bibliotheque.local:8080"));
        f.settings->setUsername(QStringLiteral("alice"));
        f.view.calibrePage()->passwordField()->setText(QStringLiteral("typed"));
        f.view.finish();
        // finish() keeps the address and the name already in the settings but does not store the
        // password typed in the field.
        QCOMPARE(store->itemCount(), 0);
        QCOMPARE(f.settings->serverURLText(), QStringLiteral("bibliotheque.local:8080"));
        QCOMPARE(f.settings->username(), QStringLiteral("alice"));
    }

    void anEmptyPasswordFieldKeepsTheStoredPassword()
    {
        auto store = std::make_shared<FakeSecretStore>();
        Keychain::ScopedBackend backend(store);
        WelcomeFixture f;
        f.settings->setServerURLText(QStringLiteral("http://127.0.0.1:9"));
        f.settings->setUsername(QStringLiteral("alice"));
        f.settings->setPassword(QStringLiteral("stored"));
        QSignalSpy attempt(&f.connection, &ConnectionStore::connectFinished);
        // The password field is empty here. The attempt must use or leave the stored password and
        // never overwrite it with the empty text.
        f.view.calibrePage()->testConnection();
        QVERIFY(f.waitForAttempt(attempt));
        QCOMPARE(f.settings->password(), QStringLiteral("stored"));
        // A password typed for one account is dropped when the account changes.
        f.view.calibrePage()->passwordField()->setText(QStringLiteral("for-alice"));
        // Changing the user name clears the field, so a password typed for alice cannot be sent or
        // stored for bob.
        f.settings->setUsername(QStringLiteral("bob"));
        QCOMPARE(f.view.calibrePage()->passwordField()->text(), QString());
    }

    void testConnectionAgainstTheRealServer()
    {
        // The servers are started outside this test, so their absence is reported in words instead
        // of as a failed connection.
        const auto servers = ScreenFixture::servers();
        QVERIFY2(servers, "the CalibreServers fixture is not running (run through ctest)");
        // The fixture's account is shared by suites running at the same time:
        // the wrong password typed below must not reach the session's keyring.
        Keychain::ScopedBackend backend(std::make_shared<FakeSecretStore>());
        WelcomeFixture f;
        WelcomeCalibrePage *page = f.view.calibrePage();
        // With no server address the button is off. It comes on once the account is filled in and
        // goes off again while an attempt runs.
        QVERIFY(!page->testButton()->isEnabled());
        f.settings->setServerURLText(ScreenFixture::serverURL(*servers, "digest"));
        f.settings->setUsername(servers->value("user").toString());
        page->passwordField()->setText(servers->value("password").toString());
        QVERIFY(page->testButton()->isEnabled());
        QSignalSpy attempt(&f.connection, &ConnectionStore::connectFinished);
        page->testButton()->click();
        QVERIFY(!page->testButton()->isEnabled());
        QVERIFY(f.waitForAttempt(attempt));
        QCOMPARE(f.connection.status().kind, ConnectionStore::Status::Kind::connected);
        // The password typed in the field is in the keychain, under the account's own key, once
        // the attempt has succeeded.
        QCOMPARE(Keychain::read(f.settings->keychainAccount()), servers->value("password").toString());
        QCOMPARE(page->capabilityText()->text(),
            QStringLiteral("Catalogue, conversion, recherche et positions disponibles"));

        // A wrong password: the orange message, as the connection store words it.
        page->passwordField()->setText(QStringLiteral("wrong"));
        // Empties the spy, or the signal of the first attempt would still be counted when waiting
        // for the second.
        attempt.clear();
        page->testButton()->click();
        QVERIFY(f.waitForAttempt(attempt));
        QCOMPARE(f.connection.status().kind, ConnectionStore::Status::Kind::failed);
        QCOMPARE(page->statusText()->text(), f.connection.status().message);
        // The message can carry text from outside the program, and plain text keeps the label from
        // reading it as markup.
        QCOMPARE(page->statusText()->textFormat(), Qt::PlainText);
        Keychain::remove(f.settings->keychainAccount());
    }
};

LIRABEL_TEST(WelcomeTests);
#include "tst_Welcome.moc"
