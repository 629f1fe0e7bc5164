/*
 * Walks the welcome screens of a fresh application and checks that their wording matches what was
 * really tested. The first test sets up a model history through the settings and, where needed,
 * one real request to a loopback server, then opens the window and reads the spoken digests line
 * on the last page. The second connects to a fixture Calibre server and checks the mark beside
 * "Connecté", then the note about cloud keys on the page that follows.
 */
#include "LanguageModel/LLMClient.h"
#include "LanguageModel/LLMRequest.h"
#include "Lirabel/LirabelApplication.h"
#include "Lirabel/MainWindow.h"
#include "LirabelUI/core/AppSettings.h"
#include "LirabelUI/settings/widgets/WelcomeCalibrePage.h"
#include "LirabelUI/settings/widgets/WelcomeView.h"

#include "tests/app/AppTestSupport.h"
#include "tests/support/LoopbackModelServer.h"
#include "tests/support/TestRegistry.h"

#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtConcurrent>
#include <QtTest>

#include <memory>

namespace {

// What happened to the model before the welcome opens: settings left at their defaults, an address
// with an empty model name, both filled in but no request sent, a request answered with status
// 500, or one answered with a completion.
enum class ModelHistory { untouched, none, neverAsked, refused, answered };

} // namespace

Q_DECLARE_METATYPE(ModelHistory)

// The welcome's last page sums up what is in place: spoken digests are
// "Prêt" only once their model has answered a request, never merely because
// an address and a name were typed.
class WelcomeSummaryJourneyTests : public QObject, public AppTestSupport::AppFixture
{
    Q_OBJECT

    std::unique_ptr<LoopbackModelServer> model;

    // One request through the client the settings make, as a digest sends it.
    static bool ask(const std::shared_ptr<const LanguageModel::LLMClient> &client)
    {
        // complete() holds its thread until it returns or throws, so it runs on a worker while the
        // test thread keeps handling events. The lambda holds its own shared pointer, which keeps
        // the client alive even if the wait below times out.
        QFuture<bool> asked = QtConcurrent::run([client] {
            try {
                client->complete(
                    LanguageModel::LLMRequest { QStringLiteral("Résume."), QStringLiteral("Texte."), 64 });
                return true;
            } catch (...) {
                // Any exception counts as a refusal; caught here, it becomes false instead of
                // being thrown again by result().
                return false;
            }
        });
        (void)QTest::qWaitFor([&] { return asked.isFinished(); }, 30000);
        // result() would block on an unfinished future, so a request that timed out must give
        // false before it is reached.
        return asked.isFinished() && asked.result();
    }

private slots:
    void init() { enterHome(); }
    void cleanup()
    {
        // QVERIFY returns from the function when it fails, so the outcome is kept until the server
        // has been released; the server also outlives the application that may be talking to it.
        const bool left = leaveHome();
        model.reset();
        QVERIFY(left);
    }

