/*
 * Drives the whole settings form the way a user would, through its fields, buttons and Return key,
 * and checks both the widgets and what reaches the settings, the keychain and the usage meter.
 * Most tests build a fixture and a form on its settings and connection, then change the settings
 * directly to see the form follow. Tests that store secrets install a fake store first, before the
 * form can read from the keychain. Secret fields fill in asynchronously, hence the QTRY checks on
 * their text, whereas saving is checked straight after the action.
 */
#include "LanguageModel/UsageMeter.h"
#include "LirabelPlatform/desktop/UrlOpener.h"
#include "LirabelPlatform/keychain/FakeSecretStore.h"
#include "LirabelPlatform/keychain/Keychain.h"
#include "LirabelUI/settings/widgets/CapabilityRow.h"
#include "LirabelUI/settings/widgets/ConnectionView.h"
#include "LirabelUI/settings/widgets/LLMSection.h"
#include "LirabelUI/settings/widgets/NarrationVoiceSettingsView.h"
#include "LirabelUI/settings/widgets/ServerSection.h"
#include "LirabelUI/settings/widgets/SettingsSheet.h"
#include "tests/settings/ScreenFixtures.h"
#include "tests/support/TestRegistry.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

namespace {

// Hidden rows are left out, and a row counts as visible only when its parents are shown too, so
// the form has to be shown before this is called. The rows keep the order of the widget tree, on
// which callers rely when they index them.
QList<CapabilityRow *> capabilityRows(const QWidget *form)
{
    QList<CapabilityRow *> rows;
    for (CapabilityRow *row : form->findChildren<CapabilityRow *>()) {
        if (row->isVisible())
            rows << row;
    }
    return rows;
}

// Finds a widget by the name a screen reader announces, so the tests also pin those names. Returns
// the first match of type T, or null; asking for a precise type avoids picking up another kind of
// widget with the same name.
template <typename T = QWidget> T *named(const QWidget *root, const QString &accessibleName)
{
    for (T *widget : root->findChildren<T *>()) {
        if (widget->accessibleName() == accessibleName)
            return widget;
    }
    return nullptr;
}

// Reports failure for every address and opens nothing, so a click in a test never starts a
// browser.
std::shared_ptr<UrlOpener> refusingOpener()
{
    return std::make_shared<FunctionUrlOpener>([](const QUrl &) { return false; });
}

} // namespace

