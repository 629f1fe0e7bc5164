#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHashFunctions>
#include <QJsonObject>
#include <QString>

#include <optional>

// Where the user stopped in one book and format. The locator's form belongs
// to its writer (a page index, "audio:<track>@<seconds>", "digest-<index>").
struct ReadingLocation {
    QString locator;
    std::optional<double> progression;
    QDateTime updatedAt;

    bool operator==(const ReadingLocation &other) const;

    // The compact JSON object of the position files and of the server push:
    // "locator", "progression" (left out when absent) and "updatedAt" in
    // seconds since 2001-01-01 UTC.
    QJsonObject toJson() const;
    QByteArray toJsonBytes() const;

    // Decodes that object; nothing when "locator" or "updatedAt" is missing
    // or any of the three has the wrong type (a null progression is absent).
    static std::optional<ReadingLocation> fromJson(const QJsonObject &object);
    static std::optional<ReadingLocation> fromJsonBytes(const QByteArray &bytes);
};

// Hashes the three fields.
size_t qHash(const ReadingLocation &location, size_t seed = 0) noexcept;