    void digestsAreReadyOnlyOnceTheModelAnswered_data()
    {
        QTest::addColumn<ModelHistory>("history");
        QTest::addColumn<QString>("detail");
        QTest::newRow("model step left as it came")
            << ModelHistory::untouched
            << QStringLiteral("Adresse par défaut (LM Studio sur cet ordinateur) — non vérifiée");
        QTest::newRow("no model") << ModelHistory::none
                                  << QStringLiteral("Pas de modèle configuré — facultatif");
        QTest::newRow("typed, never asked")
            << ModelHistory::neverAsked << QStringLiteral("Configuré — non vérifié");
        QTest::newRow("asked, refused") << ModelHistory::refused << QStringLiteral("Configuré — non vérifié");
        QTest::newRow("asked, answered")
            << ModelHistory::answered << QStringLiteral("Prêt — le modèle a répondu");
    }
    void digestsAreReadyOnlyOnceTheModelAnswered()
    {
        QFETCH(ModelHistory, history);
        QFETCH(QString, detail);
        model = std::make_unique<LoopbackModelServer>(); // a port, so a model, of this row's own
        AppTestSupport::StartOptions options;
        options.welcomeDone = false;
        // The application starts without its window, so that the request below is over before the
        // welcome is built.
        startApplication(options);
        AppSettings *settings = app->settings();
        if (history != ModelHistory::untouched) {
            settings->setLlmProvider(AppSettings::LLMProvider::openAICompatible);
            settings->setLlmBaseURLText(model->baseURL().toString());
            // The address is set in both cases; the empty name alone makes the "no model" row.
            settings->setLlmModel(history == ModelHistory::none ? QString() : QStringLiteral("modele-local"));
        }
        if (history == ModelHistory::refused) {
            // Queued before the request is sent, so that the server has its reply ready.
            model->enqueue(LoopbackModelServer::Reply::raw(500, "{}"));
            QVERIFY(!ask(settings->makeDigestClient()));
        } else if (history == ModelHistory::answered) {
            model->enqueue(
                LoopbackModelServer::Reply::json(200, LoopbackModelServer::openAICompletion("Résumé.")));
            QVERIFY(ask(settings->makeDigestClient()));
        }

        QVERIFY(openWindow(options));
        WelcomeView *welcome = nullptr;
        // The assignment sits inside the retried expression, so the sheet is looked up again at
        // each try until it appears.
        QTRY_VERIFY((welcome = window->welcomeSheet()) && welcome->isVisible());
        QAbstractButton *forward = welcome->forwardButton();
        // The button's text marks the last page, so the number of pages is not fixed here; the
        // limit of 8 clicks keeps a welcome that never gets there from looping forever.
        for (int step = 0; step < 8 && forward->text() != QLatin1String("Commencer"); ++step)
            forward->click();
        QCOMPARE(forward->text(), QStringLiteral("Commencer"));

        QWidget *row = nullptr;
        QTRY_VERIFY((row = AppTestSupport::control<QWidget>(welcome, QStringLiteral("Résumés parlés"))));
        // The same wording must reach a screen reader, through the description, and the eye,
        // through one of the row's labels.
        QCOMPARE(row->accessibleDescription(), detail);
        const auto shown = row->findChildren<QLabel *>();
        QVERIFY(
            std::any_of(shown.begin(), shown.end(), [&](QLabel *label) { return label->text() == detail; }));
        // Only the refused and answered rows sent a request, the one made by ask(); a second one
        // would have come from the welcome.
        const int asked = history == ModelHistory::refused || history == ModelHistory::answered ? 1 : 0;
        QCOMPARE(model->received().size(), asked); // the page itself sends nothing
    }

    // Each page's words hold for this computer: the green mark beside
    // "Connecté" reads "Prêt" to a screen reader, and the model page sends a
    // cloud key to the settings, whose section shows with or without a server.
    void theServerMarkAndTheCloudKeyNoteSayWhatIsTheCase()
    {
        const auto fixture = AppTestSupport::fixtureServers();
        QVERIFY2(fixture, "the calibre-server fixture writes servers.json (run through ctest)");
        AppTestSupport::StartOptions options;
        options.welcomeDone = false;
        QVERIFY(startApp(options));
        WelcomeView *welcome = nullptr;
        QTRY_VERIFY((welcome = window->welcomeSheet()) && welcome->isVisible());
        QAbstractButton *forward = welcome->forwardButton();
        forward->click();
        QAbstractButton *calibreCard
            = AppTestSupport::control(welcome, QStringLiteral("Une bibliothèque Calibre"));
        QVERIFY(calibreCard);
        calibreCard->click();
        forward->click();
        auto *address = AppTestSupport::control<QLineEdit>(welcome, QStringLiteral("Adresse du serveur"));
        QVERIFY(address);
        QTest::keyClicks(
            address, fixture->value("servers").toObject().value("none").toObject().value("url").toString());
        QAbstractButton *test = AppTestSupport::control(welcome, QStringLiteral("Tester la connexion"));
        QVERIFY(test);
        test->click();
        QWidget *connected = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((connected = AppTestSupport::control<QWidget>(
                                      welcome->calibrePage(), QStringLiteral("Connecté"))),
            60000);
        // value(0) gives null when there is no label, which the next check turns into a failure
        // instead of a crash.
        QLabel *mark = connected->findChildren<QLabel *>().value(0);
        QVERIFY(mark && !mark->pixmap().isNull());
        QCOMPARE(mark->accessibleName(), QStringLiteral("Prêt"));

        forward->click();
        const auto notes = welcome->findChildren<QLabel *>();
        const auto cloudNote = std::find_if(notes.begin(), notes.end(), [](QLabel *label) {
            // findChildren also returns the labels of pages not on screen, so only a visible one
            // proves that this page shows the note.
            return label->isVisible() && label->text().contains(QStringLiteral("clé d'API cloud"));
        });
        QVERIFY(cloudNote != notes.end());
        QCOMPARE((*cloudNote)->text(),
            QStringLiteral("Rien ne sort alors de chez toi, et ça ne coûte rien. Une clé d'API cloud reste "
                           "possible plus tard, dans les réglages."));
    }
};

LIRABEL_TEST(WelcomeSummaryJourneyTests);

#include "tst_JourneyWelcomeSummary.moc"
