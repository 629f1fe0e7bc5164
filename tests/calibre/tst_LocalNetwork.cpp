#include "CalibreKit/AuthenticationCache.h"
#include "CalibreKit/CalibreError.h"
#include "CalibreKit/LocalNetwork.h"
#include "LirabelUI/core/AppSettings.h"
#include "tests/support/TestRegistry.h"

#include <QtTest>

using namespace CalibreKit;

// One rule for the user's own network: the settings pick plain http for
// exactly the hosts to which the authentication sends a Basic password in
// clear, so a server the settings accept is never refused afterwards.
class LocalNetworkTests : public QObject
{
    Q_OBJECT
private slots:
    void oneRuleForSettingsAndAuthentication_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("local");
        const auto row
            = [](const char *host, bool local) { QTest::newRow(host) << QString::fromLatin1(host) << local; };
        // Addresses in the loopback, private and link-local ranges, read as addresses.
        for (const char *host : { "127.0.0.1", "127.255.0.9", "10.0.0.2", "10.255.255.255", "172.16.0.1",
                 "172.31.255.1", "192.168.1.20", "169.254.3.4", "[::1]", "::1", "[fd00::5]", "fc00::1",
                 "[fe80::1]", "febf::1", "::ffff:192.168.1.2" })
            row(host, true);
        // Names of the home network.
        for (const char *host : { "localhost", "LOCALHOST", "app.localhost", "mac.local", "nas.lan",
                 "NAS.Lan", "box.home", "srv.internal", "nas.lan." })
            row(host, true);
        // Public addresses, ranges' neighbours, and names that only look local.
        for (const char *host : { "8.8.8.8", "11.0.0.1", "172.15.0.1", "172.32.0.1", "192.169.0.1",
                 "169.255.0.1", "128.0.0.1", "[2001:db8::1]", "fec0::1", "::ffff:8.8.8.8", "10.example.com",
                 "127.0.0.1.example.com", "192.168.1.1.nip.io", "172..20.0.1", "172.a.0.1", "172.",
                 "books.example.org", "localhost.example.org", "local", "lan", ".lan", "mylan",
                 "nas.lan.example.org", "notlocal", "" })
            row(host, false);
    }
    void oneRuleForSettingsAndAuthentication()
    {
        QFETCH(QString, host);
        QFETCH(bool, local);
        QCOMPARE(isLocalHost(host), local);
        if (host.isEmpty() || (host.contains(u':') && !host.startsWith(u'[')))
            return; // not an address a user can type or a URL can hold as is

        QCOMPARE(AppSettings::defaultScheme(host + QStringLiteral("/calibre")),
            local ? QStringLiteral("http") : QStringLiteral("https"));

        const QUrl root(QStringLiteral("http://") + host + QStringLiteral(":8080/"));
        if (!root.isValid())
            return; // no request can go to such a host
        const CalibreServer server { root,
            CalibreServer::Credentials { QStringLiteral("u"), QStringLiteral("p") }, {} };
        const HTTPRequest request { QStringLiteral("GET"),
            root.resolved(QUrl(QStringLiteral("ajax/library-info"))), {}, std::nullopt };
        AuthenticationCache cache;
        QVERIFY(cache.learnChallenge(
            401, { { QStringLiteral("www-authenticate"), QStringLiteral("Basic") } }, request, server));
        try {
            const AuthorizationHeader header = cache.authorizationHeader(request, server);
            QVERIFY(local);
            QCOMPARE(header.value, std::optional<QString>(QStringLiteral("Basic dTpw")));
        } catch (const CalibreError &error) {
            QVERIFY2(!local, qPrintable(error.localizedDescription()));
            QCOMPARE(error.kind(), CalibreError::Kind::insecureAuthentication);
        }
    }
};

LIRABEL_TEST(LocalNetworkTests);
#include "tst_LocalNetwork.moc"
