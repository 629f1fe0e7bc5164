#include "CalibreKit/CalibreError.h"
#include "CalibreKit/TransportError.h"
#include "CalibreKit/URLSessionTransport.h"
#include "LirabelPlatform/concurrency/Cancellation.h"
#include "LoopbackPeer.h"
#include "tests/support/TestRegistry.h"

#include <QBuffer>
#include <QtTest>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

using namespace CalibreKit;

namespace {
QByteArray reply(int status, const QByteArray &headers, const QByteArray &body)
{
    return "HTTP/1.1 " + QByteArray::number(status) + " X\r\n" + headers + "Content-Length: "
        + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

HTTPRequest plainGet(const QString &url)
{
    return HTTPRequest{"GET", QUrl(url), {}, std::nullopt};
}

TransportError::Code transportCode(const std::function<void()> &call)
{
    try {
        call();
    } catch (const TransportError &error) {
        return error.code();
    }
    qFatal("expected a TransportError");
}

// The value of a header line in a raw request, or a null array.
QByteArray headerOf(const QByteArray &request, const QByteArray &name)
{
    for (const QByteArray &line : request.left(request.indexOf("\r\n\r\n")).split('\n')) {
        if (line.startsWith(name + ":"))
            return line.mid(name.size() + 1).trimmed();
    }
    return {};
}
} // namespace

class TransportTests : public QObject
{
    Q_OBJECT
private slots:
    void anyStatusComesBackWithLowerCasedHeaders()
    {
        LoopbackPeer peer([](const QByteArray &) {
            return reply(401, "WWW-Authenticate: Digest realm=\"r\"\r\nX-Multi: a\r\nx-multi: b\r\n", "nope");
        });
        URLSessionTransport transport(5);
        const HTTPResponse response = transport.send(plainGet(peer.url("/x")));
        QCOMPARE(response.status, 401);
        QCOMPARE(response.body, QByteArray("nope"));
        QCOMPARE(response.headers.value("www-authenticate"), QStringLiteral("Digest realm=\"r\""));
        QCOMPARE(response.headers.value("x-multi"), QStringLiteral("a, b"));
        QVERIFY(!response.headers.contains("WWW-Authenticate"));
    }

    void requestsGoOutAsWritten()
    {
        LoopbackPeer peer([](const QByteArray &) { return reply(200, {}, "ok"); });
        URLSessionTransport transport(5);
        HTTPRequest plain = plainGet(peer.url("/a?q=C%2B%2B"));
        plain.headers.insert("X-Custom-Name", "v");
        transport.send(plain);
        transport.send(HTTPRequest{"POST", QUrl(peer.url("/b")), {{"Content-Type", "application/json"}}, QByteArray("{}")});
        transport.send(HTTPRequest{"POST", QUrl(peer.url("/c")), {}, std::nullopt});
        const auto requests = peer.requests();
        QVERIFY(requests.at(0).startsWith("GET /a?q=C%2B%2B HTTP/1.1\r\n"));
        QCOMPARE(headerOf(requests.at(0), "X-Custom-Name"), QByteArray("v"));
        QVERIFY(headerOf(requests.at(0), "Content-Length").isNull());
        QVERIFY(headerOf(requests.at(0), "Content-Type").isNull());
        QVERIFY(requests.at(1).startsWith("POST /b "));
        QCOMPARE(headerOf(requests.at(1), "Content-Type"), QByteArray("application/json"));
        QVERIFY(requests.at(1).endsWith("\r\n\r\n{}"));
        QCOMPARE(headerOf(requests.at(2), "Content-Length"), QByteArray("0"));
        QVERIFY(headerOf(requests.at(2), "Content-Type").isNull());
        QVERIFY(headerOf(requests.at(2), "Expect").isNull());
    }

    void userInformationIsNeverSent()
    {
        LoopbackPeer peer([](const QByteArray &) { return reply(200, {}, {}); });
        URLSessionTransport transport(5);
        transport.send(plainGet(QStringLiteral("http://user:secret@127.0.0.1:%1/").arg(peer.port())));
        QVERIFY(headerOf(peer.requests().at(0), "Authorization").isNull());
    }

    void aReplyThatIsNotHttp()
    {
        LoopbackPeer peer([](const QByteArray &) { return QByteArray("garbage, not http\r\n\r\n"); });
        URLSessionTransport transport(5);
        for (const QString &url : {peer.url("/"), QStringLiteral("file:///etc/hostname")}) {
            try {
                transport.send(plainGet(url));
                QFAIL("a reply that is not HTTP must fail");
            } catch (const CalibreError &error) {
                QCOMPARE(error, CalibreError::transport("Réponse non HTTP"));
            }
        }
    }

