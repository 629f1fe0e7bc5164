#include "LanguageModel/LLMError.h"
#include "LanguageModel/UsageMeter.h"
#include "LirabelPlatform/translation/FakeOnDeviceTranslator.h"
#include "LirabelUI/translation/BilingualPage.h"
#include "LirabelUI/translation/LanguageModelPassageEngine.h"
#include "LirabelUI/translation/TranslationPaneController.h"
#include "ModelServerFixture.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestRegistry.h"

#include <QSemaphore>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>

using Form = ModelServerFixture::Form;
using LanguageModel::LLMError;

namespace {
const QString engineID = QStringLiteral("apple.translation");
const QString first = QStringLiteral("The first sentence of the page.");
const QString second = QStringLiteral("The second sentence of the page.");
const QString third = QStringLiteral("The third sentence of the page.");

QList<NarrationSegment> passage(const QStringList &texts)
{
    QList<NarrationSegment> list;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        NarrationSegment s;
        s.text = texts[i];
        s.locator = QStringLiteral("4");
        s.sourceRange = TextRange { i * 100, i * 100 + texts[i].size() };
        list << s;
    }
    return list;
}

void waitFor(const QFuture<void> &future)
{
    QTRY_VERIFY_WITH_TIMEOUT(future.isFinished(), 10000);
}

// A client whose every call waits until the test lets it answer.
class GatedClient final : public LanguageModel::LLMClient
{
public:
    GatedClient()
    {
        m_descriptor.id = QStringLiteral("gated");
        m_descriptor.model = QStringLiteral("gated-model");
        m_descriptor.inputPricePerMTok = 4.0;
        m_descriptor.outputPricePerMTok = 20.0;
    }
    const LanguageModel::LLMDescriptor &descriptor() const override { return m_descriptor; }
    LanguageModel::LLMResponse complete(
        const LanguageModel::LLMRequest &request, std::stop_token) const override
    {
        {
            QMutexLocker lock(&m_mutex);
            m_requests << request;
        }
        m_gate.acquire();
        return LanguageModel::LLMResponse { QStringLiteral("es:") + request.user, 100000, 20000, false };
    }
    void release() const { m_gate.release(); }
    QList<LanguageModel::LLMRequest> requests() const
    {
        QMutexLocker lock(&m_mutex);
        return m_requests;
    }

private:
    LanguageModel::LLMDescriptor m_descriptor;
    mutable QMutex m_mutex;
    mutable QList<LanguageModel::LLMRequest> m_requests;
    mutable QSemaphore m_gate;
};

// A page in Spanish over a throw-away cache, the usage meter over a
// throw-away settings file, and the engine over a client.
struct RunFixture {
    explicit RunFixture(std::shared_ptr<const LanguageModel::LLMClient> client)
        : engine(std::move(client), &meter)
    {
    }
    TestEnvironment environment;
    QSettings settings { environment.path("settings.ini"), QSettings::IniFormat };
    LanguageModel::UsageMeter meter { settings };
    std::shared_ptr<TranslationCache> cache
        = std::make_shared<TranslationCache>(environment.path("translations.json"));
    BilingualPage page { cache, QStringLiteral("es"), engineID };
    LanguageModelPassageEngine engine;

    // Runs the engine over the page and waits for its end.
    void run()
    {
        QSignalSpy finished(&engine, &LanguageModelPassageEngine::finished);
        engine.start(&page);
        QVERIFY(finished.wait(20000));
        QVERIFY(!page.isWorking());
    }
    QStringList shown() const
    {
        QStringList list;
        for (const BilingualPage::Row &row : page.rows())
            list << row.translation.value_or(QStringLiteral("-"));
        return list;
    }
    // What the cache file holds for source in target, read afresh.
    std::optional<QString> onDisk(const QString &source, const QString &target = QStringLiteral("es")) const
    {
        TranslationCache reread(environment.path("translations.json"));
        const auto entry = reread.entry(source, target, engineID);
        return entry ? std::optional(entry->text) : std::nullopt;
    }
};

double callCost(const LanguageModel::LLMClient &client)
{
    const auto [in, out] = ModelServerFixture::usage;
    return client.descriptor().cost(in, out).value_or(0);
}
} // namespace

