/*
 * Turns a digest plan into text and back through the raw values of its three choices. toJson() and
 * fromJson() must agree on names and raw values, since each stored script carries its plan this
 * way.
 */
#include "LirabelUI/digests/DigestPlan.h"

QString DigestPlan::key() const
{
    return rawValue(scope) + QLatin1Char('-') + rawValue(format) + QLatin1Char('-') + rawValue(angle);
}

QJsonObject DigestPlan::toJson() const
{
    return QJsonObject {
        { QStringLiteral("scope"), rawValue(scope) },
        { QStringLiteral("format"), rawValue(format) },
        { QStringLiteral("angle"), rawValue(angle) },
    };
}

std::optional<DigestPlan> DigestPlan::fromJson(const QJsonObject &object)
{
    // A member that is not a string reads as an empty text, which names no case.
    const auto scope = digestScopeFromRaw(object.value(QStringLiteral("scope")).toString());
    const auto format = digestFormatFromRaw(object.value(QStringLiteral("format")).toString());
    const auto angle = digestAngleFromRaw(object.value(QStringLiteral("angle")).toString());
    // One unknown choice refuses the whole plan; the struct's defaults never fill a gap.
    if (!scope || !format || !angle)
        return std::nullopt;
    return DigestPlan { *scope, *format, *angle };
}
