#include "CalibreKit/CalibreError.h"
#include "CalibreKit/URLSessionTransport.h"
#include "LanguageModel/LLMError.h"
#include "LanguageModel/OpenAICompatibleClient.h"
#include "ModelTestSupport.h"
#include "tests/support/LoopbackModelServer.h"
#include "tests/support/TestRegistry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

using namespace LanguageModel;
using Reply = LoopbackModelServer::Reply;

namespace {
const LLMRequest summary { QStringLiteral("Tu résumes."), QStringLiteral("Le texte « cité »\n"), 512 };

// A client of the loopback server with the given key.
OpenAICompatibleClient openAIClientOf(const LoopbackModelServer &server,
    const std::optional<QString> &key = std::nullopt, std::optional<double> timeout = std::nullopt)
{
    return OpenAICompatibleClient(
        server.baseURL(), QStringLiteral("qwen3-30b-a3b"), key, std::nullopt, nullptr, timeout);
}

double transportTimeout(const OpenAICompatibleClient &client)
{
    const auto *transport = dynamic_cast<const CalibreKit::URLSessionTransport *>(client.transport().get());
    return transport ? transport->timeout() : -1;
}
} // namespace

class OpenAICompatibleClientTests : public QObject
{
    Q_OBJECT
private slots:
    void requestFollowsTheChatCompletionsFormat()
    {
        LoopbackModelServer server;
        server.enqueue(Reply::json(200, LoopbackModelServer::openAICompletion(QStringLiteral("Résumé."))));
        openAIClientOf(server).complete(summary);
        const auto received = server.last();
        QCOMPARE(received.method, QByteArray("POST"));
        QCOMPARE(received.path, QByteArray("/v1/chat/completions"));
        QCOMPARE(received.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(received.body,
            QByteArray(
                R"({"model":"qwen3-30b-a3b","messages":[{"role":"system","content":"Tu résumes."},)"
                R"({"role":"user","content":"Le texte « cité »\n"}],"max_tokens":512,"stream":false})"));
    }

    void emptySystemPromptIsStillSent()
    {
        LoopbackModelServer server;
        server.enqueue(Reply::json(200, LoopbackModelServer::openAICompletion(QStringLiteral("ok"))));
        openAIClientOf(server).complete(LLMRequest { QString(), QStringLiteral("u"), 1 });
        const QJsonArray messages = server.last().json().value(QStringLiteral("messages")).toArray();
        QCOMPARE(messages.size(), 2);
        QCOMPARE(messages.at(0).toObject(),
            (QJsonObject { { QStringLiteral("role"), QStringLiteral("system") },
                { QStringLiteral("content"), QString() } }));
    }

    void bearerTokenOnlyWithANonEmptyKey_data()
    {
        QTest::addColumn<std::optional<QString>>("key");
        QTest::addColumn<QByteArray>("authorization");
        QTest::newRow("no key") << std::optional<QString>() << QByteArray();
        QTest::newRow("empty key") << std::optional(QString()) << QByteArray();
        QTest::newRow("key") << std::optional(QStringLiteral("sk-local")) << QByteArray("Bearer sk-local");
    }
    void bearerTokenOnlyWithANonEmptyKey()
    {
        QFETCH(std::optional<QString>, key);
        QFETCH(QByteArray, authorization);
        LoopbackModelServer server;
        server.enqueue(Reply::json(200, LoopbackModelServer::openAICompletion(QStringLiteral("ok"))));
        openAIClientOf(server, key).complete(summary);
        QCOMPARE(server.last().hasHeader("Authorization"), !authorization.isEmpty());
        QCOMPARE(server.last().header("Authorization"), authorization);
    }

    void keyIsNeverSentInClearOffTheLocalNetwork()
    {
        auto transport = std::make_shared<UnreachableTransport>();
        const OpenAICompatibleClient client(QUrl(QStringLiteral("http://models.example.com:8080/v1")),
            QStringLiteral("m"), QStringLiteral("sk-secret"), std::nullopt, transport);
        const auto error = llmErrorOf([&] { client.complete(summary); });
        QVERIFY(error);
        QCOMPARE(error->kind(), LLMError::Kind::insecureKey);
        QVERIFY(!error->errorDescription().contains(QStringLiteral("sk-secret")));
        QCOMPARE(transport->calls, 0);
    }

    void answerRules_data()
    {
        using S = LoopbackModelServer;
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<std::optional<LLMResponse>>("response");
        QTest::addColumn<QString>("error");
        const QString noContent = QStringLiteral("Réponse illisible\u00a0: aucun contenu dans la réponse");

        QTest::newRow("complete answer")
            << compact(S::openAICompletion(
                   QStringLiteral(" Bonjour \n"), QStringLiteral("stop"), std::pair { 30, 7 }))
            << std::optional(LLMResponse { QStringLiteral(" Bonjour \n"), 30, 7, false }) << QString();
        QTest::newRow("cut at the output limit")
            << compact(S::openAICompletion(QStringLiteral("Dé"), QStringLiteral("length")))
            << std::optional(LLMResponse { QStringLiteral("Dé"), 12, 5, true }) << QString();
        QTest::newRow("LENGTH in capitals is no cut")
            << compact(S::openAICompletion(QStringLiteral("a"), QStringLiteral("LENGTH")))
            << std::optional(LLMResponse { QStringLiteral("a"), 12, 5, false }) << QString();
        QTest::newRow("no finish reason, no usage")
            << QByteArray(R"({"choices":[{"message":{"content":"a"}}]})")
            << std::optional(LLMResponse { QStringLiteral("a"), 0, 0, false }) << QString();
        QTest::newRow("usage with prompt tokens only") << QByteArray(
            R"({"choices":[{"message":{"content":"a"},"finish_reason":null}],"usage":{"prompt_tokens":12}})")
                                                       << std::optional(LLMResponse {
                                                              QStringLiteral("a"), 12, 0, false })
                                                       << QString();
        QTest::newRow("empty content is an empty text")
            << QByteArray(R"({"choices":[{"message":{"role":"assistant","content":""}}]})")
            << std::optional(LLMResponse { QString(), 0, 0, false }) << QString();
        QTest::newRow("only the first choice counts") << QByteArray(
            R"({"choices":[{"message":{"content":"one"}},{"message":{"content":"two"},"finish_reason":"length"}]})")
                                                      << std::optional(LLMResponse {
                                                             QStringLiteral("one"), 0, 0, false })
                                                      << QString();
        QTest::newRow("no choice") << QByteArray(R"({"choices":[]})") << std::optional<LLMResponse>()
                                   << noContent;
        QTest::newRow("null message")
            << QByteArray(R"({"choices":[{"message":null}]})") << std::optional<LLMResponse>() << noContent;
        QTest::newRow("message without content")
            << QByteArray(R"({"choices":[{"message":{"role":"assistant"}}]})") << std::optional<LLMResponse>()
            << noContent;
        QTest::newRow("no choices member")
            << QByteArray(R"({"object":"chat.completion"})") << std::optional<LLMResponse>()
            << QStringLiteral("Réponse illisible\u00a0: membre «\u00a0choices\u00a0» absent");
        QTest::newRow("tokens that are no integer")
            << QByteArray(R"({"choices":[{"message":{"content":"a"}}],"usage":{"prompt_tokens":"12"}})")
            << std::optional<LLMResponse>()
            << QStringLiteral(
                   "Réponse illisible\u00a0: membre «\u00a0usage.prompt_tokens\u00a0» d'un autre type que entier");
        QTest::newRow("not JSON") << QByteArray("<html>proxy</html>") << std::optional<LLMResponse>()
                                  << QStringLiteral("Réponse illisible\u00a0: JSON invalide à l'octet 1");
    }
    void answerRules()
    {
        QFETCH(QByteArray, answer);
        QFETCH(std::optional<LLMResponse>, response);
        QFETCH(QString, error);
        LoopbackModelServer server;
        server.enqueue(Reply::raw(200, answer));
        const CallOutcome outcome = outcomeOf(openAIClientOf(server), summary);
        QCOMPARE(outcome.response, response);
        QCOMPARE(outcome.error, error);
    }

    void rejectedStatusesFollowTheStatusRule_data()
    {
        using S = LoopbackModelServer;
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<LLMError::Kind>("kind");
        QTest::newRow("context") << 400
                                 << compact(S::openAIError(
                                        QStringLiteral("This model's maximum context length is 8192 tokens")))
                                 << LLMError::Kind::contextTooLong;
        QTest::newRow("401") << 401 << compact(S::openAIError(QStringLiteral("Incorrect API key provided")))
                             << LLMError::Kind::unauthorized;
        QTest::newRow("403") << 403 << QByteArray() << LLMError::Kind::unauthorized;
        QTest::newRow("429") << 429 << compact(S::openAIError(QStringLiteral("Rate limit reached")))
                             << LLMError::Kind::rateLimited;
        QTest::newRow("500") << 500 << compact(S::openAIError(QStringLiteral("Modèle non chargé")))
                             << LLMError::Kind::http;
    }
    void rejectedStatusesFollowTheStatusRule()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(LLMError::Kind, kind);
        LoopbackModelServer server;
        verifyRejection(openAIClientOf(server), server, status, body, kind);
    }

