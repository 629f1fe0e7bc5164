#pragma once

#include <QJsonValue>

#include <cmath>
#include <optional>

// A JSON number that is a whole value a double holds exactly (JSON has no
// integer type), as an identifier or a size; absent for anything else.
inline std::optional<qint64> jsonWholeNumber(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (!std::isfinite(number) || std::trunc(number) != number || std::fabs(number) > 9007199254740992.0)
        return std::nullopt;
    return static_cast<qint64>(number);
}