class LanguageModelPassageEngineTests : public QObject
{
    Q_OBJECT
private slots:
    // Only the pending rows are asked for, in order, and their translations
    // reach the rows and the cache file under the page's language.
    void pendingRowsAreTranslatedAndSaved_data() { addBothForms(); }
    void pendingRowsAreTranslatedAndSaved()
    {
        QFETCH(Form, form);
        ModelServerFixture model(form);
        model.echo(QStringLiteral("es:"));
        RunFixture f(model.client());
        f.cache->store(QStringLiteral("Segunda."), second, QStringLiteral("es"), engineID);
        waitFor(f.page.load(passage({ first, second, third })));
        f.run();
        QCOMPARE(model.asked(), (QStringList { first, third }));
        QCOMPARE(f.shown(), (QStringList { "es:" + first, "Segunda.", "es:" + third }));
        QCOMPARE(f.page.failure(), std::nullopt);
        QCOMPARE(f.onDisk(first), std::optional("es:" + first));
        QCOMPARE(f.onDisk(third), std::optional("es:" + third));
    }

    // The run translates into the page's language of its start, whatever
    // language the reader had when the engine was made.
    void runSpeaksThePagesLanguage()
    {
        ModelServerFixture model(Form::openAICompatible);
        model.echo(QStringLiteral("de:"));
        RunFixture f(model.client());
        waitFor(f.page.setTargetLanguage(QStringLiteral("de")));
        waitFor(f.page.load(passage({ first })));
        f.run();
        QVERIFY(model.systemText(model.server.last()).startsWith("Tu traduis en allemand (de) "));
        QCOMPARE(f.onDisk(first, QStringLiteral("de")), std::optional("de:" + first));
        QCOMPARE(f.onDisk(first, QStringLiteral("es")), std::nullopt);
    }

    // A truncated answer is a partial translation: the row stays pending and
    // nothing reaches the cache, while the next row is still translated.
    void truncatedAnswerIsNeitherShownNorCached_data() { addBothForms(); }
    void truncatedAnswerIsNeitherShownNorCached()
    {
        QFETCH(Form, form);
        ModelServerFixture model(form);
        model.server.enqueue(model.answer(QStringLiteral("La primera frase"), true));
        model.server.enqueue(model.answer(QStringLiteral("La segunda frase.")));
        RunFixture f(model.client());
        waitFor(f.page.load(passage({ first, second })));
        f.run();
        QCOMPARE(f.shown(), (QStringList { "-", "La segunda frase." }));
        QCOMPARE(f.cache->entry(first, QStringLiteral("es"), engineID), std::nullopt);
        QCOMPARE(f.onDisk(first), std::nullopt);
        QCOMPARE(f.onDisk(second), std::optional(QStringLiteral("La segunda frase.")));
        QCOMPARE(f.page.failure(), std::nullopt);
        // Paid for all the same.
        QCOMPARE(f.meter.spentThisMonth(), 2 * callCost(*model.client()));
    }

    // Every answer goes on the meter: two paid calls cost twice the price of
    // one; a server without prices costs nothing.
    void eachAnswerIsRecorded_data() { addBothForms(); }
    void eachAnswerIsRecorded()
    {
        QFETCH(Form, form);
        ModelServerFixture model(form);
        model.echo(QStringLiteral("es:"));
        RunFixture f(model.client());
        waitFor(f.page.load(passage({ first, second })));
        f.run();
        const double expected = form == Form::anthropic ? 1.6 : 0.0;
        QVERIFY2(qAbs(f.meter.spentThisMonth() - expected) < 1e-9,
            qPrintable(QString::number(f.meter.spentThisMonth())));
        QSettings stored(f.environment.path("settings.ini"), QSettings::IniFormat);
        QCOMPARE(stored.value(QStringLiteral("lirabel.usage.spent")).toDouble() > 0, form == Form::anthropic);
    }

