#include "CalibreKit/AuthenticationCache.h"
#include "CalibreKit/CalibreError.h"
#include "CalibreKit/DigestAuthentication.h"
#include "tests/support/TestRegistry.h"

#include <QtTest>

using namespace CalibreKit;

namespace {
const QString challengeHeader =
    QStringLiteral("Digest realm=\"calibre\", nonce=\"n1\", algorithm=\"MD5\", qop=\"auth\"");

HTTPRequest get(const QString &url)
{
    return HTTPRequest{"GET", QUrl(url), {}, std::nullopt};
}

CalibreServer serverAt(const QString &url, const QString &user = "u", const QString &password = "p")
{
    return CalibreServer{QUrl(url), CalibreServer::Credentials{user, password}, std::nullopt};
}

QMap<QString, QString> challenge(const QString &value)
{
    return {{"www-authenticate", value}};
}

QString parameter(const QString &header, const QString &name)
{
    return parseAuthParameters(header.mid(7)).value(name);
}
} // namespace

class DigestTests : public QObject
{
    Q_OBJECT
private slots:
    void parsesParameterLists()
    {
        const auto parameters = parseAuthParameters(" Realm=\"a,b=c\" ,nonce=x, realm2 = \"y\", nonce=z");
        QCOMPARE(parameters.value("realm"), QStringLiteral("a,b=c"));
        QCOMPARE(parameters.value("nonce"), QStringLiteral("z"));
        QCOMPARE(parameters.value("realm2"), QStringLiteral("y"));
    }

    void readsChallenges()
    {
        const auto plain = DigestChallenge::fromHeader("Digest realm=\"r\", nonce=\"n\"");
        QVERIFY(plain);
        QCOMPARE(plain->algorithm, QStringLiteral("MD5"));
        QVERIFY(!plain->qop && !plain->opaque);
        QVERIFY(!DigestChallenge::fromHeader("Digest realm=\"r\""));
        QVERIFY(!DigestChallenge::fromHeader("Basic realm=\"r\", Digest realm=\"r\", nonce=\"n\""));
    }

    void qualityOfProtection_data()
    {
        QTest::addColumn<QString>("qop");
        QTest::addColumn<bool>("supported");
        QTest::newRow("auth and auth-int") << "auth,auth-int" << true;
        QTest::newRow("spaced") << " auth-int , auth " << true;
        QTest::newRow("auth-int alone") << "auth-int" << false;
        QTest::newRow("capitals") << "AUTH" << false;
    }
    void qualityOfProtection()
    {
        QFETCH(QString, qop);
        QFETCH(bool, supported);
        DigestChallenge challenge{"r", "n", qop, std::nullopt, "MD5"};
        QCOMPARE(challenge.supportsAuthQop(), supported);
    }

    void answersTheRfcExample()
    {
        // RFC 2617, section 3.5.
        const DigestChallenge challenge{"testrealm@host.com", "dcd98b7102dd2f0e8b11d0f600bfb0c093", "auth,auth-int",
                                        "5ccc069c403ebaf9f0171e9517f40e41", "MD5"};
        const DigestAuthenticator authenticator{challenge, "Mufasa", "Circle Of Life"};
        const QString header = *authenticator.authorization("GET", "/dir/index.html", 1, QString("0a4f113b"));
        QCOMPARE(header,
                 QStringLiteral("Digest username=\"Mufasa\", realm=\"testrealm@host.com\", "
                                "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", uri=\"/dir/index.html\", "
                                "algorithm=MD5, qop=auth, nc=00000001, cnonce=\"0a4f113b\", "
                                "response=\"6629fae49393a05397450978507c4ef1\", "
                                "opaque=\"5ccc069c403ebaf9f0171e9517f40e41\""));
    }

    void answersWithoutQop()
    {
        const DigestAuthenticator authenticator{{"r", "n", std::nullopt, std::nullopt, "md5"}, "u", "p"};
        const QString header = *authenticator.authorization("GET", "/", 3);
        QVERIFY(!header.contains("nc=") && !header.contains("cnonce="));
        QVERIFY(header.contains("algorithm=md5"));
        const QString ha1 = md5Hex("u:r:p");
        QCOMPARE(parameter(header, "response"), md5Hex(ha1 + ":n:" + md5Hex("GET:/")));
    }

    void sessionVariantUsesTheSessionKey()
    {
        const DigestAuthenticator authenticator{{"r", "n", QString("auth"), std::nullopt, "MD5-sess"}, "u", "p"};
        const QString header = *authenticator.authorization("GET", "/x", 1, QString("c"));
        const QString ha1 = md5Hex(md5Hex("u:r:p") + ":n:c");
        QCOMPARE(parameter(header, "response"), md5Hex(ha1 + ":n:00000001:c:auth:" + md5Hex("GET:/x")));
        QVERIFY(header.contains("algorithm=MD5-sess"));
    }

    void refusesOtherAlgorithms()
    {
        for (const QString algorithm : {"SHA-256", "MD5-other"}) {
            const DigestAuthenticator authenticator{{"r", "n", std::nullopt, std::nullopt, algorithm}, "u", "p"};
            QVERIFY(!authenticator.authorization("GET", "/", 1));
        }
    }

    void escapesQuotedValues()
    {
        const DigestAuthenticator authenticator{{"re\"alm", "n", std::nullopt, std::nullopt, "MD5"}, "a\"b\\c", "p"};
        const QString header = *authenticator.authorization("GET", "/", 1);
        QVERIFY(header.contains(QStringLiteral("username=\"a\\\"b\\\\c\"")));
        QVERIFY(header.contains(QStringLiteral("realm=\"re\\\"alm\"")));
    }

