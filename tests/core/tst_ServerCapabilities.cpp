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
    }

    void summary()
    {
        QFETCH(ServerCapabilities, capabilities);
        QFETCH(QString, summary);
        QCOMPARE(capabilities.summary(), summary);
    }

    void flavours()
    {
        QCOMPARE(ServerCapabilities::forFlavor(CalibreKit::ServerFlavor::calibreServer), ServerCapabilities::all());
        QCOMPARE(ServerCapabilities::forFlavor(CalibreKit::ServerFlavor::calibreWeb), ServerCapabilities{});
        QCOMPARE(ServerCapabilities::forFlavor(CalibreKit::ServerFlavor::unknown), ServerCapabilities{});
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
