/*
 * Compares, hashes and converts a reading position to and from JSON. The byte versions only wrap
 * the object versions, which hold the format's rules, and decoding refuses a malformed object
 * whole rather than filling gaps. Equality and hashing both take the date in milliseconds, and
 * must change together.
 */
#include "LirabelUI/core/ReadingLocation.h"

#include "LirabelUI/core/JsonFile.h"

#include <QJsonDocument>
#include <QJsonValue>

#include <cmath>

namespace {
// Used for both writing and reading: renaming "locator" or "updatedAt" would make existing
// position files undecodable.
const QString locatorKey = QStringLiteral("locator");
const QString progressionKey = QStringLiteral("progression");
const QString updatedAtKey = QStringLiteral("updatedAt");
} // namespace

bool ReadingLocation::operator==(const ReadingLocation &other) const
{
    // Two invalid dates compare equal; a valid and an invalid one do not.
    return locator == other.locator && progression == other.progression
        && updatedAt.isValid() == other.updatedAt.isValid()
        && (!updatedAt.isValid() || updatedAt.toMSecsSinceEpoch() == other.updatedAt.toMSecsSinceEpoch());
}

QJsonObject ReadingLocation::toJson() const
{
    QJsonObject object { { locatorKey, locator },
        { updatedAtKey, JsonFile::secondsSinceReferenceDate(updatedAt) } };
    // JSON has no NaN or infinity, so such a value is left out and reads back as absent.
    if (progression && std::isfinite(*progression))
        object.insert(progressionKey, *progression);
    return object;
}

QByteArray ReadingLocation::toJsonBytes() const
{
    return QJsonDocument(toJson()).toJson(QJsonDocument::Compact);
}

std::optional<ReadingLocation> ReadingLocation::fromJson(const QJsonObject &object)
{
    const QJsonValue locator = object.value(locatorKey);
    const QJsonValue updatedAt = object.value(updatedAtKey);
    const QJsonValue progression = object.value(progressionKey);
    // A missing key reads as undefined and fails these tests too. Other keys are ignored, which
    // lets a stored place add "replaced" to the same object.
    if (!locator.isString() || !updatedAt.isDouble())
        return std::nullopt;
    if (!progression.isUndefined() && !progression.isNull() && !progression.isDouble())
        return std::nullopt;
    ReadingLocation location;
    location.locator = locator.toString();
    location.updatedAt = JsonFile::dateFromReferenceSeconds(updatedAt.toDouble());
    if (progression.isDouble())
        location.progression = progression.toDouble();
    return location;
}

std::optional<ReadingLocation> ReadingLocation::fromJsonBytes(const QByteArray &bytes)
{
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return fromJson(document.object());
}

size_t qHash(const ReadingLocation &location, size_t seed) noexcept
{
    // An invalid date hashes like the epoch; that collision is harmless, since operator== tells
    // them apart.
    const qint64 millis = location.updatedAt.isValid() ? location.updatedAt.toMSecsSinceEpoch() : 0;
    return qHashMulti(
        seed, location.locator, location.progression.has_value(), location.progression.value_or(0.0), millis);
}