    void clientNoncesAreFresh()
    {
        const QString a = makeCnonce();
        QCOMPARE(a.size(), 16);
        QVERIFY(a != makeCnonce());
    }

    void requestURIs()
    {
        QCOMPARE(requestURI(QUrl("http://h:8080")), QStringLiteral("/"));
        QCOMPARE(requestURI(QUrl("http://h/a%20b?q=C%2B%2B#f")), QStringLiteral("/a%20b?q=C%2B%2B"));
    }
};

class AuthenticationCacheTests : public QObject
{
    Q_OBJECT
private slots:
    void nothingBeforeTheFirstChallenge()
    {
        AuthenticationCache cache;
        QVERIFY(!cache.authorizationHeader(get("http://h/"), serverAt("http://h")).value);
    }

    void digestCountsAnswersPerChallenge()
    {
        AuthenticationCache cache;
        const auto server = serverAt("http://h");
        QVERIFY(cache.learnChallenge(401, challenge(challengeHeader), get("http://h/"), server));
        QCOMPARE(parameter(*cache.authorizationHeader(get("http://h/a"), server).value, "nc"), QString("00000001"));
        QCOMPARE(parameter(*cache.authorizationHeader(get("http://h/a"), server).value, "nc"), QString("00000002"));
        QVERIFY(!cache.learnChallenge(401, challenge(challengeHeader), get("http://h/"), server));
        QCOMPARE(parameter(*cache.authorizationHeader(get("http://h/a"), server).value, "nc"), QString("00000001"));
        QVERIFY(cache.learnChallenge(401, challenge(QString(challengeHeader).replace("n1", "n2")), get("http://h/"), server));
    }

    void ignoresWhatIsNoChallenge()
    {
        AuthenticationCache cache;
        const auto server = serverAt("http://h");
        QVERIFY(!cache.learnChallenge(403, challenge(challengeHeader), get("http://h/"), server));
        QVERIFY(!cache.learnChallenge(401, {}, get("http://h/"), server));
        QVERIFY(!cache.learnChallenge(401, challenge("Bearer x"), get("http://h/"), server));
        QVERIFY(!cache.scheme());
        QVERIFY(cache.learnChallenge(400, {{"WWW-Authenticate", "Basic"}}, get("http://h/"), server));
    }

    void basicFirstIsBasic()
    {
        AuthenticationCache cache;
        const auto server = CalibreServer{QUrl("http://127.0.0.1:8080"), CalibreServer::Credentials{"u", ""}, {}};
        QVERIFY(cache.learnChallenge(401, challenge("Basic realm=\"x\", Digest realm=\"r\", nonce=\"n\""),
                                     get("http://127.0.0.1:8080/"), server));
        QCOMPARE(std::get<BasicScheme>(*cache.scheme()).realm, std::optional<QString>("x"));
        QCOMPARE(*cache.authorizationHeader(get("http://127.0.0.1:8080/a"), server).value, QStringLiteral("Basic dTo="));
    }

    void basicIsNeverSentInClearToADistantHost()
    {
        AuthenticationCache cache;
        const auto server = serverAt("http://books.example.org", "u", "s3cr3t");
        cache.learnChallenge(401, challenge("Basic realm=\"x\""), get("http://books.example.org/"), server);
        try {
            cache.authorizationHeader(get("http://books.example.org/a"), server);
            QFAIL("Basic over plain http to a distant host must be refused");
        } catch (const CalibreError &error) {
            QCOMPARE(error.kind(), CalibreError::Kind::insecureAuthentication);
            QVERIFY(!error.localizedDescription().contains("s3cr3t"));
        }
        AuthenticationCache secure;
        const auto tls = serverAt("https://books.example.org");
        secure.learnChallenge(401, challenge("Basic"), get("https://books.example.org/"), tls);
        QVERIFY(secure.authorizationHeader(get("https://books.example.org/a"), tls).value);
    }

    void schemeBelongsToItsOriginAndAccount()
    {
        AuthenticationCache cache;
        const auto server = serverAt("http://127.0.0.1:1");
        cache.learnChallenge(401, challenge("Basic"), get("http://127.0.0.1:1/"), server);
        QVERIFY(cache.authorizationHeader(get("http://127.0.0.1:1/a"), server).value);
        // Another port is another server: it must ask first.
        QVERIFY(!cache.authorizationHeader(get("http://127.0.0.1:2/a"), serverAt("http://127.0.0.1:2")).value);
        QVERIFY(!cache.scheme());
        cache.learnChallenge(401, challenge("Basic"), get("http://127.0.0.1:1/"), server);
        QVERIFY(!cache.authorizationHeader(get("http://127.0.0.1:1/a"), serverAt("http://127.0.0.1:1", "u", "other")).value);
    }

    void refusesControlCharacters()
    {
        AuthenticationCache cache;
        const auto server = serverAt("http://127.0.0.1", "u", "p\r\nX-Evil: 1");
        cache.learnChallenge(401, challenge(challengeHeader), get("http://127.0.0.1/"), server);
        try {
            cache.authorizationHeader(get("http://127.0.0.1/a"), server);
            QFAIL("a control character in the password must be refused before sending");
        } catch (const CalibreError &error) {
            QCOMPARE(error.kind(), CalibreError::Kind::invalidCredentials);
        }
    }

    void unsupportedAlgorithmSendsNothing()
    {
        AuthenticationCache cache;
        const auto server = serverAt("http://h");
        cache.learnChallenge(401, challenge("Digest realm=\"r\", nonce=\"n\", algorithm=SHA-256"), get("http://h/"), server);
        QVERIFY(!cache.authorizationHeader(get("http://h/a"), server).value);
    }
};

LIRABEL_TEST(DigestTests);
LIRABEL_TEST(AuthenticationCacheTests);
#include "tst_Authentication.moc"
