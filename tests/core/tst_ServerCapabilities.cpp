#include "LirabelUI/core/ServerCapabilities.h"
#include "tests/support/TestRegistry.h"

#include <QtTest>

class ServerCapabilitiesTests : public QObject
{
    Q_OBJECT
private slots:
    void summary_data()
    {
        QTest::addColumn<ServerCapabilities>("capabilities");
        QTest::addColumn<QString>("summary");
        QTest::newRow("full server") << ServerCapabilities::all()
                                     << QStringLiteral("Catalogue, conversion, recherche et positions disponibles");
        QTest::newRow("nothing") << ServerCapabilities{}
                                 << QStringLiteral("Catalogue OPDS seulement — ni conversion ni synchronisation");
        QTest::newRow("no catalogue, conversion") << ServerCapabilities{false, true, true, true}
                                 << QStringLiteral("Catalogue OPDS seulement — ni conversion ni synchronisation");
        QTest::newRow("catalogue only") << ServerCapabilities{true, false, false, false}
                                        << QStringLiteral("Capacités limitées");
        QTest::newRow("catalogue, search, sync") << ServerCapabilities{true, false, true, true}
                                                 << QStringLiteral("Capacités limitées");
        // An anonymous calibre-server: positions are not claimed.
        QTest::newRow("full server, no sync")
            << ServerCapabilities{true, true, true, false}
            << QStringLiteral("Catalogue, conversion et recherche disponibles — positions synchronisées avec un "
                              "compte seulement");
    }

    void summary()
    {
        QFETCH(ServerCapabilities, capabilities);
        QFETCH(QString, summary);
        QCOMPARE(capabilities.summary(), summary);
    }

    void flavours_data()
    {
        using CalibreKit::ServerFlavor;
        QTest::addColumn<ServerFlavor>("flavor");
        QTest::addColumn<bool>("hasAccount");
        QTest::addColumn<ServerCapabilities>("expected");
        QTest::newRow("calibre-server, account") << ServerFlavor::calibreServer << true << ServerCapabilities::all();
        // calibre-server takes anonymous pushes but never gives them back.
        QTest::newRow("calibre-server, anonymous")
            << ServerFlavor::calibreServer << false << ServerCapabilities{true, true, true, false};
        QTest::newRow("Calibre-Web, account") << ServerFlavor::calibreWeb << true << ServerCapabilities{};
        QTest::newRow("Calibre-Web, anonymous") << ServerFlavor::calibreWeb << false << ServerCapabilities{};
        QTest::newRow("unknown") << ServerFlavor::unknown << true << ServerCapabilities{};
    }
    void flavours()
    {
        QFETCH(CalibreKit::ServerFlavor, flavor);
        QFETCH(bool, hasAccount);
        QFETCH(ServerCapabilities, expected);
        QCOMPARE(ServerCapabilities::forFlavor(flavor, hasAccount), expected);
    }

    void equalValuesHashAlike()
    {
        const ServerCapabilities a{true, false, true, false};
        const ServerCapabilities b{true, false, true, false};
        QCOMPARE(a, b);
        QCOMPARE(qHash(a, 7), qHash(b, 7));
        QVERIFY(!(a == ServerCapabilities{true, false, false, true}));
    }
};
LIRABEL_TEST(ServerCapabilitiesTests);

#include "tst_ServerCapabilities.moc"
