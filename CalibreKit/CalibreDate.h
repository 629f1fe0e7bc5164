#pragma once

#include <QDateTime>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace CalibreKit {

// A server timestamp: the server's text unchanged beside the instant read
// from it (none when unreadable or before the year 1000).
struct CalibreDate
{
    std::optional<QDateTime> date;
    std::optional<QString> raw;

    // Reads an RFC 3339 date-time, with or without a fraction of a second.
    static std::optional<QDateTime> parse(const QString &text);
    // Reads null or a string; throws WireDecodingError for other types.
    static CalibreDate fromJson(const QJsonValue &value);
    // The raw text, or null when there is none.
    QJsonValue toJson() const;

    friend bool operator==(const CalibreDate &, const CalibreDate &) = default;
};

} // namespace CalibreKit
