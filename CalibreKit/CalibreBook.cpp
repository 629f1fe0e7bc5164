/*
 * Decodes the server's JSON for one book into a plain value and answers which of its formats can
 * be read and how many stars it has. Each key passes through a Wire helper; lists and maps that
 * are missing become empty, while other missing fields mostly stay unset. Format names are
 * upper-cased on the way in, so the entries of formats match the keys of formatMetadata. The
 * format queries work from formats alone.
 */
#include "CalibreKit/CalibreBook.h"

#include "CalibreKit/WireFields.h"
#include "LirabelLocalization/L10n.h"

#include <algorithm>
#include <cmath>

namespace CalibreKit {

namespace {
// A missing date gives none, but one that cannot be read is an error rather than a missing value.
std::optional<CalibreDate> optionalDate(const QJsonObject &object, const QString &key)
{
    const auto value = Wire::present(object, key);
    if (!value)
        return std::nullopt;
    try {
        return CalibreDate::fromJson(*value);
    } catch (const WireDecodingError &) {
        // Raises the failure again under the book's own key, which the date decoder does not know.
        // Nothing is returned after this call, so it has to throw.
        Wire::fail(key, QStringLiteral("date"));
    }
}
} // namespace

FormatInfo FormatInfo::fromJson(const QJsonObject &object)
{
    FormatInfo info;
    info.size = Wire::optionalInteger(object, QStringLiteral("size"));
    info.mtime = optionalDate(object, QStringLiteral("mtime"));
    return info;
}

// Unset fields are left out instead of written as null, so an empty FormatInfo gives an empty
// object.
QJsonObject FormatInfo::toJson() const
{
    QJsonObject object;
    if (size)
        object.insert(QStringLiteral("size"), *size);
    if (mtime)
        object.insert(QStringLiteral("mtime"), mtime->toJson());
    return object;
}

CalibreBook CalibreBook::fromJson(const QJsonObject &object, std::optional<qint64> bookID)
{
    CalibreBook book;
    // The identifier falls back to 0 when neither the caller nor the object supplies one.
    if (bookID)
        book.id = *bookID;
    else
        book.id = Wire::optionalInteger(object, QStringLiteral("application_id")).value_or(0);
    book.uuid = Wire::optionalString(object, QStringLiteral("uuid"));
    book.title = Wire::optionalString(object, QStringLiteral("title"))
                     .value_or(L10n::string(QStringLiteral("Sans titre")));
    book.authors = Wire::optionalStringList(object, QStringLiteral("authors")).value_or(QStringList());
    book.authorSort = Wire::optionalString(object, QStringLiteral("author_sort"));
    book.series = Wire::optionalString(object, QStringLiteral("series"));
    book.seriesIndex = Wire::optionalDouble(object, QStringLiteral("series_index"));
    book.tags = Wire::optionalStringList(object, QStringLiteral("tags")).value_or(QStringList());
    // calibre-server sends the rating already halved, half stars included.
    book.rating = Wire::optionalDouble(object, QStringLiteral("rating"));
    book.comments = Wire::optionalString(object, QStringLiteral("comments"));
    book.publisher = Wire::optionalString(object, QStringLiteral("publisher"));
    book.languages = Wire::optionalStringList(object, QStringLiteral("languages")).value_or(QStringList());
    book.identifiers = Wire::optionalStringMap(object, QStringLiteral("identifiers"))
                           .value_or(QMap<QString, QString>());
    // value_or hands back a list of its own, which the loop keeps alive; a reference into the
    // temporary optional would dangle.
    for (const QString &format :
         Wire::optionalStringList(object, QStringLiteral("formats")).value_or(QStringList()))
        book.formats.append(format.toUpper());
    if (const auto metadata = Wire::optionalObject(object, QStringLiteral("format_metadata"))) {
        for (auto it = metadata->constBegin(); it != metadata->constEnd(); ++it) {
            // One entry that is not an object, null included, ends the decoding of the whole book.
            if (!it->isObject())
                Wire::fail(QStringLiteral("format_metadata"), QStringLiteral("objet"));
            const QString key = it.key().toUpper();
            // When two keys differ only in case, such as "EPUB" and "epub", the first one visited
            // is kept.
            if (!book.formatMetadata.contains(key))
                book.formatMetadata.insert(key, FormatInfo::fromJson(it->toObject()));
        }
    }
    book.pubdate = optionalDate(object, QStringLiteral("pubdate"));
    book.timestamp = optionalDate(object, QStringLiteral("timestamp"));
    book.lastModified = optionalDate(object, QStringLiteral("last_modified"));
    book.coverPath = Wire::optionalString(object, QStringLiteral("cover"));
    book.thumbnailPath = Wire::optionalString(object, QStringLiteral("thumbnail"));
    if (const auto user = Wire::optionalObject(object, QStringLiteral("user_metadata"))) {
        for (auto it = user->constBegin(); it != user->constEnd(); ++it)
            book.userMetadata.insert(it.key(), JSONValue::fromJson(it.value()));
    }
    return book;
}

// The set is built once, on first use, and initialised safely across threads; the reference stays
// valid after the call.
const QSet<QString> &CalibreBook::readableFormatSet()
{
    static const QSet<QString> set{QStringLiteral("EPUB"), QStringLiteral("PDF"),  QStringLiteral("CBZ"),
                                   QStringLiteral("TXT"),  QStringLiteral("HTML"), QStringLiteral("HTMLZ"),
                                   QStringLiteral("MD")};
    return set;
}

QStringList CalibreBook::readableFormats() const
{
    QStringList readable;
    for (const QString &format : formats) {
        // Upper-cased again because formats is a public field that can be filled without fromJson.
        // The entry itself is returned as it was written.
        if (readableFormatSet().contains(format.toUpper()))
            readable.append(format);
    }
    return readable;
}

bool CalibreBook::needsConversion() const
{
    // A book with only MOBI needs conversion; MOBI with EPUB does not, nor does a book without
    // files, which has nothing to convert from.
    return !formats.isEmpty() && readableFormats().isEmpty();
}

std::optional<double> CalibreBook::starsOutOfFive() const
{
    // Infinity is dropped here, not clamped to 5, and NaN would pass through the clamp unchanged.
    // Finite values are limited: 3.5 stays, 7 gives 5, -1 gives 0.
    if (!rating || !std::isfinite(*rating))
        return std::nullopt;
    return std::clamp(*rating, 0.0, 5.0);
}

} // namespace CalibreKit
