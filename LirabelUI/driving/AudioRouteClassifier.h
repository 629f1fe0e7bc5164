#pragma once

#include "LirabelUI/driving/DrivingTrigger.h"

#include <QSet>
#include <QStringList>

// Turns a description of the audio output (port types, port name) and the
// user's designated car into a trigger. Pure; nothing on this desktop feeds
// it yet, since no audio service here tells that the output is a car.
namespace AudioRouteClassifier {

// The port type of a car's audio system.
QString carAudioPortType();
// The three Bluetooth output port types.
const QSet<QString> &bluetoothPortTypes();

DrivingTrigger classify(const QStringList &portTypes, const std::optional<QString> &portName,
    const std::optional<QString> &designatedName);

} // namespace AudioRouteClassifier
