/*
 * Checks how an audio route is turned into a reason to offer driving mode, and how the monitor
 * remembers that reason. The classifier is a pure function of port types, port name and designated
 * car, so a table of cases covers it. The monitor is tested without a real audio system: tests set
 * its trigger, its offered flag and its observer directly and count the signals. Stopping drops
 * the observer and keeps the offered flag.
 */
#include "LirabelUI/driving/AudioRouteClassifier.h"
#include "LirabelUI/driving/DrivingRouteMonitor.h"
#include "tests/support/TestRegistry.h"

#include <QSignalSpy>
#include <QtTest>

// Needed for the "expected" column, whose values travel through Qt's metatype system.
Q_DECLARE_METATYPE(DrivingTrigger)

namespace {
// A typed empty optional. A bare std::nullopt has its own type and would not match the
// std::optional<QString> columns.
const std::optional<QString> absent;
}

class RouteMonitorTests : public QObject
{
    Q_OBJECT
private slots:
    void classify_data()
    {
        QTest::addColumn<QStringList>("types");
        QTest::addColumn<std::optional<QString>>("port");
        QTest::addColumn<std::optional<QString>>("designated");
        QTest::addColumn<DrivingTrigger>("expected");
        // Car audio wins although Bluetooth comes first in the list, so the order of the types
        // does not decide.
        QTest::newRow("car audio beats Bluetooth")
            << QStringList { "BluetoothA2DPOutput", "CarAudio" } << std::optional<QString>("Ma Clio")
            << absent << DrivingTrigger::carAudio(QStringLiteral("Ma Clio"));
        QTest::newRow("car audio without a name")
            << QStringList { "CarAudio" } << absent << absent << DrivingTrigger::carAudio(std::nullopt);
        // A designated car does not help here: without a port name there is nothing to compare it
        // with, so nothing is offered.
        QTest::newRow("Bluetooth without a name") << QStringList { "BluetoothHFP" } << absent
                                                  << std::optional<QString>("Clio") << DrivingTrigger::none();
        // Letter case is ignored in the comparison, and the trigger carries the name as the port
        // spells it, not as it was designated.
        QTest::newRow("designated, other letter case")
            << QStringList { "BluetoothLE" } << std::optional<QString>("Clio de Léa")
            << std::optional<QString>("CLIO DE LÉA")
            << DrivingTrigger::designatedDevice(QStringLiteral("Clio de Léa"));
        // Accents do count: "Lea" and "Léa" are different devices, so this one is treated as other
        // Bluetooth.
        QTest::newRow("one accent apart")
            << QStringList { "BluetoothLE" } << std::optional<QString>("Clio de Lea")
            << std::optional<QString>("Clio de Léa")
            << DrivingTrigger::otherBluetooth(QStringLiteral("Clio de Lea"));
        QTest::newRow("no designated car")
            << QStringList { "BluetoothA2DPOutput" } << std::optional<QString>("Casque") << absent
            << DrivingTrigger::otherBluetooth(QStringLiteral("Casque"));
        // A port name alone is not enough; types that are neither car audio nor Bluetooth give no
        // trigger.
        QTest::newRow("speakers") << QStringList { "Speaker", "HDMI" } << std::optional<QString>("Écran")
                                  << absent << DrivingTrigger::none();
    }
    void classify()
    {
        QFETCH(QStringList, types);
        QFETCH(std::optional<QString>, port);
        QFETCH(std::optional<QString>, designated);
        QFETCH(DrivingTrigger, expected);
        QCOMPARE(AudioRouteClassifier::classify(types, port, designated), expected);
    }

    // The name is part of the comparison, and a missing name equals another missing name.
    void triggersCompareTheirNames()
    {
        QVERIFY(!(DrivingTrigger::carAudio(std::nullopt) == DrivingTrigger::carAudio(QStringLiteral("x"))));
        QCOMPARE(DrivingTrigger::carAudio(std::nullopt), DrivingTrigger::carAudio(std::nullopt));
    }

    void aNewMonitorOffersNothing()
    {
        QString designated = QStringLiteral("Clio");
        // The name comes from a callback and is not copied at construction, which is why changing
        // the local variable below is visible through the monitor.
        DrivingRouteMonitor monitor([&designated] { return std::optional(designated); });
        QCOMPARE(monitor.trigger(), DrivingTrigger::none());
        QVERIFY(!monitor.hasOfferedForCurrentRoute());
        designated = QStringLiteral("Zoé");
        QCOMPARE(monitor.designatedDeviceName(), QStringLiteral("Zoé")); // asked at the time
        QSignalSpy observer(&monitor, &DrivingRouteMonitor::observerChanged);
        monitor.stop();
        // Stopping reports an observer change even though none was ever set.
        QCOMPARE(observer.count(), 1);
        QCOMPARE(monitor.trigger(), DrivingTrigger::none());
        QVERIFY(!monitor.hasOfferedForCurrentRoute());
    }

    // Repeating the same value is silent, so listeners are not asked to react twice to one route.
    void changesNotifyOnce()
    {
        DrivingRouteMonitor monitor({});
        QSignalSpy offered(&monitor, &DrivingRouteMonitor::hasOfferedForCurrentRouteChanged);
        QSignalSpy trigger(&monitor, &DrivingRouteMonitor::triggerChanged);
        monitor.markOffered();
        monitor.markOffered();
        QCOMPARE(offered.count(), 1);
        monitor.setTrigger(DrivingTrigger::otherBluetooth("Casque"));
        monitor.setTrigger(DrivingTrigger::otherBluetooth("Casque"));
        QCOMPARE(trigger.count(), 1);
    }

    void stopRemovesTheRegistration()
    {
        QObject source;
        DrivingRouteMonitor monitor({});
        int calls = 0;
        // The monitor takes the connection handle itself, which is all it needs to disconnect
        // later without knowing the source.
        monitor.setObserver(QObject::connect(&source, &QObject::objectNameChanged, [&calls] { ++calls; }));
        QVERIFY(monitor.isObserving());
        monitor.stop();
        QVERIFY(!monitor.isObserving());
        // The source still emits its signal; the count of 0 shows that stop really cut the
        // connection and did not just forget it.
        source.setObjectName("changed");
        QCOMPARE(calls, 0);
        // The offered flag outlives stop, so stopping does not by itself make the same route count
        // as not yet offered.
        monitor.markOffered();
        monitor.stop();
        QVERIFY(monitor.hasOfferedForCurrentRoute());
    }
};

LIRABEL_TEST(RouteMonitorTests);
#include "tst_RouteMonitor.moc"
