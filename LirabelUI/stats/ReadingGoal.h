#pragma once

#include <QHashFunctions>
#include <QJsonObject>

#include <optional>

// The user's daily reading goal and the optional time of its reminder.
struct ReadingGoal {
    bool isEnabled = false;
    qint64 minutesPerDay = 20;
    std::optional<qint64> reminderHour;
    std::optional<qint64> reminderMinute;

    // Bounds of a goal read from a file: one minute up to a whole day.
    static constexpr qint64 minimumMinutes = 1;
    static constexpr qint64 maximumMinutes = 1440;

    // Disabled, 20 minutes, no reminder time.
    static ReadingGoal defaultGoal() { return {}; }

    // The four fields; a minutesPerDay below 1 is stored as 1.
    static ReadingGoal make(bool isEnabled, qint64 minutesPerDay, std::optional<qint64> reminderHour,
        std::optional<qint64> reminderMinute);

    // The seconds a day needs to meet the goal.
    qint64 secondsPerDay() const;
    // True when both the reminder hour and minute are present.
    bool hasReminderTime() const { return reminderHour.has_value() && reminderMinute.has_value(); }

    // {"isEnabled", "minutesPerDay"} always, the reminder keys only when present.
    QJsonObject toJson() const;
    // Nothing when "isEnabled" or "minutesPerDay" is missing or of the wrong
    // type. Values are bounded: minutesPerDay to 1-1440, a reminder hour out
    // of 0-23 or a minute out of 0-59 (or not a whole number) reads as absent.
    static std::optional<ReadingGoal> fromJson(const QJsonObject &object);

    bool operator==(const ReadingGoal &) const = default;
};

size_t qHash(const ReadingGoal &goal, size_t seed = 0) noexcept;