    // A month's cap already reached sends nothing and says so; a cap reached
    // by the run's own answers stops it before the next request.
    void capStopsTheRun_data()
    {
        QTest::addColumn<double>("spentBefore");
        QTest::addColumn<double>("cap");
        QTest::addColumn<QStringList>("asked");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("reached before the run")
            << 5.0 << 5.0 << QStringList() << QStringList { "-", "-", "-" };
        QTest::newRow("reached half-way") << 0.0 << 1.0 << QStringList { first, second }
                                          << QStringList { "es:" + first, "es:" + second, "-" };
    }
    void capStopsTheRun()
    {
        QFETCH(double, spentBefore);
        QFETCH(double, cap);
        QFETCH(QStringList, asked);
        QFETCH(QStringList, shown);
        ModelServerFixture model(Form::anthropic);
        model.echo(QStringLiteral("es:"));
        RunFixture f(model.client());
        f.meter.setMonthlyCapUSD(cap);
        f.meter.setSpentThisMonth(spentBefore);
        waitFor(f.page.load(passage({ first, second, third })));
        f.run();
        QCOMPARE(model.asked(), asked);
        QCOMPARE(f.shown(), shown);
        const QString message = LLMError::budgetExceeded(f.meter.spentThisMonth(), cap).errorDescription();
        QVERIFY2(message.startsWith("Plafond mensuel atteint"), qPrintable(message));
        QCOMPARE(f.page.failure(), std::optional(message));
        for (qsizetype i = 0; i < asked.size(); ++i)
            QCOMPARE(f.onDisk(asked[i]), std::optional("es:" + asked[i]));
    }

    // The model declines the second passage: the run stops there with the
    // refusal's words, the first row keeps its translation, saved.
    void refusalStopsTheRun()
    {
        ModelServerFixture model(Form::anthropic);
        QJsonObject refusal = LoopbackModelServer::anthropicMessage({}, QStringLiteral("refusal"));
        refusal.insert(QStringLiteral("stop_details"),
            QJsonObject { { QStringLiteral("explanation"), QStringLiteral("contenu refusé") } });
        model.server.enqueue(model.answer(QStringLiteral("La primera frase.")));
        model.server.enqueue(LoopbackModelServer::Reply::json(200, refusal));
        model.server.enqueue(model.answer(QStringLiteral("La tercera frase.")));
        RunFixture f(model.client());
        waitFor(f.page.load(passage({ first, second, third })));
        f.run();
        QCOMPARE(model.asked(), (QStringList { first, second }));
        QCOMPARE(f.shown(), (QStringList { "La primera frase.", "-", "-" }));
        QCOMPARE(f.page.failure(), std::optional(QStringLiteral("Le modèle a décliné\u00a0: contenu refusé")));
        QCOMPARE(f.onDisk(first), std::optional(QStringLiteral("La primera frase.")));
    }

    // The server breaks after one answer: the run stops at the broken
    // request with the error's text; what came before is kept and saved.
    void serverFailingHalfWay_data()
    {
        QTest::addColumn<Form>("form");
        QTest::addColumn<bool>("drop");
        QTest::addColumn<QString>("message");
        QTest::newRow("OpenAI-compatible: 500")
            << Form::openAICompatible << false << QStringLiteral("HTTP 500\u00a0: ");
        QTest::newRow("Anthropic: 500") << Form::anthropic << false << QStringLiteral("HTTP 500\u00a0: ");
        QTest::newRow("OpenAI-compatible: connection dropped")
            << Form::openAICompatible << true << QStringLiteral("Erreur réseau");
        QTest::newRow("Anthropic: connection dropped")
            << Form::anthropic << true << QStringLiteral("Erreur réseau");
    }
    void serverFailingHalfWay()
    {
        QFETCH(Form, form);
        QFETCH(bool, drop);
        QFETCH(QString, message);
        ModelServerFixture model(form);
        model.server.enqueue(model.answer(QStringLiteral("La primera frase.")));
        model.server.enqueue(drop ? LoopbackModelServer::Reply::drop()
                                  : model.failure(500, QStringLiteral("le serveur a planté")));
        model.server.enqueue(model.answer(QStringLiteral("La tercera frase.")));
        RunFixture f(model.client());
        waitFor(f.page.load(passage({ first, second, third })));
        f.run();
        QCOMPARE(model.asked(), (QStringList { first, second }));
        QCOMPARE(f.shown(), (QStringList { "La primera frase.", "-", "-" }));
        QVERIFY(f.page.failure());
        const QString shownFailure = *f.page.failure();
        QVERIFY2(shownFailure.startsWith(message), qPrintable(shownFailure));
        QVERIFY2(drop || shownFailure.contains("le serveur a planté"), qPrintable(shownFailure));
        QCOMPARE(f.onDisk(first), std::optional(QStringLiteral("La primera frase.")));
    }

