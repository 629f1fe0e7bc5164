/*
 * Sorts an audio route into a driving trigger by fixed precedence: car audio first, then the
 * designated Bluetooth device, then other Bluetooth, otherwise none.
 */
#include "LirabelUI/driving/AudioRouteClassifier.h"

namespace AudioRouteClassifier {

QString carAudioPortType()
{
    return QStringLiteral("CarAudio");
}

const QSet<QString> &bluetoothPortTypes()
{
    static const QSet<QString> types { QStringLiteral("BluetoothA2DPOutput"), QStringLiteral("BluetoothHFP"),
        QStringLiteral("BluetoothLE") };
    return types;
}

DrivingTrigger classify(const QStringList &portTypes, const std::optional<QString> &portName,
    const std::optional<QString> &designatedName)
{
    // Wins even when Bluetooth ports are listed too, and needs no port name.
    if (portTypes.contains(carAudioPortType()))
        return DrivingTrigger::carAudio(portName);
    const bool bluetooth = std::any_of(portTypes.cbegin(), portTypes.cend(),
        [](const QString &type) { return bluetoothPortTypes().contains(type); });
    // A Bluetooth route without a name gives no trigger, since both Bluetooth triggers carry one.
    if (!bluetooth || !portName)
        return DrivingTrigger::none();
    // Case folding only: accents still tell two names apart.
    if (designatedName && portName->compare(*designatedName, Qt::CaseInsensitive) == 0)
        return DrivingTrigger::designatedDevice(*portName);
    return DrivingTrigger::otherBluetooth(*portName);
}

} // namespace AudioRouteClassifier
