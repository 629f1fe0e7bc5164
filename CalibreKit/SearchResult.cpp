/*
 * Converts one page of search results to and from JSON. Reading goes key by key and throws at the
 * first bad one, so a result is returned complete or not at all; writing always emits the required
 * keys and adds the optional ones when they hold a value.
 */
#include "CalibreKit/SearchResult.h"

#include "CalibreKit/WireFields.h"

#include <QJsonArray>

namespace CalibreKit {

SearchResult SearchResult::fromJson(const QJsonObject &object)
{
    SearchResult result;
    result.totalNum = Wire::requiredInteger(object, QStringLiteral("total_num"));
    result.offset = Wire::requiredInteger(object, QStringLiteral("offset"));
    result.num = Wire::requiredInteger(object, QStringLiteral("num"));
    result.sort = Wire::requiredString(object, QStringLiteral("sort"));
    result.sortOrder = Wire::requiredString(object, QStringLiteral("sort_order"));
    // A missing list and a value of another type give the same error; an empty array is valid and
    // leaves bookIDs empty.
    const auto ids = Wire::present(object, QStringLiteral("book_ids"));
    if (!ids || !ids->isArray())
        Wire::fail(QStringLiteral("book_ids"), QStringLiteral("liste d'entiers"));
    for (const QJsonValue &id : ids->toArray()) {
        // One element that is not an integer refuses the whole list, rather than dropping a book
        // silently.
        const auto integer = Wire::integerValue(id);
        if (!integer)
            Wire::fail(QStringLiteral("book_ids"), QStringLiteral("liste d'entiers"));
        result.bookIDs.append(*integer);
    }
    result.query = Wire::optionalString(object, QStringLiteral("query"));
    result.libraryID = Wire::optionalString(object, QStringLiteral("library_id"));
    result.badRestriction = Wire::optionalString(object, QStringLiteral("bad_restriction"));
    return result;
}

QJsonObject SearchResult::toJson() const
{
    QJsonArray ids;
    for (qint64 id : bookIDs)
        ids.append(id);
    QJsonObject object{{QStringLiteral("total_num"), totalNum}, {QStringLiteral("offset"), offset},
                       {QStringLiteral("num"), num},           {QStringLiteral("sort"), sort},
                       {QStringLiteral("sort_order"), sortOrder}, {QStringLiteral("book_ids"), ids}};
    // Presence is tested, not content: an empty query is still written, an absent one leaves no
    // key.
    if (query)
        object.insert(QStringLiteral("query"), *query);
    if (libraryID)
        object.insert(QStringLiteral("library_id"), *libraryID);
    if (badRestriction)
        object.insert(QStringLiteral("bad_restriction"), *badRestriction);
    return object;
}

} // namespace CalibreKit
