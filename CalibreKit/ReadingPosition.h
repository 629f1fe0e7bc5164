#pragma once

#include "CalibreKit/CalibreDate.h"
#include "CalibreKit/JSONValue.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace CalibreKit {

// A last-read position as calibre-server keeps it.
struct ReadingPosition
{
    QString device;
    // The server's own location field; calibre-server requires it and reads
    // an empty one as "delete", so the push sends the locator here.
    std::optional<QString> cfi;
    std::optional<JSONValue> pos;
    std::optional<double> posFrac;
    std::optional<QString> bookFormat;
    std::optional<CalibreDate> timestamp;
    // Seconds since 1970 when the server stored it ("epoch" in its replies).
    std::optional<double> epoch;

    // Throws WireDecodingError without "device" or for a mistyped key.
    static ReadingPosition fromJson(const QJsonObject &object);
    // Writes present fields only, never null.
    QJsonObject toJson() const;

    // The locator held: pos as text, else cfi.
    std::optional<QString> locator() const;
    // When it was stored: the timestamp's date, else epoch.
    std::optional<QDateTime> storedAt() const;

    friend bool operator==(const ReadingPosition &, const ReadingPosition &) = default;
};

} // namespace CalibreKit
