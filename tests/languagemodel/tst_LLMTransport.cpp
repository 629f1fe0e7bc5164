#include "CalibreKit/CalibreError.h"
#include "CalibreKit/URLSessionTransport.h"
#include "LanguageModel/LLMError.h"
#include "LanguageModel/LLMTransport.h"
#include "LirabelPlatform/concurrency/Cancellation.h"
#include "ModelTestSupport.h"
#include "tests/support/LoopbackModelServer.h"
#include "tests/support/TestRegistry.h"

#include <QtTest>

#include <thread>

using namespace LanguageModel;
using Reply = LoopbackModelServer::Reply;

namespace {
CalibreKit::HTTPRequest post(const QUrl &url)
{
    return CalibreKit::HTTPRequest { QStringLiteral("POST"), url,
        { { QStringLiteral("Content-Type"), QStringLiteral("application/json") } }, QByteArray("{}") };
}
} // namespace

class LLMTransportTests : public QObject
{
    Q_OBJECT
private slots:
    void localNetworkHosts_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("local");
        QTest::newRow("localhost in capitals") << "http://LOCALHOST:1234/v1" << true;
        QTest::newRow(".local name") << "http://mac.local:1234/v1" << true;
        QTest::newRow(".local, fully qualified") << "http://mac.local.:1234/v1" << true;
        QTest::newRow("loopback") << "http://127.0.0.1/v1" << true;
        QTest::newRow("192.168") << "http://192.168.1.20/v1" << true;
        QTest::newRow("10/8") << "http://10.0.0.5/v1" << true;
        QTest::newRow("172.16/12") << "http://172.16.0.1/v1" << true;
        QTest::newRow("IPv6 loopback") << "http://[::1]:1234/v1" << true;
        QTest::newRow("IPv6 unique local") << "http://[fd12::5]/v1" << true;
        QTest::newRow("a name that starts like 10/8") << "http://10.example.com/v1" << false;
        QTest::newRow("a name that starts like loopback") << "https://127.0.0.1.example.com/v1" << false;
        QTest::newRow("carrier-grade NAT") << "http://100.64.0.1/v1" << false;
        QTest::newRow("outside 172.16/12") << "http://172.32.0.1/v1" << false;
        QTest::newRow("public name") << "https://api.example.com/v1" << false;
        QTest::newRow("no host") << "file:///v1" << false;
    }
    void localNetworkHosts()
    {
        QFETCH(QString, url);
        QFETCH(bool, local);
        QCOMPARE(LLMTransport::isLocalNetworkHost(QUrl(url)), local);
    }

    void keyTravelsOnlyEncryptedOrOnTheLocalNetwork_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("https public") << "https://api.example.com/v1" << true;
        QTest::newRow("http public") << "http://api.example.com/v1" << false;
        QTest::newRow("http look-alike of 10/8") << "http://10.example.com/v1" << false;
        QTest::newRow("http private address") << "http://192.168.1.20:1234/v1" << true;
        QTest::newRow("http loopback") << "http://127.0.0.1:1234/v1" << true;
        QTest::newRow("http .local") << "http://mac.local:1234/v1" << true;
    }
    void keyTravelsOnlyEncryptedOrOnTheLocalNetwork()
    {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        const auto error = llmErrorOf([&] { LLMTransport::ensureKeyMayTravel(QUrl(url)); });
        QCOMPARE(!error.has_value(), allowed);
        if (error) {
            QCOMPARE(error->kind(), LLMError::Kind::insecureKey);
            QVERIFY(error->errorDescription().contains(QUrl(url).host()));
        }
    }

    void statusRule_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<std::optional<LLMError>>("expected");
        QTest::newRow("200") << 200 << QByteArray("x") << std::optional<LLMError>();
        QTest::newRow("299") << 299 << QByteArray() << std::optional<LLMError>();
        QTest::newRow("400 naming the context in capitals")
            << 400 << QByteArray("{\"error\":\"Maximum CONTEXT length exceeded\"}")
            << std::optional(LLMError::contextTooLong());
        QTest::newRow("400 otherwise") << 400 << QByteArray("bad field")
                                       << std::optional(LLMError::http(400, QStringLiteral("bad field")));
        QTest::newRow("401") << 401 << QByteArray("context") << std::optional(LLMError::unauthorized());
        QTest::newRow("403") << 403 << QByteArray() << std::optional(LLMError::unauthorized());
        QTest::newRow("429") << 429 << QByteArray() << std::optional(LLMError::rateLimited());
        QTest::newRow("404") << 404 << QByteArray("no route")
                             << std::optional(LLMError::http(404, QStringLiteral("no route")));
        QTest::newRow("500 not UTF-8")
            << 500 << QByteArray("\xff\xfe oops") << std::optional(LLMError::http(500, QString()));
        QTest::newRow("302 is no success")
            << 302 << QByteArray() << std::optional(LLMError::http(302, QString()));
    }
    void statusRule()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(std::optional<LLMError>, expected);
        QCOMPARE(llmErrorOf([&] { LLMTransport::validateLLMStatus(status, body); }), expected);
    }

    void longErrorBodiesKeepTheirWholeCharacters_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text");
        QTest::newRow("5000 ASCII bytes") << QByteArray(5000, 'a') << QString(2048, u'a');
        // "é" is two bytes: at offset 2047 the cut at 2048 would split it.
        QTest::newRow("a character across the limit")
            << QByteArray(2047, 'a') + QByteArray("é") + QByteArray(100, 'b') << QString(2047, u'a');
        QTest::newRow("non-ASCII all along") << QString(3000, u'ж').toUtf8() << QString(1024, u'ж');
        QTest::newRow("four-byte characters") << QString(QStringLiteral("😀")).repeated(1000).toUtf8()
                                              << QString(QStringLiteral("😀")).repeated(512);
        QTest::newRow("invalid UTF-8 inside the kept part")
            << QByteArray("ok\xc3(") + QByteArray(3000, 'a') << QString();
    }
    void longErrorBodiesKeepTheirWholeCharacters()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, text);
        QCOMPARE(LLMTransport::errorText(body), text);
        QCOMPARE(llmErrorOf([&] { LLMTransport::validateLLMStatus(503, body); }),
            std::optional(LLMError::http(503, text)));
    }

    void refusedConnectionNamesTheEndpoint()
    {
        const QUrl url(QStringLiteral("http://user:secret@127.0.0.1:%1/v1/chat/completions")
                           .arg(LoopbackModelServer::closedPort()));
        CalibreKit::URLSessionTransport transport(5);
        const auto error
            = llmErrorOf([&] { LLMTransport::sendLLMRequest(post(url), transport, QStringLiteral("m"), 5); });
        QVERIFY(error);
        QCOMPARE(error->kind(), LLMError::Kind::transport);
        const QString endpoint = QStringLiteral("http://127.0.0.1:%1/v1/chat/completions").arg(url.port());
        QCOMPARE(error->errorDescription(),
            QStringLiteral("Erreur réseau\u00a0: %1 injoignable — Impossible de se connecter au serveur.")
                .arg(endpoint));
        QVERIFY(!error->errorDescription().contains(QStringLiteral("secret")));
    }

    void droppedConnectionIsReportedAsLost()
    {
        LoopbackModelServer server;
        server.enqueue(Reply::drop());
        CalibreKit::URLSessionTransport transport(5);
        const auto error = llmErrorOf(
            [&] { LLMTransport::sendLLMRequest(post(server.baseURL()), transport, QStringLiteral("m"), 5); });
        QVERIFY(error);
        QCOMPARE(error->kind(), LLMError::Kind::transport);
        QVERIFY2(error->errorDescription().contains(QStringLiteral(" injoignable — ")),
            qPrintable(error->errorDescription()));
    }

    void silentServerTimesOutAtTheClientsLimit()
    {
        LoopbackModelServer server;
        server.enqueue(Reply::silent());
        CalibreKit::URLSessionTransport transport(1);
        const auto error = llmErrorOf([&] {
            LLMTransport::sendLLMRequest(post(server.baseURL()), transport, QStringLiteral("qwen"), 1.9);
        });
        QCOMPARE(
            error, std::optional(LLMError::timedOut(server.baseURL().toString(), QStringLiteral("qwen"), 1)));
    }

    void tricklingServerIsCutWhenTheWholeExchangeRunsOut()
    {
        // The server sends a byte every 100 ms, so no inactivity limit fires:
        // only the limit on the whole exchange ends the wait.
        LoopbackModelServer server;
        server.enqueue(Reply::trickle());
        CalibreKit::URLSessionTransport transport(30);
        const auto error = llmErrorOf([&] {
            LLMTransport::sendLLMRequest(post(server.baseURL()), transport, QStringLiteral("qwen"), 1.5);
        });
        QCOMPARE(
            error, std::optional(LLMError::timedOut(server.baseURL().toString(), QStringLiteral("qwen"), 1)));
    }

    void cancellingIsNoTimeOut()
    {
        LoopbackModelServer server;
        server.enqueue(Reply::silent());
        CalibreKit::URLSessionTransport transport(30);
        std::stop_source stop;
        bool cancelled = false;
        std::thread call([&] {
            try {
                LLMTransport::sendLLMRequest(
                    post(server.baseURL()), transport, QStringLiteral("m"), 30, stop.get_token());
            } catch (const OperationCancelled &) {
                cancelled = true;
            }
        });
        QTRY_COMPARE_WITH_TIMEOUT(server.received().size(), 1, 10000);
        stop.request_stop();
        call.join();
        QVERIFY(cancelled);
    }

    void nonHttpReplyPassesThroughUnchanged()
    {
        CalibreKit::URLSessionTransport transport(5);
        try {
            LLMTransport::sendLLMRequest(
                post(QUrl(QStringLiteral("ftp://127.0.0.1/v1"))), transport, QStringLiteral("m"), 5);
            QFAIL("expected a CalibreError");
        } catch (const CalibreKit::CalibreError &error) {
            QCOMPARE(error.kind(), CalibreKit::CalibreError::Kind::transport);
        }
    }
};
LIRABEL_TEST(LLMTransportTests);

#include "tst_LLMTransport.moc"
