/*
 * Builds, stores and reloads the daily goal. make() only raises the minutes to 1, while fromJson()
 * also applies the upper bound and checks the reminder, so a goal built in code can hold values
 * that a reloaded one cannot.
 */
#include "LirabelUI/stats/ReadingGoal.h"

#include "LirabelUI/stats/StatsJson.h"

#include <QJsonValue>

#include <algorithm>

ReadingGoal ReadingGoal::make(bool isEnabled, qint64 minutesPerDay, std::optional<qint64> reminderHour,
    std::optional<qint64> reminderMinute)
{
    return { isEnabled, std::max<qint64>(minutesPerDay, 1), reminderHour, reminderMinute };
}

qint64 ReadingGoal::secondsPerDay() const
{
    // Goals read from files are bounded; one built in code could still be huge.
    return StatsJson::saturatingMultiply(minutesPerDay, 60);
}

QJsonObject ReadingGoal::toJson() const
{
    QJsonObject object { { QStringLiteral("isEnabled"), isEnabled },
        { QStringLiteral("minutesPerDay"), minutesPerDay } };
    if (reminderHour)
        object.insert(QStringLiteral("reminderHour"), *reminderHour);
    if (reminderMinute)
        object.insert(QStringLiteral("reminderMinute"), *reminderMinute);
    return object;
}

std::optional<ReadingGoal> ReadingGoal::fromJson(const QJsonObject &object)
{
    const QJsonValue enabled = object.value(QStringLiteral("isEnabled"));
    const std::optional<qint64> minutes
        = StatsJson::wholeNumber(object.value(QStringLiteral("minutesPerDay")));
    if (!enabled.isBool() || !minutes)
        return std::nullopt;
    ReadingGoal goal;
    goal.isEnabled = enabled.toBool();
    // Minutes out of range are pulled in, not refused: 0 becomes 1 and 2000 becomes 1440.
    goal.minutesPerDay = std::clamp(*minutes, minimumMinutes, maximumMinutes);
    // Hour and minute are judged separately; if one is dropped the other stays, and
    // hasReminderTime() is then false.
    goal.reminderHour = StatsJson::wholeNumberIn(object.value(QStringLiteral("reminderHour")), 0, 23);
    goal.reminderMinute = StatsJson::wholeNumberIn(object.value(QStringLiteral("reminderMinute")), 0, 59);
    return goal;
}

size_t qHash(const ReadingGoal &goal, size_t seed) noexcept
{
    // Presence is hashed too, so an absent hour and a stored -1 feed different values.
    return qHashMulti(seed, goal.isEnabled, goal.minutesPerDay, goal.reminderHour.value_or(-1),
        goal.reminderHour.has_value(), goal.reminderMinute.value_or(-1), goal.reminderMinute.has_value());
}