    void serverErrorWithALongNonAsciiBody()
    {
        LoopbackModelServer server;
        const QByteArray body = QString(QStringLiteral("é")).repeated(3000).toUtf8();
        server.enqueue(Reply::raw(503, body, "text/plain; charset=utf-8"));
        const auto error = llmErrorOf([&] { openAIClientOf(server).complete(summary); });
        QCOMPARE(error, std::optional(LLMError::http(503, QString(QStringLiteral("é")).repeated(1024))));
    }

    void acceptedButNeverAnsweredTimesOut()
    {
        LoopbackModelServer server;
        server.enqueue(Reply::silent());
        const auto error = llmErrorOf([&] { openAIClientOf(server, std::nullopt, 1).complete(summary); });
        QCOMPARE(error,
            std::optional(
                LLMError::timedOut(server.baseURL().toString() + QStringLiteral("/chat/completions"),
                    QStringLiteral("qwen3-30b-a3b"), 1)));
    }

    void timeOutNamesTheClientsLimitNotTheTransports()
    {
        LoopbackModelServer server;
        server.enqueue(Reply::silent());
        // A local endpoint: the client's limit is 2400 s, whatever made the
        // transport give up sooner.
        const OpenAICompatibleClient client(server.baseURL(), QStringLiteral("m"), std::nullopt, std::nullopt,
            std::make_shared<CalibreKit::URLSessionTransport>(1));
        const auto error = llmErrorOf([&] { client.complete(summary); });
        QVERIFY(error);
        QCOMPARE(error->kind(), LLMError::Kind::timedOut);
        QCOMPARE(error->seconds(), qint64(2400));
    }

