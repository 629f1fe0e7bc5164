/*
 * Converts a full-text search reply between JSON and structs. FTSResult handles the list and hands
 * each element to Hit, whose fields are all optional, so a hit with missing keys is accepted and
 * written back without them.
 */
#include "CalibreKit/FTSResult.h"

#include "CalibreKit/WireFields.h"

#include <QJsonArray>

namespace CalibreKit {

FTSResult::Hit FTSResult::Hit::fromJson(const QJsonObject &object)
{
    Hit hit;
    hit.bookID = Wire::optionalInteger(object, QStringLiteral("book_id"));
    hit.formatName = Wire::optionalString(object, QStringLiteral("format"));
    hit.text = Wire::optionalString(object, QStringLiteral("text"));
    return hit;
}

QJsonObject FTSResult::Hit::toJson() const
{
    QJsonObject object;
    if (bookID)
        object.insert(QStringLiteral("book_id"), *bookID);
    if (formatName)
        object.insert(QStringLiteral("format"), *formatName);
    if (text)
        object.insert(QStringLiteral("text"), *text);
    return object;
}

FTSResult FTSResult::fromJson(const QJsonObject &object)
{
    FTSResult result;
    const auto results = Wire::present(object, QStringLiteral("results"));
    // A missing list and a value of another type are refused alike. The loop below dereferences
    // results, so it relies on Wire::fail not returning.
    if (!results || !results->isArray())
        Wire::fail(QStringLiteral("results"), QStringLiteral("liste"));
    for (const QJsonValue &hit : results->toArray()) {
        // One element that is not an object fails the whole reply rather than being skipped.
        if (!hit.isObject())
            Wire::fail(QStringLiteral("results"), QStringLiteral("liste d'objets"));
        result.results.append(Hit::fromJson(hit.toObject()));
    }
    result.moreMatchesAvailable = Wire::optionalBool(object, QStringLiteral("more_matches_available"));
    return result;
}

QJsonObject FTSResult::toJson() const
{
    QJsonArray hits;
    for (const Hit &hit : results)
        hits.append(hit.toJson());
    // The list is written even when empty, because fromJson insists on it.
    QJsonObject object{{QStringLiteral("results"), hits}};
    if (moreMatchesAvailable)
        object.insert(QStringLiteral("more_matches_available"), *moreMatchesAvailable);
    return object;
}

} // namespace CalibreKit
