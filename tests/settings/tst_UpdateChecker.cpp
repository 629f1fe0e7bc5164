/*
 * Tests the update check from the inside out: comparing version texts, decoding a feed, deciding
 * whether a release is offered, and finally fetching the feed over the network. The first tests
 * hand feeds straight to the decoder or to consider(), while the last ones call check() and wait
 * for checkFinished before they look at available(). The state shared within a test is a settings
 * file in a temporary environment, where the checker remembers the version the user dismissed. It
 * is made anew for each data row, so no row sees what another one remembered.
 */
#include "CalibreKit/URLSessionTransport.h"
#include "LirabelUI/settings/UpdateChecker.h"
#include "LirabelUI/settings/VersionNumber.h"
#include "tests/settings/LoopbackHttpsPeer.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestRegistry.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

namespace {

// JSON written with single quotes, for readable tables.
QByteArray json(const char *text)
{
    // Each apostrophe becomes a double quote, so the text passed in cannot hold one as part of a
    // value.
    return QByteArray(text).replace('\'', '"');
}

QByteArray linuxFeed(const QString &version, const QString &url = QStringLiteral("https://lirabel.app/linux"))
{
    // Both values go into the JSON as they are, without escaping, so a quote or a backslash in
    // them would change the document. The two-argument arg() replaces both places in one pass, so
    // a percent sign in the version cannot catch the address.
    return QStringLiteral("{\"platforms\":{\"linux\":{\"version\":\"%1\",\"url\":\"%2\"}}}")
        .arg(version, url)
        .toUtf8();
}

} // namespace

// The feed format, the version order, the offer's rules and the fetch over
// real TLS against a loopback peer whose certificate the test trusts.
class UpdateCheckerTests : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<QSettings> m_defaults;

    // For tests that only call consider() or dismiss(): the constructor wants a transport, but
    // these tests never call check().
    std::shared_ptr<CalibreKit::HTTPTransport> unusedTransport()
    {
        return std::make_shared<CalibreKit::URLSessionTransport>(5.0);
    }

