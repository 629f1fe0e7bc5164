#include "LirabelPlatform/power/LogindSleepSignal.h"
#include "tests/support/TestRegistry.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QSignalSpy>
#include <QtTest>

// The test machine has no logind: the private session bus stands in for the
// system bus, and the test takes logind's name on it and sends its signal.
class LogindSleepSignalTests : public QObject
{
    Q_OBJECT

    QDBusConnection m_logind { QString() };

    void sendPrepareForSleep(bool start)
    {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
            QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"));
        signal << start;
        QVERIFY(m_logind.send(signal));
    }

private slots:
    void initTestCase()
    {
        const QByteArray session = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        QVERIFY2(!session.isEmpty(), "run under dbus-run-session");
        // Read by QtDBus when the system bus is first asked for.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", session);
        m_logind = QDBusConnection::connectToBus(QString::fromUtf8(session), QStringLiteral("fake-logind"));
        QVERIFY(m_logind.isConnected());
        QVERIFY(m_logind.registerService(QStringLiteral("org.freedesktop.login1")));
    }

    void prepareForSleepReachesTheSeam()
    {
        LogindSleepSignal sleep;
        QVERIFY(sleep.isConnected());
        QSignalSpy asleep(&sleep, &SleepSignal::aboutToSleep);
        QSignalSpy awake(&sleep, &SleepSignal::wokeUp);
        sendPrepareForSleep(true);
        QVERIFY(asleep.wait(5000));
        sendPrepareForSleep(false);
        QVERIFY(awake.wait(5000));
        QCOMPARE(asleep.count(), 1);
    }

    void cleanupTestCase()
    {
        m_logind.unregisterService(QStringLiteral("org.freedesktop.login1"));
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-logind"));
    }
};
LIRABEL_TEST(LogindSleepSignalTests);

#include "tst_LogindSleepSignal.moc"