    void refusedConnection()
    {
        const QUrl base(QStringLiteral("http://127.0.0.1:%1/v1").arg(LoopbackModelServer::closedPort()));
        const OpenAICompatibleClient client(base, QStringLiteral("m"), std::nullopt);
        const auto error = llmErrorOf([&] { client.complete(summary); });
        QVERIFY(error);
        QVERIFY2(error->errorDescription().startsWith(QStringLiteral("Erreur réseau\u00a0: ") + base.toString()
                     + QStringLiteral("/chat/completions injoignable — ")),
            qPrintable(error->errorDescription()));
    }

    void oversizedAnswerFailsClearly()
    {
        LoopbackModelServer server;
        server.enqueue(Reply::raw(200, QByteArray(9 * 1024 * 1024, ' ')));
        try {
            openAIClientOf(server).complete(summary);
            QFAIL("expected a failure");
        } catch (const CalibreKit::CalibreError &error) {
            QCOMPARE(error.kind(), CalibreKit::CalibreError::Kind::transport);
            QVERIFY2(error.localizedDescription().contains(QStringLiteral("octets")),
                qPrintable(error.localizedDescription()));
        }
    }

    void descriptorAndTimeoutFollowTheEndpoint_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<LLMDescriptor::Location>("location");
        QTest::addColumn<double>("timeout");
        QTest::newRow(".local") << "http://studio.local:1234/v1"
                                << "studio.local" << LLMDescriptor::Location::localNetwork << 2400.0;
        QTest::newRow("private address") << "http://192.168.1.20:1234/v1"
                                         << "192.168.1.20" << LLMDescriptor::Location::localNetwork << 2400.0;
        QTest::newRow("public host") << "https://api.example.com/v1"
                                     << "api.example.com" << LLMDescriptor::Location::cloud << 300.0;
        QTest::newRow("look-alike of 10/8") << "https://10.example.com/v1"
                                            << "10.example.com" << LLMDescriptor::Location::cloud << 300.0;
        QTest::newRow("no host") << "file:///v1"
                                 << "Compatible OpenAI" << LLMDescriptor::Location::cloud << 300.0;
    }
    void descriptorAndTimeoutFollowTheEndpoint()
    {
        QFETCH(QString, url);
        QFETCH(QString, displayName);
        QFETCH(LLMDescriptor::Location, location);
        QFETCH(double, timeout);
        const OpenAICompatibleClient client(QUrl(url), QStringLiteral("m"), std::nullopt);
        QCOMPARE(client.descriptor(),
            (LLMDescriptor { QStringLiteral("openai-compatible"), displayName, QStringLiteral("m"), location,
                std::nullopt, std::nullopt }));
        QVERIFY(client.descriptor().isFree());
        QCOMPARE(client.timeout(), timeout);
        QCOMPARE(transportTimeout(client), timeout);
    }

    void givenDescriptorIsKeptAndItsModelSent()
    {
        LoopbackModelServer server;
        server.enqueue(Reply::json(200, LoopbackModelServer::openAICompletion(QStringLiteral("ok"))));
        const LLMDescriptor descriptor { QStringLiteral("x"), QStringLiteral("X"),
            QStringLiteral("described"), LLMDescriptor::Location::cloud, 1.0, 2.0 };
        const OpenAICompatibleClient client(
            server.baseURL(), QStringLiteral("ignored"), std::nullopt, descriptor);
        QCOMPARE(client.descriptor(), descriptor);
        client.complete(summary);
        QCOMPARE(server.last().json().value(QStringLiteral("model")).toString(), QStringLiteral("described"));
    }

    void baseWithoutPathStillGetsOneSlash()
    {
        LoopbackModelServer server;
        server.enqueue(Reply::json(200, LoopbackModelServer::openAICompletion(QStringLiteral("ok"))));
        OpenAICompatibleClient(server.baseURL(QString()), QStringLiteral("m"), std::nullopt)
            .complete(summary);
        QCOMPARE(server.last().path, QByteArray("/chat/completions"));
    }
};
LIRABEL_TEST(OpenAICompatibleClientTests);

#include "tst_OpenAICompatibleClient.moc"
