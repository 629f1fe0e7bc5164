/*
 * Subscribes to logind's sleep announcement on the system bus and passes its flag to deliver(). If
 * the bus can't be reached, the constructor returns early and m_connected stays false.
 */
#include "LirabelPlatform/power/LogindSleepSignal.h"

#include <QDBusConnection>

LogindSleepSignal::LogindSleepSignal(QObject *parent)
    : SleepSignal(parent)
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return;
    m_connected = bus.connect(QStringLiteral("org.freedesktop.login1"),
        QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"),
        QStringLiteral("PrepareForSleep"), this, SLOT(prepareForSleep(bool)));
}

void LogindSleepSignal::prepareForSleep(bool start)
{
    deliver(start);
}