    void failuresKeepTheirCause()
    {
        int closedPort = 0;
        {
            LoopbackPeer peer([](const QByteArray &) { return QByteArray(); });
            closedPort = peer.port();
        }
        URLSessionTransport transport(5);
        QCOMPARE(transportCode([&] { transport.send(plainGet(QStringLiteral("http://127.0.0.1:%1/").arg(closedPort))); }),
                 TransportError::Code::cannotConnectToHost);
        LoopbackPeer cut([](const QByteArray &) {
            return QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nshort");
        });
        QCOMPARE(transportCode([&] { transport.send(plainGet(cut.url())); }), TransportError::Code::networkConnectionLost);
    }

    // A server that never answers, after a bare request or one with a body:
    // the exchange times out at the transport's limit of silence, well
    // before a caller who waits a few seconds more gives up on it.
    void silenceTimesOut_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("GET") << QByteArray();
        QTest::newRow("POST with a body") << QByteArray(2000, 'x');
    }
    void silenceTimesOut()
    {
        QFETCH(QByteArray, body);
        LoopbackPeer peer([](const QByteArray &) { return QByteArray("HANG"); });
        URLSessionTransport transport(1);
        HTTPRequest request = plainGet(peer.url());
        if (!body.isEmpty())
            request = HTTPRequest { "POST", QUrl(peer.url()), {}, body };
        for (int attempt = 0; attempt < 2; ++attempt) {
            std::stop_source callerGivesUp;
            const std::jthread callerWaits([&callerGivesUp](std::stop_token answered) {
                std::mutex mutex;
                std::condition_variable_any wake;
                std::unique_lock lock(mutex);
                wake.wait_for(lock, answered, std::chrono::seconds(4), [] { return false; });
                if (!answered.stop_requested())
                    callerGivesUp.request_stop();
            });
            try {
                transport.send(request, callerGivesUp.get_token());
                QFAIL("a server that never answers must time out");
            } catch (const OperationCancelled &) {
                QFAIL("the exchange outlived its limit of silence by seconds");
            } catch (const TransportError &error) {
                QCOMPARE(error.code(), TransportError::Code::timedOut);
                QCOMPARE(error.localizedDescription(), QStringLiteral("Le serveur ne répond pas (délai dépassé)."));
            }
        }
    }

    void cancellationEndsTheExchange()
    {
        // The stop comes once the server holds the request, silent: the
        // exchange under way ends, well before the transport's time-out.
        std::stop_source stopper;
        LoopbackPeer peer([&](const QByteArray &) {
            stopper.request_stop();
            return QByteArray("HANG");
        });
        URLSessionTransport transport(30);
        QElapsedTimer clock;
        clock.start();
        QVERIFY_THROWS_EXCEPTION(OperationCancelled, transport.send(plainGet(peer.url()), stopper.get_token()));
        QVERIFY(clock.elapsed() < 10000);
        QCOMPARE(peer.requests().size(), 1);
        QVERIFY_THROWS_EXCEPTION(OperationCancelled, transport.send(plainGet(peer.url()), stopper.get_token()));
    }

    void bodiesAreCappedExceptDownloads()
    {
        LoopbackPeer peer([](const QByteArray &) { return reply(200, {}, QByteArray(100, 'x')); });
        URLSessionTransport transport(5);
        HTTPRequest capped = plainGet(peer.url());
        capped.maxResponseBytes = 10;
        QCOMPARE(expectKind(transport, capped), std::optional(CalibreError::Kind::transport));
        HTTPRequest unlimited = capped;
        unlimited.maxResponseBytes = HTTPRequest::unlimitedResponse;
        QCOMPARE(transport.send(unlimited).body.size(), 100);
    }

