#pragma once

#include "LirabelUI/digests/DigestChoices.h"

#include <QHashFunctions>
#include <QJsonObject>
#include <QString>

#include <optional>

// What a digest tells: its scope, format and angle.
struct DigestPlan {
    DigestScope scope = DigestScope::wholeBook;
    DigestFormat format = DigestFormat::bookInTwenty;
    DigestAngle angle = DigestAngle::faithful;

    // "<scope>-<format>-<angle>" of the raw values, e.g. "wholeBook-flash-critical".
    QString key() const;

    QJsonObject toJson() const;
    // The plan of a stored object; none when a member is missing or names no case.
    static std::optional<DigestPlan> fromJson(const QJsonObject &object);

    friend bool operator==(const DigestPlan &, const DigestPlan &) = default;
};

inline size_t qHash(const DigestPlan &plan, size_t seed = 0)
{
    return qHashMulti(seed, int(plan.scope), int(plan.format), int(plan.angle));
}
