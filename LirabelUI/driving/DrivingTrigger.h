#pragma once

#include <QString>

#include <optional>

// What the current audio output means for car mode.
struct DrivingTrigger {
    enum class Case { carAudio, designatedDevice, otherBluetooth, none };
    Case kind = Case::none;
    // The port's name: optional for car audio, always set for the two Bluetooth cases.
    std::optional<QString> name;

    static DrivingTrigger carAudio(const std::optional<QString> &name) { return { Case::carAudio, name }; }
    static DrivingTrigger designatedDevice(const QString &name) { return { Case::designatedDevice, name }; }
    static DrivingTrigger otherBluetooth(const QString &name) { return { Case::otherBluetooth, name }; }
    static DrivingTrigger none() { return {}; }

    bool operator==(const DrivingTrigger &) const = default;
};
