/*
 * Turns the record of an imported book into a JSON object and back. toJson and fromJson must
 * change together: a key renamed in only one of them makes fromJson refuse what toJson writes.
 * Reading is all or nothing, so the caller gets a complete record or none.
 */
#include "LirabelUI/library/LocalBook.h"

#include "LirabelUI/core/JsonFile.h"
#include "LirabelUI/core/JsonWholeNumber.h"

#include <QHashFunctions>
#include <QJsonArray>

#include <cmath>

// Inside the parentheses a name means the parameter, not the member; the moved strings must not be
// read through their parameters afterwards.
LocalBook::LocalBook(qint64 id, QString title, QStringList authors, const QString &format, QString fileName,
    qint64 byteCount, QString contentHash, QDateTime addedOn)
    : id(id)
    , title(std::move(title))
    , authors(std::move(authors))
    , format(format.toUpper())
    , fileName(std::move(fileName))
    , byteCount(byteCount)
    , contentHash(std::move(contentHash))
    , addedOn(std::move(addedOn))
{
}

QJsonObject LocalBook::toJson() const
{
    return QJsonObject {
        { QStringLiteral("id"), id },
        { QStringLiteral("title"), title },
        { QStringLiteral("authors"), QJsonArray::fromStringList(authors) },
        { QStringLiteral("format"), format },
        { QStringLiteral("fileName"), fileName },
        { QStringLiteral("byteCount"), byteCount },
        { QStringLiteral("contentHash"), contentHash },
        { QStringLiteral("addedOn"), JsonFile::secondsSinceReferenceDate(addedOn) },
    };
}

std::optional<LocalBook> LocalBook::fromJson(const QJsonObject &object)
{
    const auto id = jsonWholeNumber(object.value(QStringLiteral("id")));
    const auto byteCount = jsonWholeNumber(object.value(QStringLiteral("byteCount")));
    const QJsonValue title = object.value(QStringLiteral("title"));
    const QJsonValue authors = object.value(QStringLiteral("authors"));
    const QJsonValue format = object.value(QStringLiteral("format"));
    const QJsonValue fileName = object.value(QStringLiteral("fileName"));
    const QJsonValue contentHash = object.value(QStringLiteral("contentHash"));
    const QJsonValue addedOn = object.value(QStringLiteral("addedOn"));
    // A missing key yields an undefined value, which fails the same type tests as a wrong one. The
    // numbers are dereferenced only after this check.
    if (!id || !byteCount || !title.isString() || !authors.isArray() || !format.isString()
        || !fileName.isString() || !contentHash.isString() || !addedOn.isDouble()
        || !std::isfinite(addedOn.toDouble()))
        return std::nullopt;
    QStringList authorList;
    // An empty array is accepted as a book without authors, but one element that is not a string
    // rejects the whole record.
    for (const QJsonValue &author : authors.toArray()) {
        if (!author.isString())
            return std::nullopt;
        authorList.append(author.toString());
    }
    LocalBook book;
    book.id = *id;
    book.title = title.toString();
    book.authors = authorList;
    // Taken as stored: the constructor's upper-casing does not run on this path.
    book.format = format.toString();
    book.fileName = fileName.toString();
    book.byteCount = *byteCount;
    book.contentHash = contentHash.toString();
    book.addedOn = JsonFile::dateFromReferenceSeconds(addedOn.toDouble());
    return book;
}

size_t qHash(const LocalBook &book, size_t seed) noexcept
{
    // Covers the same fields as the defaulted equality; a field added to the struct has to be
    // added here by hand.
    return qHashMulti(seed, book.id, book.title, book.authors, book.format, book.fileName, book.byteCount,
        book.contentHash, book.addedOn);
}