private slots:
    // Qt Test runs this before each test function and again for each data row.
    void init()
    {
        m_env = std::make_unique<TestEnvironment>();
        m_defaults = std::make_unique<QSettings>(m_env->path("defaults.ini"), QSettings::IniFormat);
    }
    void cleanup()
    {
        // The settings go first: QSettings writes pending changes to its file when destroyed, and
        // that file lies inside the environment.
        m_defaults.reset();
        m_env.reset();
    }

    void versionOrder_data()
    {
        QTest::addColumn<QString>("running");
        QTest::addColumn<QString>("feed");
        QTest::addColumn<bool>("newer");
        QTest::newRow("trailing zero") << "1.2"
                                       << "1.2.0" << false;
        QTest::newRow("patch") << "1.2"
                               << "1.2.1" << true;
        QTest::newRow("numeric order") << "1.9"
                                       << "1.10" << true;
        // A piece that is not wholly a number counts as 0, so 1.3b compares as 1.0 and is older
        // than 1.2.
        QTest::newRow("suffix counts 0") << "1.2"
                                         << "1.3b" << false;
        QTest::newRow("letters only") << "1.0"
                                      << "beta2" << false;
        // Empty pieces are skipped, which makes this 1.3. Counted as 0 it would be 1.0.3 and not
        // newer than 1.2.
        QTest::newRow("empty pieces") << "1.2"
                                      << "1..3" << true;
        // The second piece does not fit the integer type and counts as 0, so this too compares as
        // 1.0.
        QTest::newRow("overflow counts 0") << "1.2"
                                           << "1.99999999999999999999" << false;
        // A leading plus sign is accepted, so the piece reads as 3.
        QTest::newRow("signed piece") << "1.2"
                                      << "1.+3" << true;
        QTest::newRow("equal") << "2.0"
                               << "2.0" << false;
    }

    void versionOrder()
    {
        QFETCH(QString, running);
        QFETCH(QString, feed);
        QFETCH(bool, newer);
        // The feed's version is the first argument and the running one the second; swapping them
        // would turn the answer round.
        QCOMPARE(VersionNumber::isNewer(feed, running), newer);
    }

    void releaseOfThisPlatform_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("version"); // empty: none
        QTest::newRow("platforms first") << json("{'platforms':{'linux':{'version':'2.0','url':'https://a/"
                                                 "l'}}, 'version':'3.0','urls':{'linux':'https://a/t'}}")
                                         << "2.0";
        // A platforms object without linux is no error: the release then comes from the top-level
        // version and the linux entry of urls.
        QTest::newRow("top-level pair when platforms lack linux") << json(
            "{'platforms':{'ios':{'version':'9','url':'https://a/i'}}, "
            "'version':'3.0','urls':{'linux':'https://a/t'}}") << "3.0";
        // An incomplete linux entry does not fall back to the top-level pair, although that pair
        // would be complete here.
        QTest::newRow("linux release without url spoils all") << json(
            "{'platforms':{'linux':{'version':'2.0'}},'version':'3.0','urls':{'linux':'https://a/t'}}")
                                                              << "";
        // An incomplete entry for another platform also leaves Linux without a release.
        QTest::newRow("macos release without url spoils all") << json(
            "{'platforms':{'macos':{'version':'2.0'}},'version':'3.0','urls':{'linux':'https://a/t'}}")
                                                              << "";
        QTest::newRow("only macos") << json("{'version':'3.0','urls':{'macos':'https://a/m'}}") << "";
        QTest::newRow("version of wrong type") << json("{'version':3,'urls':{'linux':'https://a/t'}}") << "";
        // A null platforms member is treated like an absent one, so the top-level pair is used.
        QTest::newRow("null members")
            << json("{'platforms':null,'version':'3.0','urls':{'linux':'https://a/t'}}") << "3.0";
        QTest::newRow("not json") << QByteArray("<html>") << "";
        QTest::newRow("array") << QByteArray("[]") << "";
    }

    void releaseOfThisPlatform()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, version);
        const auto feed = Appcast::decode(json);
        // A feed that cannot be decoded and a feed with no release for this platform both end as
        // an empty version, which is how the table writes "none".
        const auto release = feed ? feed->currentPlatformRelease() : std::nullopt;
        QCOMPARE(release ? release->version : QString(), version);
    }

    void offerRules_data()
    {
        QTest::addColumn<QString>("running");
        QTest::addColumn<QString>("remembered");
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("offered");
        QTest::newRow("newer") << "1.2"
                               << "" << linuxFeed("1.3") << true;
        QTest::newRow("remembered") << "1.2"
                                    << "1.3" << linuxFeed("1.3") << false;
        // The remembered version is compared as text. 1.3.0 equals 1.3 as a number, but the texts
        // differ, so it is offered again.
        QTest::newRow("remembered text differs") << "1.2"
                                                 << "1.3" << linuxFeed("1.3.0") << true;
        QTest::newRow("store page over http") << "1.2"
                                              << "" << linuxFeed("1.3", "http://lirabel.app/l") << false;
        QTest::newRow("store page of another scheme") << "1.2"
                                                      << "" << linuxFeed("1.3", "file:///bin/sh") << false;
        // The number alone would pass: 0<b> counts as 0, giving 2.0 against 1.2. The offer is
        // refused for the characters in the text.
        QTest::newRow("version text with markup") << "1.2"
                                                  << "" << linuxFeed("2.0<b>") << false;
        QTest::newRow("version text too long") << "1.2"
                                               << "" << linuxFeed(QString(33, u'9')) << false;
        // A running version of 0 is older than any feed version with a piece above 0, so 0.1 is
        // offered.
        QTest::newRow("unknown running version") << "0"
                                                 << "" << linuxFeed("0.1") << true;
    }

    void offerRules()
    {
        QFETCH(QString, running);
        QFETCH(QString, remembered);
        QFETCH(QByteArray, json);
        QFETCH(bool, offered);
        // Written before the checker is built, so it is found whether the checker reads it at
        // construction or later.
        if (!remembered.isEmpty())
            m_defaults->setValue("lirabel.update.lastPromptedVersion", remembered);
        UpdateChecker checker(unusedTransport(), m_defaults.get(), running);
        const auto feed = Appcast::decode(json);
        // These rows are about the offer, not the format, so each feed must decode; the check also
        // guards the dereference below.
        QVERIFY(feed);
        checker.consider(*feed);
        QCOMPARE(checker.available().has_value(), offered);
    }

    void dismissRemembersTheOfferedVersion()
    {
        UpdateChecker checker(unusedTransport(), m_defaults.get(), QStringLiteral("1.2"));
        QSignalSpy changed(&checker, &UpdateChecker::availableChanged);
        checker.consider(*Appcast::decode(linuxFeed("1.3")));
        checker.consider(*Appcast::decode(linuxFeed("1.3")));
        // Considering the same release twice announces it once.
        QCOMPARE(changed.count(), 1);
        checker.dismiss();
        QVERIFY(!checker.available());
        QCOMPARE(m_defaults->value("lirabel.update.lastPromptedVersion").toString(), QStringLiteral("1.3"));
        // 1.3 is now the remembered version and stays hidden, while 1.4 below is offered because
        // only the dismissed text is held back.
        checker.consider(*Appcast::decode(linuxFeed("1.3")));
        QVERIFY(!checker.available());
        checker.consider(*Appcast::decode(linuxFeed("1.4")));
        QCOMPARE(checker.available()->version, QStringLiteral("1.4"));
    }

    void fetchOverTrustedTls_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("location");
        QTest::addColumn<bool>("offered");
        QTest::newRow("offer") << 200 << linuxFeed("9.0") << QByteArray() << true;
        QTest::newRow("error page with a feed") << 500 << linuxFeed("9.0") << QByteArray() << false;
        QTest::newRow("not found") << 404 << QByteArray("missing") << QByteArray() << false;
        QTest::newRow("not json") << 200 << QByteArray("<html>hello</html>") << QByteArray() << false;
        // Trailing spaces are legal in JSON, so this would still decode to a newer version. Its
        // length alone, the feed plus the full cap, makes it fail.
        QTest::newRow("body over the cap")
            << 200 << linuxFeed("9.0") + QByteArray(UpdateChecker::maximumFeedBytes, ' ') << QByteArray()
            << false;
        QTest::newRow("redirect down to http")
            << 302 << QByteArray() << QByteArray("http://127.0.0.1:9/feed.json") << false;
        // The location has no host, so it resolves against the peer's own https address and
        // reaches the /feed.json reply below.
        QTest::newRow("redirect over https") << 302 << QByteArray() << QByteArray("/feed.json") << true;
    }

    void fetchOverTrustedTls()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, location);
        QFETCH(bool, offered);
        // The handler reads the row's values by reference. They are declared before the peer and
        // so outlive it.
        LoopbackHttpsPeer peer([&](const QByteArray &path) {
            // The target of the https redirect. It answers with a good feed whatever the row says,
            // or the redirect row would be sent round again.
            if (path == "/feed.json")
                return LoopbackHttpsPeer::Reply { 200, linuxFeed("9.0"), {} };
            LoopbackHttpsPeer::Reply reply { status, body, {} };
            if (!location.isEmpty())
                reply.headers.insert("Location", location);
            return reply;
        });
        QVERIFY(peer.isReady());
        // The peer's certificate file is passed as trusted, which lets the TLS handshake succeed
        // without touching the system's authorities.
        auto transport = std::make_shared<CalibreKit::URLSessionTransport>(10.0, peer.certificateFile());
        UpdateChecker checker(transport, m_defaults.get(), QStringLiteral("1.0"), peer.url("/appcast.json"));
        // The spy is connected before check() so that the signal cannot be missed.
        QSignalSpy finished(&checker, &UpdateChecker::checkFinished);
        checker.check();
        QVERIFY(finished.wait(30000));
        QCOMPARE(checker.available().has_value(), offered);
        if (offered)
            QCOMPARE(checker.available()->storeURL, QUrl(QStringLiteral("https://lirabel.app/linux")));
    }

    void untrustedCertificateGivesNoOffer()
    {
        LoopbackHttpsPeer peer([](const QByteArray &) {
            return LoopbackHttpsPeer::Reply { 200, linuxFeed("9.0"), {} };
        });
        QVERIFY(peer.isReady());
        // The system's authorities do not know the peer's certificate.
        UpdateChecker checker(std::make_shared<CalibreKit::URLSessionTransport>(10.0), m_defaults.get(),
            QStringLiteral("1.0"), peer.url("/appcast.json"));
        QSignalSpy finished(&checker, &UpdateChecker::checkFinished);
        checker.check();
        QVERIFY(finished.wait(30000));
        QVERIFY(!checker.available());
    }

    void plainHttpFeedIsNeverRequested()
    {
        // A plain listener that would serve a newer version: every connection
        // made to it is counted, whatever the client then sends.
        QTcpServer plainPeer;
        // No port is given, so the system picks a free one and suites running side by side do not
        // collide.
        QVERIFY(plainPeer.listen(QHostAddress::LocalHost));
        int connections = 0;
        connect(&plainPeer, &QTcpServer::newConnection, &plainPeer, [&] {
            // One signal can stand for several waiting connections, so the queue is emptied each
            // time and the count stays exact.
            while (QTcpSocket *socket = plainPeer.nextPendingConnection()) {
                ++connections;
                const QByteArray body = linuxFeed("9.0");
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n"
                              "Content-Length: "
                    + QByteArray::number(body.size()) + "\r\n\r\n" + body);
                // Closes only after the written bytes have gone out, so a client would receive the
                // whole answer.
                socket->disconnectFromHost();
            }
        });
        const QUrl plain(QStringLiteral("http://127.0.0.1:%1/appcast.json").arg(plainPeer.serverPort()));
        UpdateChecker checker(
            std::make_shared<CalibreKit::URLSessionTransport>(10.0), m_defaults.get(), QStringLiteral("1.0"), plain);
        QSignalSpy finished(&checker, &UpdateChecker::checkFinished);
        checker.check();
        // A refused address still ends with checkFinished. The wait also runs the event loop, in
        // which the listener would notice a connection.
        QVERIFY(finished.wait(10000));
        QVERIFY(!checker.available());
        // Had the request gone out, its connection was counted before the
        // answer could come back.
        QCOMPARE(connections, 0);
    }

    void feedAddressIsHttps() { QCOMPARE(UpdateChecker::feedURL().scheme(), QStringLiteral("https")); }
};

LIRABEL_TEST(UpdateCheckerTests);
#include "tst_UpdateChecker.moc"
