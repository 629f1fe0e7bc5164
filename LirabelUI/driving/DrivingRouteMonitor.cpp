/*
 * Holds the trigger, the offered flag and one connection, and signals their changes. The two value
 * setters stay silent when nothing changes, while setObserver and stop always signal.
 */
#include "LirabelUI/driving/DrivingRouteMonitor.h"

DrivingRouteMonitor::DrivingRouteMonitor(DeviceNameProvider designatedDeviceName, QObject *parent)
    : QObject(parent)
    , m_designatedDeviceName(std::move(designatedDeviceName))
{
}

DrivingRouteMonitor::~DrivingRouteMonitor()
{
    QObject::disconnect(m_observer);
}

void DrivingRouteMonitor::setTrigger(const DrivingTrigger &trigger)
{
    if (m_trigger == trigger)
        return;
    m_trigger = trigger;
    emit triggerChanged();
}

void DrivingRouteMonitor::setHasOfferedForCurrentRoute(bool offered)
{
    if (m_hasOffered == offered)
        return;
    m_hasOffered = offered;
    emit hasOfferedForCurrentRouteChanged();
}

std::optional<QString> DrivingRouteMonitor::designatedDeviceName() const
{
    // An empty provider counts as no designated car.
    return m_designatedDeviceName ? m_designatedDeviceName() : std::nullopt;
}

void DrivingRouteMonitor::setObserver(QMetaObject::Connection observer)
{
    // The earlier connection is removed first, so at most one is held; disconnecting an empty one
    // does nothing.
    QObject::disconnect(m_observer);
    m_observer = observer;
    emit observerChanged();
}

void DrivingRouteMonitor::markOffered()
{
    setHasOfferedForCurrentRoute(true);
}

void DrivingRouteMonitor::stop()
{
    if (m_observer)
        QObject::disconnect(m_observer);
    // Forgotten as well as disconnected, so isObserving turns false.
    m_observer = {};
    emit observerChanged();
}
