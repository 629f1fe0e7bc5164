#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace CalibreKit {

// The reply of /fts/search.
struct FTSResult
{
    struct Hit
    {
        std::optional<qint64> bookID;
        std::optional<QString> formatName;
        std::optional<QString> text;

        static Hit fromJson(const QJsonObject &object);
        QJsonObject toJson() const;
        friend bool operator==(const Hit &, const Hit &) = default;
    };

    QList<Hit> results;
    std::optional<bool> moreMatchesAvailable;

    // Throws WireDecodingError without "results" or for a mistyped key.
    static FTSResult fromJson(const QJsonObject &object);
    QJsonObject toJson() const;

    friend bool operator==(const FTSResult &, const FTSResult &) = default;
};

} // namespace CalibreKit