    // A successful body goes to the destination as it arrives, uncapped; any
    // other reply stays in memory, capped as usual, and the destination
    // receives nothing.
    void streamingSendsOnlySuccessfulBodiesToTheDestination_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("streamed");
        QTest::newRow("200") << 200 << true;
        QTest::newRow("206") << 206 << true;
        QTest::newRow("404") << 404 << false;
        QTest::newRow("401") << 401 << false;
    }
    void streamingSendsOnlySuccessfulBodiesToTheDestination()
    {
        QFETCH(int, status);
        QFETCH(bool, streamed);
        const QByteArray body(3 * 1024 * 1024 + 17, 'b');
        LoopbackPeer peer([&](const QByteArray &) { return reply(status, "", body); });
        URLSessionTransport transport(5);
        HTTPRequest request = plainGet(peer.url("/get/pdf/1"));
        request.maxResponseBytes = 1024 * 1024;
        QBuffer destination;
        destination.open(QIODevice::WriteOnly);
        if (streamed) {
            const HTTPResponse response = transport.sendInto(request, destination);
            QCOMPARE(response.status, status);
            QVERIFY(response.body.isEmpty());
            QCOMPARE(destination.data(), body);
        } else {
            // The usual cap still guards a body kept in memory.
            QVERIFY_THROWS_EXCEPTION(CalibreError, transport.sendInto(request, destination));
            QVERIFY(destination.data().isEmpty());
            const QByteArray small = "refusé";
            LoopbackPeer smallPeer([&](const QByteArray &) { return reply(status, "", small); });
            const HTTPResponse response = transport.sendInto(plainGet(smallPeer.url("/get/pdf/1")), destination);
            QCOMPARE(response.body, small);
            QVERIFY(destination.data().isEmpty());
        }
    }

    void streamingFailuresKeepTheirCause()
    {
        URLSessionTransport transport(5);
        // The peer closes the connection before the announced length.
        LoopbackPeer cut([](const QByteArray &) {
            return QByteArray(
                "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\nConnection: close\r\n\r\nle début");
        });
        QBuffer destination;
        destination.open(QIODevice::WriteOnly);
        QCOMPARE(transportCode([&] { transport.sendInto(plainGet(cut.url("/get/pdf/1")), destination); }),
            TransportError::Code::networkConnectionLost);

        // A destination that refuses the bytes ends the exchange.
        LoopbackPeer whole([](const QByteArray &) { return reply(200, "", "contenu"); });
        QBuffer readOnly;
        readOnly.open(QIODevice::ReadOnly);
        QTest::ignoreMessage(QtWarningMsg, "QIODevice::write (QBuffer): ReadOnly device");
        QCOMPARE(transportCode([&] { transport.sendInto(plainGet(whole.url("/get/pdf/1")), readOnly); }),
            TransportError::Code::other);
    }

    void redirectsKeepAuthorizationAtHomeOnly()
    {
        LoopbackPeer elsewhere([](const QByteArray &) { return reply(200, {}, "there"); });
        const QByteArray away = elsewhere.url("/landing").toUtf8();
        LoopbackPeer home([&](const QByteArray &request) {
            if (request.startsWith("GET /same "))
                return reply(302, "Location: /final\r\n", {});
            if (request.startsWith("GET /away "))
                return reply(307, "Location: " + away + "\r\n", {});
            if (request.startsWith("POST /form "))
                return reply(303, "Location: /final\r\n", {});
            return reply(200, {}, "here");
        });
        URLSessionTransport transport(5);
        HTTPRequest same = plainGet(home.url("/same"));
        same.headers.insert("Authorization", "Basic x");
        QCOMPARE(transport.send(same).body, QByteArray("here"));
        QCOMPARE(headerOf(home.requests().at(1), "Authorization"), QByteArray("Basic x"));

        HTTPRequest away307 = plainGet(home.url("/away"));
        away307.headers.insert("Authorization", "Basic x");
        QCOMPARE(transport.send(away307).body, QByteArray("there"));
        QVERIFY(headerOf(elsewhere.requests().at(0), "Authorization").isNull());

        transport.send(HTTPRequest{"POST", QUrl(home.url("/form")), {{"Content-Type", "application/json"}}, QByteArray("{}")});
        const QByteArray followed = home.requests().last();
        QVERIFY(followed.startsWith("GET /final "));
        QVERIFY(headerOf(followed, "Content-Type").isNull());
    }

    void successRange()
    {
        QVERIFY((HTTPResponse{200, {}, {}}.isSuccess()));
        QVERIFY((HTTPResponse{299, {}, {}}.isSuccess()));
        QVERIFY(!(HTTPResponse{199, {}, {}}.isSuccess()));
        QVERIFY(!(HTTPResponse{300, {}, {}}.isSuccess()));
    }

private:
    // The kind of the CalibreError the send throws; none when it succeeds.
    static std::optional<CalibreError::Kind> expectKind(
        URLSessionTransport &transport, const HTTPRequest &request)
    {
        try {
            transport.send(request);
        } catch (const CalibreError &error) {
            return error.kind();
        }
        return std::nullopt;
    }
};

LIRABEL_TEST(TransportTests);
#include "tst_Transport.moc"