// The settings form against the real calibre-server fixture and the test
// keyring: what it shows for each connection state, and where secrets go.
class SettingsFormTests : public QObject
{
    Q_OBJECT

private slots:
    void connectButtonFollowsTheAddress_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("empty") << QString() << false;
        // Spaces alone count as no address.
        QTest::newRow("blank") << QStringLiteral("   ") << false;
        QTest::newRow("usable") << QStringLiteral("bibliotheque.local:8080") << true;
    }

    void connectButtonFollowsTheAddress()
    {
        QFETCH(QString, address);
        QFETCH(bool, enabled);
        ScreenFixture f;
        ConnectionView form(f.settings.get(), &f.connection, nullptr, refusingOpener());
        // Set after the form is built, so the button has to react to the change and not just start
        // in the right state.
        f.settings->setServerURLText(address);
        QCOMPARE(form.serverSection()->connectButton()->isEnabled(), enabled);
    }

    void connectedServerShowsItsCapabilitiesModelAndFormats()
    {
        const auto servers = ScreenFixture::servers();
        QVERIFY2(servers, "the CalibreServers fixture is not running (run through ctest)");
        ScreenFixture f;
        ConnectionView form(f.settings.get(), &f.connection, nullptr, refusingOpener());
        form.resize(800, 700);
        form.show();
        // The form is already shown, so an empty list means that no capability is displayed before
        // a connection, not that the parent is hidden.
        QVERIFY(capabilityRows(&form).isEmpty());
        QVERIFY(form.llmSection()->isVisible());
        f.settings->setServerURLText(ScreenFixture::serverURL(*servers, "none"));
        QSignalSpy finished(&f.connection, &ConnectionStore::connectFinished);
        auto *spinner = form.serverSection()->connectButton()->findChild<QProgressBar *>();
        QVERIFY(!spinner->isVisible());
        form.serverSection()->connectButton()->click();
        // Checked right after the click, before any event is processed: the button is disabled and
        // the spinner shown within the click itself, which prevents a second attempt from being
        // started with it.
        QVERIFY(!form.serverSection()->connectButton()->isEnabled());
        QVERIFY(spinner->isVisible());
        QVERIFY(f.waitForAttempt(finished));
        QVERIFY(!spinner->isVisible());
        QCOMPARE(f.connection.status().kind, ConnectionStore::Status::Kind::connected);
        const auto rows = capabilityRows(&form);
        QCOMPARE(rows.size(), 6); // four capabilities, then EPUB and PDF
        // The checks go by position: rows 0 to 2 are available and row 3 is not, then row 4 (EPUB)
        // is missing and row 5 (PDF) is present.
        for (int i = 0; i < 3; ++i)
            QVERIFY(rows.at(i)->isAvailable());
        QVERIFY(!rows.at(3)->isAvailable()); // an anonymous server never gives pushed positions back
        QVERIFY(!rows.at(4)->isAvailable());
        QVERIFY(rows.at(5)->isAvailable());
        QVERIFY(form.llmSection()->isVisible());
        QVERIFY(form.serverSection()->connectButton()->isEnabled()); // connect again at any time
        auto *library = named<QComboBox>(&form, QStringLiteral("Bibliothèque"));
        QVERIFY(library && library->isVisible());
        QVERIFY(library->count() >= 1);
    }

    void digestServerTakesThePasswordFromTheForm()
    {
        const auto servers = ScreenFixture::servers();
        QVERIFY2(servers, "the CalibreServers fixture is not running (run through ctest)");
        // The fixture's account is shared by suites running at the same time:
        // deleting its password below must not reach the session's keyring.
        Keychain::ScopedBackend backend(std::make_shared<FakeSecretStore>());
        ScreenFixture f;
        ConnectionView form(f.settings.get(), &f.connection, nullptr, refusingOpener());
        f.settings->setServerURLText(ScreenFixture::serverURL(*servers, "digest"));
        f.settings->setUsername(servers->value("user").toString());
        // The password is put only in the field, neither in the settings nor in the keychain, so a
        // successful connection proves that the click picked it up from there.
        form.serverSection()->passwordField()->setText(servers->value("password").toString());
        QSignalSpy finished(&f.connection, &ConnectionStore::connectFinished);
        form.serverSection()->connectButton()->click();
        QVERIFY(f.waitForAttempt(finished));
        QCOMPARE(f.connection.status().kind, ConnectionStore::Status::Kind::connected);
        QCOMPARE(Keychain::read(f.settings->keychainAccount()), servers->value("password").toString());
        // An empty field deletes the stored password before the next attempt.
        form.serverSection()->passwordField()->clear();
        // The spy still holds the first attempt's signal; it is emptied so that the wait below
        // concerns the second attempt.
        finished.clear();
        form.serverSection()->connectButton()->click();
        // Read before waiting for the attempt: the deletion has already happened when the click
        // returns.
        QVERIFY(!Keychain::read(f.settings->keychainAccount()));
        QVERIFY(f.waitForAttempt(finished));
        // The same server and user that worked above now fail, so the earlier password is not kept
        // in use from memory.
        QCOMPARE(f.connection.status().kind, ConnectionStore::Status::Kind::failed);
    }

    void failedAttemptShowsOnlyItsMessage()
    {
        ScreenFixture f;
        ConnectionView form(f.settings.get(), &f.connection, nullptr, refusingOpener());
        form.show();
        // A loopback port where no server is expected, so the attempt fails without leaving the
        // machine.
        f.settings->setServerURLText(QStringLiteral("http://127.0.0.1:9"));
        QSignalSpy finished(&f.connection, &ConnectionStore::connectFinished);
        form.serverSection()->connectButton()->click();
        QVERIFY(f.waitForAttempt(finished));
        QCOMPARE(f.connection.status().kind, ConnectionStore::Status::Kind::failed);
        auto *failure = form.findChild<QWidget *>(QStringLiteral("connectionFailure"));
        QVERIFY(failure->isVisible());
        auto *text = failure->findChild<QLabel *>(QStringLiteral("text"));
        QCOMPARE(text->text(), f.connection.status().message);
        // Plain text keeps a message that contains markup characters from being rendered as rich
        // text.
        QCOMPARE(text->textFormat(), Qt::PlainText);
        QVERIFY(capabilityRows(&form).isEmpty());
        // The model serves device books too: it stays whatever the server does.
        QVERIFY(form.llmSection()->isVisible());
    }

    void keychainRefusalIsShownUntilASaveSucceeds()
    {
        auto store = std::make_shared<FakeSecretStore>();
        Keychain::ScopedBackend backend(store);
        ScreenFixture f;
        ConnectionView form(f.settings.get(), &f.connection, nullptr, refusingOpener());
        form.show();
        auto *row = form.findChild<QWidget *>(QStringLiteral("keychainFailure"));
        QVERIFY(!row->isVisible());
        f.settings->setServerURLText(QStringLiteral("http://127.0.0.1:9"));
        f.settings->setUsername(QStringLiteral("alice"));
        // From here on the store answers every add with this status, as a locked keyring would.
        store->refuseAdds(KeychainStatus::locked);
        form.serverSection()->passwordField()->setText(QStringLiteral("secret"));
        // Called directly instead of clicking: it saves the field and then starts the attempt. The
        // result of the attempt doesn't matter here, only that of the save.
        form.serverSection()->connectToServer();
        QVERIFY(row->isVisible());
        QVERIFY(row->accessibleName().contains(Keychain::message(KeychainStatus::locked)));
        QCOMPARE(f.settings->password(), QStringLiteral("secret")); // still usable this run
        // Status 0 means success, so adds are accepted again. The second call saves the same
        // password once more, and that success hides the row.
        store->refuseAdds(0);
        form.serverSection()->connectToServer();
        QVERIFY(!row->isVisible());
    }

    void passwordFieldFollowsTheAccount()
    {
        auto store = std::make_shared<FakeSecretStore>();
        Keychain::ScopedBackend backend(store);
        ScreenFixture f;
        f.settings->setServerURLText(QStringLiteral("http://bibliotheque.local:8080"));
        f.settings->setUsername(QStringLiteral("alice"));
        f.settings->setPassword(QStringLiteral("alice-secret"));
        ConnectionView form(f.settings.get(), &f.connection, nullptr, refusingOpener());
        // This form is never shown, so the loading that normally comes with showing it is asked
        // for explicitly.
        form.loadSecrets();
        QLineEdit *password = form.serverSection()->passwordField();
        QTRY_COMPARE(password->text(), QStringLiteral("alice-secret"));
        // Another account: its own (absent) password, never alice's sent to it.
        f.settings->setUsername(QStringLiteral("bob"));
        QTRY_COMPARE(password->text(), QString());
        f.settings->setUsername(QStringLiteral("alice"));
        QTRY_COMPARE(password->text(), QStringLiteral("alice-secret"));
        // The same user on another host is another account, so alice's password must disappear
        // here too.
        f.settings->setServerURLText(QStringLiteral("http://autre.local:8080"));
        QTRY_COMPARE(password->text(), QString());
        // Connecting with the empty field may delete only the current account's password. Nothing
        // must appear under the new host, and alice's entry for the old one must survive.
        form.serverSection()->connectToServer();
        QVERIFY(!Keychain::read(QStringLiteral("alice@autre.local")));
        QCOMPARE(Keychain::read(QStringLiteral("alice@bibliotheque.local")), QStringLiteral("alice-secret"));
    }

    void apiKeyFieldFollowsTheProvider()
    {
        auto store = std::make_shared<FakeSecretStore>();
        Keychain::ScopedBackend backend(store);
        ScreenFixture f;
        ConnectionView form(f.settings.get(), &f.connection, nullptr, refusingOpener());
        QLineEdit *key = form.llmSection()->keyField();
        key->setText(QStringLiteral("sk-openai"));
        // setText alone does not store anything; Return is what commits the key.
        QTest::keyClick(key, Qt::Key_Return);
        const QString openAI = f.settings->llmAPIKey().value_or(QString());
        QCOMPARE(openAI, QStringLiteral("sk-openai"));
        // Finds the title through its buddy link to the field, so the test also checks that the
        // label belongs to the field. It searches again at each call and returns an empty string
        // when no label is linked.
        const auto keyTitle = [&] {
            for (QLabel *label : form.llmSection()->findChildren<QLabel *>()) {
                if (label->buddy() == key)
                    return label->text();
            }
            return QString();
        };
        QCOMPARE(keyTitle(), QStringLiteral("Clé d'API (inutile pour LM Studio)"));
        f.settings->setLlmProvider(AppSettings::LLMProvider::anthropic);
        // Each provider has its own key. Were the OpenAI key still in the field, the next Return
        // would store it as Anthropic's.
        QTRY_COMPARE(key->text(), QString());
        // Anthropic always needs its key: the title no longer says otherwise.
        QCOMPARE(keyTitle(), QStringLiteral("Clé d'API"));
        QCOMPARE(key->accessibleName(), QStringLiteral("Clé d'API"));
        key->setText(QStringLiteral("sk-ant"));
        QTest::keyClick(key, Qt::Key_Return);
        QCOMPARE(f.settings->llmAPIKey(), QStringLiteral("sk-ant"));
        f.settings->setLlmProvider(AppSettings::LLMProvider::openAICompatible);
        // Coming back shows the first key again, so saving the Anthropic key did not overwrite it.
        QTRY_COMPARE(key->text(), QStringLiteral("sk-openai"));
        // An empty field deletes the provider's key.
        key->clear();
        QTest::keyClick(key, Qt::Key_Return);
        QVERIFY(!f.settings->llmAPIKey());
    }

    void apiKeyFieldFollowsTheEndpointAndShowsARefusal()
    {
        auto store = std::make_shared<FakeSecretStore>();
        Keychain::ScopedBackend backend(store);
        ScreenFixture f;
        ConnectionView form(f.settings.get(), &f.connection, nullptr, refusingOpener());
        form.show();
        f.settings->setLlmBaseURLText(QStringLiteral("http://modele.local:1234/v1"));
        QLineEdit *key = form.llmSection()->keyField();
        key->setText(QStringLiteral("sk-first"));
        QTest::keyClick(key, Qt::Key_Return);
        // Another server: the field shows that server's (absent) key, so the
        // first server's key is never saved under, or sent to, the second.
        f.settings->setLlmBaseURLText(QStringLiteral("http://autre.local:1234/v1"));
        QTRY_COMPARE(key->text(), QString());
        QVERIFY(!f.settings->llmAPIKey());
        f.settings->setLlmBaseURLText(QStringLiteral("http://modele.local:1234/v1"));
        QTRY_COMPARE(key->text(), QStringLiteral("sk-first"));

        auto *row = form.findChild<QWidget *>(QStringLiteral("keyKeychainFailure"));
        // isHidden looks at the row's own state, whatever its parents do; it must start hidden, as
        // no save has failed yet.
        QVERIFY(row->isHidden());
        store->refuseAdds(KeychainStatus::refused);
        key->setText(QStringLiteral("sk-second"));
        QTest::keyClick(key, Qt::Key_Return);
        QVERIFY(!row->isHidden());
        QVERIFY(row->accessibleName().contains(Keychain::message(KeychainStatus::refused)));
        store->refuseAdds(0);
        // The text has not changed since the refused save. Return must still try again, or the
        // warning could not be cleared without editing the key.
        QTest::keyClick(key, Qt::Key_Return);
        QVERIFY(row->isHidden());
    }

    void spendingRowsFollowTheMeter()
    {
        ScreenFixture f;
        // Shares the fixture's settings store, which lets the test read the cap back by its key.
        // It is declared before the form that points to it, and so is destroyed after it.
        LanguageModel::UsageMeter usage(f.settings->defaults());
        ConnectionView form(f.settings.get(), &f.connection, &usage, refusingOpener());
        LLMSection *llm = form.llmSection();
        QCOMPARE(llm->spentLabel()->text(), QStringLiteral("0,00 $"));
        // A cap of 0 means no limit and is shown as "aucun", not as "0 $".
        QCOMPARE(llm->capLabel()->text(), QStringLiteral("Plafond mensuel\u00a0: aucun"));
        // One step is 5 dollars: from 0 the cap goes to 5, and the meter, the label and the stored
        // value all follow.
        llm->capStepper()->stepUp();
        QCOMPARE(usage.monthlyCapUSD(), 5.0);
        QCOMPARE(llm->capLabel()->text(), QStringLiteral("Plafond mensuel\u00a0: 5 $"));
        QCOMPARE(f.settings->defaults().value("lirabel.usage.cap").toDouble(), 5.0);
        // 100 is the upper limit: a step up from it stays at 100 instead of reaching 105.
        llm->capStepper()->setValue(100);
        llm->capStepper()->stepUp();
        QCOMPARE(usage.monthlyCapUSD(), 100.0);
        // 0 is the lower limit: a step down from it neither goes negative nor wraps round to 100.
        llm->capStepper()->setValue(0);
        llm->capStepper()->stepDown();
        QCOMPARE(usage.monthlyCapUSD(), 0.0);
        // The change is made on the meter and not through the form, so the label has to be
        // listening to it. 3.5 is shown with a comma and two decimals.
        usage.setSpentThisMonth(3.5);
        QCOMPARE(llm->spentLabel()->text(), QStringLiteral("3,50 $"));
        // Without a meter there are no spending rows.
        ConnectionView bare(f.settings.get(), &f.connection, nullptr, refusingOpener());
        QVERIFY(!bare.llmSection()->capStepper());
    }

    void baseAddressOnlyForTheCompatibleProvider()
    {
        ScreenFixture f;
        ConnectionView form(f.settings.get(), &f.connection, nullptr, refusingOpener());
        auto *base = named<QLineEdit>(form.llmSection(), QStringLiteral("Adresse du modèle"));
        // The form is never shown, so isVisible would be false for every widget; isHidden tells
        // whether the field itself was hidden.
        QVERIFY(base && !base->isHidden());
        f.settings->setLlmProvider(AppSettings::LLMProvider::anthropic);
        QVERIFY(base->isHidden());
        f.settings->setLlmProvider(AppSettings::LLMProvider::openAICompatible);
        QVERIFY(!base->isHidden());
    }

    void formFitsTheScreenAndTabsInItsOrder()
    {
        ScreenFixture f;
        SettingsSheet sheet(f.settings.get(), &f.connection, nullptr, refusingOpener());
        sheet.show();
        // The sheet must fit a 1280 by 800 screen as it opens, with no resizing by the test.
        QVERIFY(sheet.width() <= 1280 && sheet.height() <= 800);
        auto *scroll = sheet.form()->findChild<QScrollArea *>();
        QVERIFY(scroll->verticalScrollBar()->maximum() > 0); // taller than the sheet: it scrolls
        // The order in which Tab must reach these controls. Only names listed here are collected,
        // so another focusable widget between them does not fail the test, but a missing, swapped
        // or repeated one does.
        const QStringList expected { QStringLiteral("Ma langue"), QStringLiteral("Traduire vers"),
            QStringLiteral("Voix de narration"), QStringLiteral("En voiture, écouter en"),
            QStringLiteral("Adresse du serveur"), QStringLiteral("Utilisateur"),
            QStringLiteral("Mot de passe"), QStringLiteral("Signaler un problème"),
            QStringLiteral("Proposer une fonctionnalité") };
        QStringList order;
        QWidget *first = named(sheet.form(), expected.first());
        QWidget *widget = first;
        // The focus chain is a ring, so the walk ends when it is back at its starting point. The
        // test comes after the body because widget equals first at the outset.
        do {
            if (widget->isVisible() && (widget->focusPolicy() & Qt::TabFocus)
                && expected.contains(widget->accessibleName()))
                order << widget->accessibleName();
            widget = widget->nextInFocusChain();
        } while (widget && widget != first);
        QCOMPARE(order, expected);
    }

    void sheetPushesTheVoicesAndOffersTheTutorial()
    {
        ScreenFixture f;
        SettingsSheet sheet(f.settings.get(), &f.connection, nullptr, refusingOpener());
        sheet.show();
        named<QPushButton>(sheet.form(), QStringLiteral("Voix de narration"))->click();
        QVERIFY(sheet.voices()->isVisible());
        // The voices replace the form inside the sheet instead of opening above it, so the form
        // must be hidden meanwhile.
        QVERIFY(!sheet.form()->isVisible());
        named<QPushButton>(&sheet, QStringLiteral("Retour aux réglages"))->click();
        QVERIFY(sheet.form()->isVisible());
        QSignalSpy tutorial(&sheet, &SettingsSheet::tutorialRequested);
        named<QPushButton>(&sheet, QStringLiteral("Revoir le tutoriel"))->click();
        QCOMPARE(tutorial.count(), 1);
        // Asking for the tutorial also closes the sheet, which would otherwise stay in front of
        // it.
        QVERIFY(!sheet.isVisible());
    }

    void feedbackButtonsOpenTheSheetForTheirKind()
    {
        ScreenFixture f;
        ConnectionView form(f.settings.get(), &f.connection, nullptr, refusingOpener());
        form.show();
        named<QPushButton>(&form, QStringLiteral("Signaler un problème"))->click();
        QVERIFY(form.feedbackSheet());
        QCOMPARE(form.feedbackSheet()->kind(), Feedback::Kind::bug);
        form.feedbackSheet()->reject();
        // The form may let go of a rejected sheet only once events have run. Waiting for null
        // ensures that the sheet examined next was opened by the second button and is not the
        // first one still lingering.
        QTRY_VERIFY(!form.feedbackSheet());
        named<QPushButton>(&form, QStringLiteral("Proposer une fonctionnalité"))->click();
        QCOMPARE(form.feedbackSheet()->kind(), Feedback::Kind::suggestion);
        form.feedbackSheet()->reject();
    }
};

LIRABEL_TEST(SettingsFormTests);
#include "tst_SettingsForm.moc"
