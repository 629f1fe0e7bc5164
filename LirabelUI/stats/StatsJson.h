#pragma once

#include <QJsonValue>

#include <optional>

// Number rules of the statistics file: JSON has only doubles, the records
// hold whole numbers, and sums never wrap around.
namespace StatsJson {

// A whole number that a double holds exactly; absent for anything else.
std::optional<qint64> wholeNumber(const QJsonValue &value);

// A whole number within [low, high]; absent when missing or out of range.
std::optional<qint64> wholeNumberIn(const QJsonValue &value, qint64 low, qint64 high);

// a + b and a × b, held at the limits of qint64 instead of overflowing.
qint64 saturatingAdd(qint64 a, qint64 b);
qint64 saturatingMultiply(qint64 a, qint64 b);

} // namespace StatsJson
