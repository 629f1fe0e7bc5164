/*
 * Turns a download record into the JSON object kept in the catalogue and back, and hashes it.
 * Reading checks the keys before a record is built, so a caller gets a whole record or nothing.
 * The two directions mirror each other, so a key changed in one has to change in the other.
 */
#include "LirabelUI/library/DownloadedBook.h"

#include "LirabelUI/core/JsonFile.h"
#include "LirabelUI/core/JsonWholeNumber.h"

#include <QJsonArray>
#include <QJsonValue>

#include <cmath>
#include <limits>

namespace {

// One element that is not a string rejects the whole list, while an empty array gives an empty
// list, distinct from nullopt.
std::optional<QStringList> stringList(const QJsonValue &value)
{
    if (!value.isArray())
        return std::nullopt;
    QStringList list;
    for (const QJsonValue &element : value.toArray()) {
        if (!element.isString())
            return std::nullopt;
        list.append(element.toString());
    }
    return list;
}

} // namespace

DownloadedBook::DownloadedBook(qint64 id, QString title, QStringList authors, const QString &format,
    qint64 byteCount, QDateTime downloadedOn, LibrarySource source)
    : id(id)
    , title(std::move(title))
    , authors(std::move(authors))
    , format(format.toUpper())
    , byteCount(byteCount)
    , downloadedOn(std::move(downloadedOn))
    , source(std::move(source))
{
}

QJsonObject DownloadedBook::toJson() const
{
    // The identifier and size go in as doubles, exact for whole numbers up to 2^53.
    QJsonObject object {
        { QStringLiteral("id"), static_cast<double>(id) },
        { QStringLiteral("title"), title },
        { QStringLiteral("authors"), QJsonArray::fromStringList(authors) },
        { QStringLiteral("format"), format },
        { QStringLiteral("byteCount"), static_cast<double>(byteCount) },
        { QStringLiteral("downloadedOn"), JsonFile::secondsSinceReferenceDate(downloadedOn) },
    };
    if (source.isKnown()) {
        object.insert(QStringLiteral("server"), source.server);
        object.insert(QStringLiteral("library"), source.library);
    }
    return object;
}

std::optional<DownloadedBook> DownloadedBook::fromJson(const QJsonObject &object)
{
    const auto id = jsonWholeNumber(object.value(QStringLiteral("id")));
    const QJsonValue title = object.value(QStringLiteral("title"));
    const auto authors = stringList(object.value(QStringLiteral("authors")));
    const QJsonValue format = object.value(QStringLiteral("format"));
    const auto byteCount = jsonWholeNumber(object.value(QStringLiteral("byteCount")));
    const QJsonValue downloadedOn = object.value(QStringLiteral("downloadedOn"));
    // An absent key reads as undefined and fails the same type tests; !id and !byteCount test for
    // presence, not for zero.
    if (!id || !title.isString() || !authors || !format.isString() || !byteCount
        || !downloadedOn.isDouble() || !std::isfinite(downloadedOn.toDouble()))
        return std::nullopt;
    const QJsonValue server = object.value(QStringLiteral("server"));
    const QJsonValue library = object.value(QStringLiteral("library"));
    const bool hasSource = server.isString() && !server.toString().isEmpty();
    // Server and library come as a pair: both absent passes, but a library alone, an empty server
    // string or a server without a library string is rejected.
    if (hasSource ? !library.isString() : !server.isUndefined() || !library.isUndefined())
        return std::nullopt;

    // Filled field by field because the full constructor would upper-case the format: a stored
    // "epub" stays "epub".
    DownloadedBook book;
    book.id = *id;
    book.title = title.toString();
    book.authors = *authors;
    book.format = format.toString();
    book.byteCount = *byteCount;
    book.downloadedOn = JsonFile::dateFromReferenceSeconds(downloadedOn.toDouble());
    if (hasSource)
        book.source = LibrarySource { server.toString(), library.toString() };
    return book;
}

// Covers the fields the defaulted operator== compares, so equal records hash alike.
size_t qHash(const DownloadedBook &book, size_t seed) noexcept
{
    return qHashMulti(
        seed, book.id, book.title, book.authors, book.format, book.byteCount, book.downloadedOn, book.source);
}
