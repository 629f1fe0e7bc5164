/*
 * Drives the whole application window with simulated keys and clicks, then checks what the
 * settings sheet kept. Each test first writes a defaults.ini in its own temporary home, starts the
 * application over that file and opens the sheet through the window's action. The main test runs
 * once per field and way of leaving, comparing the reopened field and, for secrets, the keychain
 * entry. A second test covers the language-model rows when no server address is set.
 */
#include "Lirabel/LirabelApplication.h"
#include "Lirabel/MainWindow.h"
#include "LirabelPlatform/keychain/Keychain.h"
#include "LirabelUI/core/AppSettings.h"
#include "LirabelUI/settings/widgets/SettingsSheet.h"

#include "tests/app/AppTestSupport.h"
#include "tests/support/TestRegistry.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QtTest>

#include <memory>

namespace {

// The ways a user leaves the settings sheet.
enum class Leaving { done, escape, closeButton, quit };

// These labels serve both to find the controls and to tell the fields apart, so they must match
// the sheet's visible text exactly.
const QString serverAddress = QStringLiteral("Adresse du serveur");
const QString user = QStringLiteral("Utilisateur");
const QString password = QStringLiteral("Mot de passe");
const QString modelAddress = QStringLiteral("Adresse du modèle");
const QString model = QStringLiteral("Modèle");
const QString apiKey = QStringLiteral("Clé d'API (inutile pour LM Studio)");

QString unique(const char *base)
{
    return QString::fromLatin1(base) + QString::number(QRandomGenerator::global()->generate());
}

// Looks one level deep, at the entries of the top-level menus, and returns null when none reads
// "Quitter".
QAction *quitAction(QMainWindow *window)
{
    for (QAction *top : window->menuBar()->actions()) {
        if (!top->menu())
            continue;
        for (QAction *action : top->menu()->actions()) {
            if (action->text() == QStringLiteral("Quitter"))
                return action;
        }
    }
    return nullptr;
}

} // namespace

// What the user types in the settings is still there when they come back,
// whichever way they left: text fields in the user defaults, secrets in the
// test keyring, typed without Return or "Se connecter".
class JourneySettingsKeptTests : public QObject, public AppTestSupport::AppFixture
{
    Q_OBJECT

    // The application over the same user defaults each time, shown and past
    // its start-up connection.
    void start()
    {
        // Both tests store the completed-welcome flag in defaults.ini themselves before calling
        // this.
        AppTestSupport::StartOptions options;
        options.welcomeDone = false;
        QVERIFY(startApp(std::move(options)));
    }
    SettingsSheet *openSettings()
    {
        window->settingsAction()->trigger();
        // The sheet pointer is read again on every poll, since it can be null until the sheet
        // exists. A timeout gives null, which callers must check.
        if (!QTest::qWaitFor(
                [this] { return window->settingsSheet() && window->settingsSheet()->isVisible(); }))
            return nullptr;
        return window->settingsSheet();
    }
    // The secret behind a field, as the keychain holds it now.
    std::optional<QString> storedSecret(const QString &field) const
    {
        // Account names come from the running application's current settings, so call this only
        // while the app is up. With no model key account the result is empty, which never equals
        // typed text.
        if (field == password)
            return Keychain::read(app->settings()->keychainAccount());
        const auto account = app->settings()->llmKeyAccount();
        return account ? Keychain::read(*account) : std::nullopt;
    }

private slots:
    // Qt Test runs this pair around every data row, so no row sees another's defaults.
    void init() { enterHome(); }
    void cleanup() { QVERIFY(leaveHome()); }

    void typedTextOutlivesTheSheet_data()
    {
        // Column names and types must match the QFETCH lines of the test.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("secret");
        QTest::addColumn<Leaving>("leaving");
        const struct {
            const char *name;
            QString field;
            QString typed;
            bool secret;
        } fields[] = {
            { "server address", serverAddress, QStringLiteral("http://127.0.0.1:9"), false },
            { "user", user, unique("lecteur"), false },
            { "password", password, QStringLiteral("mot-de-passe-tape"), true },
            { "model address", modelAddress, QStringLiteral("http://127.0.0.1:4321/v1"), false },
            { "model", model, QStringLiteral("modele-tape"), false },
            { "API key", apiKey, QStringLiteral("sk-tapee-sans-entree"), true },
        };
        const struct {
            const char *name;
            Leaving leaving;
        } ways[] = { { "Terminé", Leaving::done }, { "Escape", Leaving::escape },
            { "window closed", Leaving::closeButton }, { "quit", Leaving::quit } };
        // Six fields times four ways gives 24 rows, tagged like "password, Escape".
        for (const auto &field : fields) {
            for (const auto &way : ways) {
                QTest::addRow("%s, %s", field.name, way.name)
                    << field.field << field.typed << field.secret << way.leaving;
            }
        }
    }

