#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace CalibreKit {

// One page of /ajax/search: book identifiers in the server's order.
struct SearchResult
{
    qint64 totalNum = 0;
    qint64 offset = 0;
    qint64 num = 0;
    QString sort;
    QString sortOrder;
    QList<qint64> bookIDs;
    std::optional<QString> query;
    std::optional<QString> libraryID;
    std::optional<QString> badRestriction;

    // Throws WireDecodingError when a required key is missing or mistyped.
    static SearchResult fromJson(const QJsonObject &object);
    QJsonObject toJson() const;

    friend bool operator==(const SearchResult &, const SearchResult &) = default;
};

} // namespace CalibreKit