    // The page turns to German while the model is translating into Spanish:
    // the late answer is paid for but shown and cached nowhere, and the run
    // asks for nothing more and leaves the page alone.
    void languageChangeDropsTheLateAnswer()
    {
        auto client = std::make_shared<GatedClient>();
        RunFixture f(client);
        waitFor(f.page.load(passage({ first, second })));
        f.engine.start(&f.page);
        QTRY_COMPARE_WITH_TIMEOUT(client->requests().size(), 1, 10000);
        QVERIFY(client->requests().first().system.startsWith("Tu traduis en espagnol (es) "));
        waitFor(f.page.setTargetLanguage(QStringLiteral("de")));
        f.page.beginWork(); // the new language's own run, which the late answer must not end
        client->release();
        QTRY_VERIFY_WITH_TIMEOUT(f.meter.spentThisMonth() > 0, 10000);
        QCOMPARE(f.meter.spentThisMonth(), callCost(*client));
        QVERIFY(!f.engine.isRunning());
        QCOMPARE(f.shown(), (QStringList { "-", "-" }));
        QCOMPARE(f.cache->entry(first, QStringLiteral("es"), engineID), std::nullopt);
        QCOMPARE(f.cache->entry(first, QStringLiteral("de"), engineID), std::nullopt);
        QVERIFY(f.page.isWorking());
        QCOMPARE(client->requests().size(), 1);
    }

    // Choosing the model while the device is translating ends the device's
    // run, so the page stays busy until the model is done.
    void modelRunEndsTheDeviceRun()
    {
        ModelServerFixture model(Form::openAICompatible);
        model.echo(QStringLiteral("llm:"));
        auto device = std::make_shared<FakeOnDeviceTranslator>();
        device->hold();
        RunFixture f(model.client());
        TranslationPaneController controller(&f.page, device);
        auto engine = std::make_unique<LanguageModelPassageEngine>(model.client(), &f.meter);
        QSignalSpy finished(engine.get(), &LanguageModelPassageEngine::finished);
        controller.setPassageEngine(std::move(engine));
        controller.shown();
        waitFor(f.page.load(passage({ first, second })));
        QTRY_VERIFY(controller.driver().configuration().has_value());
        controller.startPassageEngine();
        QVERIFY(!controller.driver().configuration());
        device->release();
        QVERIFY(finished.wait(20000));
        QCOMPARE(f.shown(), (QStringList { "llm:" + first, "llm:" + second }));
        QVERIFY(!f.page.isWorking());
    }

    // "Arrêter" while the model is silent: the page idles at once and the
    // request is abandoned; nothing comes back later.
    void stopAbandonsTheRequest()
    {
        ModelServerFixture model(Form::openAICompatible);
        model.server.enqueue(LoopbackModelServer::Reply::silent());
        RunFixture f(model.client());
        TranslationPaneController controller(&f.page, std::make_shared<FakeOnDeviceTranslator>());
        auto engine = std::make_unique<LanguageModelPassageEngine>(model.client(), &f.meter);
        LanguageModelPassageEngine *running = engine.get();
        controller.setPassageEngine(std::move(engine));
        waitFor(f.page.load(passage({ first })));
        controller.startPassageEngine();
        QTRY_COMPARE_WITH_TIMEOUT(model.server.received().size(), 1, 10000);
        controller.stop();
        QVERIFY(!f.page.isWorking());
        QVERIFY(!running->isRunning());
        QCOMPARE(f.shown(), QStringList { "-" });
    }
};
LIRABEL_TEST(LanguageModelPassageEngineTests);

#include "tst_LanguageModelPassageEngine.moc"
