#pragma once

#include "LirabelUI/driving/DrivingTrigger.h"

#include <QMetaObject>
#include <QObject>

#include <functional>
#include <optional>

// For one screen: what the audio output means for car mode and whether car
// mode was already offered for it. Nothing registers for route changes on
// this desktop, so the trigger stays none unless a caller sets it. GUI thread only.
class DrivingRouteMonitor : public QObject
{
    Q_OBJECT
public:
    using DeviceNameProvider = std::function<std::optional<QString>()>;

    explicit DrivingRouteMonitor(DeviceNameProvider designatedDeviceName, QObject *parent = nullptr);
    ~DrivingRouteMonitor() override;

    DrivingTrigger trigger() const { return m_trigger; }
    void setTrigger(const DrivingTrigger &trigger);
    bool hasOfferedForCurrentRoute() const { return m_hasOffered; }
    void setHasOfferedForCurrentRoute(bool offered);
    // The designated car's name, asked at the time of the call.
    std::optional<QString> designatedDeviceName() const;
    // The registration removed by stop(), when one is held.
    bool isObserving() const { return bool(m_observer); }
    // Holds a route-change registration, so that stop() removes it.
    void setObserver(QMetaObject::Connection observer);

    // Records that car mode was offered for the current route.
    void markOffered();
    // Removes the route-change registration, if any; trigger and offer stay.
    void stop();

signals:
    void triggerChanged();
    void hasOfferedForCurrentRouteChanged();
    void observerChanged();

private:
    DeviceNameProvider m_designatedDeviceName;
    DrivingTrigger m_trigger;
    bool m_hasOffered = false;
    QMetaObject::Connection m_observer;
};
