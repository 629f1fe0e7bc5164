#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>

#include <optional>

// Number rules of the statistics file: JSON has only doubles, the records
// hold whole numbers, and sums never wrap around.
namespace StatsJson {

// A whole number that a double holds exactly; absent for anything else.
std::optional<qint64> wholeNumber(const QJsonValue &value);

// A whole number within [low, high]; absent when missing or out of range.
std::optional<qint64> wholeNumberIn(const QJsonValue &value, qint64 low, qint64 high);

// The most bytes writeString() may write for a text of n UTF-16 units.
constexpr qsizetype maximumStringBytes(qsizetype n)
{
    return 2 + 6 * n;
}
// The most bytes writeNumber() may write.
constexpr qsizetype maximumNumberBytes = 20;

// Writes text as a JSON string literal at out (UTF-8, quotes, backslashes
// and control characters escaped); returns the end of what it wrote.
char *writeString(char *out, const QString &text);
// Writes the decimal digits of value at out; returns their end.
char *writeNumber(char *out, qint64 value);

// a + b and a × b, held at the limits of qint64 instead of overflowing.
qint64 saturatingAdd(qint64 a, qint64 b);
qint64 saturatingMultiply(qint64 a, qint64 b);

} // namespace StatsJson
