#include "LanguageModel/LLMClient.h"
#include "LanguageModel/LLMRequest.h"
#include "Lirabel/LirabelApplication.h"
#include "Lirabel/MainWindow.h"
#include "LirabelUI/core/AppSettings.h"
#include "LirabelUI/settings/widgets/WelcomeView.h"

#include "tests/app/AppTestSupport.h"
#include "tests/support/LoopbackModelServer.h"
#include "tests/support/TestRegistry.h"

#include <QLabel>
#include <QPushButton>
#include <QtConcurrent>
#include <QtTest>

#include <memory>

namespace {

enum class ModelHistory { none, neverAsked, refused, answered };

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
        QFuture<bool> asked = QtConcurrent::run([client] {
            try {
                client->complete(
                    LanguageModel::LLMRequest { QStringLiteral("Résume."), QStringLiteral("Texte."), 64 });
                return true;
            } catch (...) {
                return false;
            }
        });
        (void)QTest::qWaitFor([&] { return asked.isFinished(); }, 30000);
        return asked.isFinished() && asked.result();
    }

private slots:
    void init() { enterHome(); }
    void cleanup()
    {
        const bool left = leaveHome();
        model.reset();
        QVERIFY(left);
    }

    void digestsAreReadyOnlyOnceTheModelAnswered_data()
    {
        QTest::addColumn<ModelHistory>("history");
        QTest::addColumn<QString>("detail");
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
        startApplication(options);
        AppSettings *settings = app->settings();
        settings->setLlmProvider(AppSettings::LLMProvider::openAICompatible);
        settings->setLlmBaseURLText(model->baseURL().toString());
        settings->setLlmModel(history == ModelHistory::none ? QString() : QStringLiteral("modele-local"));
        if (history == ModelHistory::refused) {
            model->enqueue(LoopbackModelServer::Reply::raw(500, "{}"));
            QVERIFY(!ask(settings->makeDigestClient()));
        } else if (history == ModelHistory::answered) {
            model->enqueue(
                LoopbackModelServer::Reply::json(200, LoopbackModelServer::openAICompletion("Résumé.")));
            QVERIFY(ask(settings->makeDigestClient()));
        }

        QVERIFY(openWindow(options));
        WelcomeView *welcome = nullptr;
        QTRY_VERIFY((welcome = window->welcomeSheet()) && welcome->isVisible());
        QAbstractButton *forward = welcome->forwardButton();
        for (int step = 0; step < 8 && forward->text() != QLatin1String("Commencer"); ++step)
            forward->click();
        QCOMPARE(forward->text(), QStringLiteral("Commencer"));

        QWidget *row = nullptr;
        QTRY_VERIFY((row = AppTestSupport::control<QWidget>(welcome, QStringLiteral("Résumés parlés"))));
        QCOMPARE(row->accessibleDescription(), detail);
        const auto shown = row->findChildren<QLabel *>();
        QVERIFY(
            std::any_of(shown.begin(), shown.end(), [&](QLabel *label) { return label->text() == detail; }));
        const int asked = history == ModelHistory::refused || history == ModelHistory::answered ? 1 : 0;
        QCOMPARE(model->received().size(), asked); // the page itself sends nothing
    }
};

LIRABEL_TEST(WelcomeSummaryJourneyTests);

#include "tst_JourneyWelcomeSummary.moc"
