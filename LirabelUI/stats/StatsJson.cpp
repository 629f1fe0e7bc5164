/*
 * Turns whole numbers and text into JSON and back, with sums and products that stop at the limits
 * of qint64. The writers put bytes straight into the caller's buffer without checking its room, so
 * the caller must reserve maximumStringBytes() or maximumNumberBytes first. Each returns the new
 * end, where the next write starts.
 */
#include "LirabelUI/stats/StatsJson.h"

#include "LirabelUI/core/JsonWholeNumber.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace StatsJson {

std::optional<qint64> wholeNumber(const QJsonValue &value)
{
    return jsonWholeNumber(value);
}

std::optional<qint64> wholeNumberIn(const QJsonValue &value, qint64 low, qint64 high)
{
    const std::optional<qint64> number = wholeNumber(value);
    if (!number || *number < low || *number > high)
        return std::nullopt;
    return number;
}

char *writeString(char *out, const QString &text)
{
    static constexpr char hex[] = "0123456789abcdef";
    *out++ = '"';
    const bool plain = std::all_of(text.cbegin(), text.cend(),
        [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x80 && c != u'"' && c != u'\\'; });
    if (plain) {
        // Day keys: ASCII digits and hyphens.
        for (const QChar c : text)
            *out++ = static_cast<char>(c.unicode());
    } else {
        for (const char c : text.toUtf8()) {
            const auto byte = static_cast<unsigned char>(c);
            if (c == '"' || c == '\\') {
                *out++ = '\\';
                *out++ = c;
            } else if (byte < 0x20) {
                out = std::copy_n("\\u00", 4, out);
                *out++ = hex[byte >> 4];
                *out++ = hex[byte & 0xf];
            } else {
                *out++ = c;
            }
        }
    }
    *out++ = '"';
    return out;
}

char *writeNumber(char *out, qint64 value)
{
    // The longest value, -9223372036854775808, fills the 20 bytes exactly.
    return std::to_chars(out, out + maximumNumberBytes, value).ptr;
}

qint64 saturatingAdd(qint64 a, qint64 b)
{
    qint64 sum = 0;
    if (!__builtin_add_overflow(a, b, &sum))
        return sum;
    // An addition overflows only when both terms have the same sign, so the sign of b tells which
    // limit was passed.
    return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
}

qint64 saturatingMultiply(qint64 a, qint64 b)
{
    qint64 product = 0;
    if (!__builtin_mul_overflow(a, b, &product))
        return product;
    return (a < 0) != (b < 0) ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
}

} // namespace StatsJson
