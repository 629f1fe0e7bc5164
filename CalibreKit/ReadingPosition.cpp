/*
 * Converts a reading position to and from JSON, and picks one location and one time out of its
 * overlapping optional fields. Both choices are made on demand, so the fields keep what was
 * received and can be written back.
 */
#include "CalibreKit/ReadingPosition.h"

#include "CalibreKit/WireFields.h"

#include <cmath>

namespace CalibreKit {

ReadingPosition ReadingPosition::fromJson(const QJsonObject &object)
{
    ReadingPosition position;
    position.device = Wire::requiredString(object, QStringLiteral("device"));
    position.cfi = Wire::optionalString(object, QStringLiteral("cfi"));
    if (const auto pos = Wire::present(object, QStringLiteral("pos")))
        position.pos = JSONValue::fromJson(*pos);
    position.posFrac = Wire::optionalDouble(object, QStringLiteral("pos_frac"));
    position.bookFormat = Wire::optionalString(object, QStringLiteral("book_format"));
    if (const auto timestamp = Wire::present(object, QStringLiteral("timestamp"))) {
        // The date's own error is replaced by one that names the "timestamp" key.
        try {
            position.timestamp = CalibreDate::fromJson(*timestamp);
        } catch (const WireDecodingError &) {
            Wire::fail(QStringLiteral("timestamp"), QStringLiteral("date"));
        }
    }
    position.epoch = Wire::optionalDouble(object, QStringLiteral("epoch"));
    return position;
}

QJsonObject ReadingPosition::toJson() const
{
    QJsonObject object{{QStringLiteral("device"), device}};
    if (cfi)
        object.insert(QStringLiteral("cfi"), *cfi);
    if (pos)
        object.insert(QStringLiteral("pos"), pos->toJson());
    if (posFrac)
        object.insert(QStringLiteral("pos_frac"), *posFrac);
    if (bookFormat)
        object.insert(QStringLiteral("book_format"), *bookFormat);
    if (timestamp)
        object.insert(QStringLiteral("timestamp"), timestamp->toJson());
    if (epoch)
        object.insert(QStringLiteral("epoch"), *epoch);
    return object;
}

std::optional<QString> ReadingPosition::locator() const
{
    // An array, object or null in pos has no text form, so cfi gets its turn.
    if (pos) {
        if (auto text = pos->stringValue())
            return text;
    }
    if (cfi && !cfi->isEmpty())
        return cfi;
    return std::nullopt;
}

std::optional<QDateTime> ReadingPosition::storedAt() const
{
    // A timestamp may be present without a parsed date; epoch is used then.
    if (timestamp && timestamp->date)
        return timestamp->date;
    // NaN and infinity cannot be rounded to an integer, and the bound keeps the product under
    // 1e17, well inside qint64. An epoch of 1.5 becomes 1500 ms.
    if (epoch && std::isfinite(*epoch) && std::fabs(*epoch) < 1e14)
        return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(*epoch * 1000.0)), Qt::UTC);
    return std::nullopt;
}

} // namespace CalibreKit