    void typedTextOutlivesTheSheet()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(bool, secret);
        QFETCH(Leaving, leaving);
        const auto fixture = AppTestSupport::fixtureServers();
        QVERIFY2(fixture, "the calibre-server fixture writes servers.json (run through ctest)");
        const QString server
            = fixture->value("servers").toObject().value("none").toObject().value("url").toString();
        {
            // Connected to the anonymous server, so the language-model rows show;
            // a model address of its own keeps this test's key apart.
            AppSettings settings(
                std::make_unique<QSettings>(env->path("defaults.ini"), QSettings::IniFormat));
            // The enclosing block ends before start(), destroying the QSettings and so flushing it
            // to defaults.ini before the application reads the file.
            settings.setHasCompletedWelcome(true);
            settings.setServerURLText(server);
            // bounded(40000) yields 0 to 39999, so ports run from 20000 to 59999; a draw of 1234
            // gives 21234.
            settings.setLlmBaseURLText(QStringLiteral("http://127.0.0.1:%1/v1")
                                           .arg(20000 + QRandomGenerator::global()->bounded(40000)));
            // A password needs an account to belong to.
            if (field == password)
                settings.setUsername(unique("lecteur"));
        }
        start();
        SettingsSheet *sheet = openSettings();
        QVERIFY(sheet);
        QLineEdit *edit = nullptr;
        QTRY_VERIFY((edit = AppTestSupport::control<QLineEdit>(sheet, field)));
        edit->setFocus();
        // Typing then replaces what the field already holds, such as the fixture's address in the
        // server row.
        edit->selectAll();
        QTest::keyClicks(edit, typed);
        // Leaving the field makes QLineEdit emit editingFinished without Return being pressed.
        QTest::keyClick(edit, Qt::Key_Tab);

        switch (leaving) {
        case Leaving::done:
            QTest::mouseClick(
                AppTestSupport::control<QPushButton>(sheet, QStringLiteral("Terminé")), Qt::LeftButton);
            break;
        case Leaving::escape:
            QTest::keyClick(sheet, Qt::Key_Escape);
            break;
        case Leaving::closeButton:
            sheet->close();
            break;
        case Leaving::quit:
            // This case has to stay last: a label after this initialised variable would jump over
            // it and not compile.
            QAction *quit = quitAction(window.get());
            QVERIFY(quit);
            quit->trigger();
            QTRY_VERIFY(!window->isVisible());
            quitApp();
            break;
        }
        // Quitting needs a new application over the same defaults.ini; the other ways reopen the
        // sheet in the same process. From here the old sheet and edit pointers are stale until
        // reassigned below.
        if (leaving == Leaving::quit) {
            start();
        } else {
            // Closed for good: the sheet goes away with its window.
            QTRY_VERIFY(!window->settingsSheet());
        }
        // Read before the sheet reopens, so the entry can only come from the first visit.
        if (secret)
            QCOMPARE(storedSecret(field), typed);

        sheet = openSettings();
        QVERIFY2(sheet, "the settings open again");
        QTRY_VERIFY((edit = AppTestSupport::control<QLineEdit>(sheet, field)));
        // Retried because the text may arrive after the field itself appears.
        QTRY_COMPARE(edit->text(), typed);
        if (secret) {
            if (field == password)
                Keychain::remove(app->settings()->keychainAccount());
            else if (const auto account = app->settings()->llmKeyAccount())
                Keychain::remove(*account);
        }
    }

    // A reader of device books alone sets the model the welcome promised
    // for later; Anthropic's rows say nothing of servers on the network.
    void modelSettingsWithoutAServer()
    {
        {
            AppSettings settings(
                std::make_unique<QSettings>(env->path("defaults.ini"), QSettings::IniFormat));
            // No server address is stored, which is the condition under test.
            settings.setHasCompletedWelcome(true);
        }
        start();
        SettingsSheet *sheet = openSettings();
        QVERIFY(sheet);
        QComboBox *provider = nullptr;
        // Shown with no server connected.
        QTRY_VERIFY((provider = AppTestSupport::control<QComboBox>(sheet, QStringLiteral("Fournisseur"))));
        QLineEdit *modelField = AppTestSupport::control<QLineEdit>(sheet, model);
        QVERIFY(modelField);
        QCOMPARE(modelField->text(), AppSettings::defaultLLMModel);
        QLabel *hint = sheet->findChild<QLabel *>(QStringLiteral("localServerHint"));
        QVERIFY(hint && hint->isVisible());

        // Chosen with the keyboard, as a screen-reader user would.
        provider->setFocus();
        const int anthropic = provider->findData(QVariant::fromValue(AppSettings::LLMProvider::anthropic));
        // findData gives -1 when the entry is missing, and the loop below would then never end.
        QVERIFY(anthropic >= 0);
        // One key press per step: from index 0 to an entry at 2 takes two Downs.
        while (provider->currentIndex() != anthropic)
            QTest::keyClick(provider, provider->currentIndex() < anthropic ? Qt::Key_Down : Qt::Key_Up);
        QTRY_COMPARE(app->settings()->llmProvider(), AppSettings::LLMProvider::anthropic);
        QVERIFY(!hint->isVisible());
        QVERIFY(!AppTestSupport::control<QLineEdit>(sheet, modelAddress));
        // Same widget as before the switch, so the default model name must have been cleared from
        // it, leaving only a placeholder.
        QCOMPARE(modelField->text(), QString());
        QVERIFY(!modelField->placeholderText().isEmpty());
    }
};

// A Q_OBJECT class defined in a .cpp file needs its moc output included after the class, as done
// below.
LIRABEL_TEST(JourneySettingsKeptTests);
#include "tst_JourneySettingsKept.moc"
