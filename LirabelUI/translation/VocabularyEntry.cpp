/*
 * Converts a notebook entry to and from its JSON object. Reading is all or nothing: one bad
 * required or optional member rejects the whole entry, so a caller never gets a partly filled one.
 * Writing keeps to the forms that reading accepts, and the two must change together.
 */
#include "LirabelUI/translation/VocabularyEntry.h"

#include "LirabelUI/core/JsonFile.h"
#include "LirabelUI/core/JsonWholeNumber.h"

#include <QRegularExpression>

namespace {
// A member that must be a text when present; false when it has another type.
bool readOptionalText(const QJsonObject &object, const QString &key, std::optional<QString> &into)
{
    const QJsonValue value = object.value(key);
    // Both cases succeed and leave the field unset. A value of another type, such as the number
    // 12, fails.
    if (value.isUndefined() || value.isNull())
        return true;
    if (!value.isString())
        return false;
    into = value.toString();
    return true;
}

std::optional<QUuid> readUuid(const QJsonValue &value)
{
    // Checked first because QUuid::fromString also takes an id in braces and answers bad text with
    // a null id instead of an error. The pattern wants 8-4-4-4-12 hexadecimal digits, in either
    // case.
    static const QRegularExpression canonical(
        QStringLiteral("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    if (!value.isString() || !canonical.match(value.toString()).hasMatch())
        return std::nullopt;
    return QUuid::fromString(value.toString());
}
} // namespace

QJsonObject VocabularyEntry::toJson() const
{
    QJsonObject object;
    // Braces must stay out: readUuid() would reject them and the entry could not be read back.
    object.insert(QStringLiteral("id"), id.toString(QUuid::WithoutBraces).toUpper());
    object.insert(QStringLiteral("term"), term);
    // Tests presence, not content: a translation that is set but empty is still written, and reads
    // back as set.
    if (translation)
        object.insert(QStringLiteral("translation"), *translation);
    if (sentence)
        object.insert(QStringLiteral("sentence"), *sentence);
    if (bookID)
        object.insert(QStringLiteral("bookID"), *bookID);
    if (bookTitle)
        object.insert(QStringLiteral("bookTitle"), *bookTitle);
    if (locator)
        object.insert(QStringLiteral("locator"), *locator);
    object.insert(QStringLiteral("addedAt"), JsonFile::secondsSinceReferenceDate(addedAt));
    object.insert(QStringLiteral("reviewCount"), reviewCount);
    return object;
}

std::optional<VocabularyEntry> VocabularyEntry::fromJson(const QJsonObject &object)
{
    VocabularyEntry entry;
    const auto id = readUuid(object.value(QStringLiteral("id")));
    const QJsonValue term = object.value(QStringLiteral("term"));
    const QJsonValue addedAt = object.value(QStringLiteral("addedAt"));
    const auto reviewCount = jsonWholeNumber(object.value(QStringLiteral("reviewCount")));
    // The last test asks whether a whole number was read, not whether it differs from zero, so a
    // count of 0 passes.
    if (!id || !term.isString() || !addedAt.isDouble() || !reviewCount)
        return std::nullopt;
    entry.id = *id;
    entry.term = term.toString();
    entry.addedAt = JsonFile::dateFromReferenceSeconds(addedAt.toDouble());
    entry.reviewCount = *reviewCount;

    const QJsonValue bookID = object.value(QStringLiteral("bookID"));
    // A book id may be missing or null, but one that is present and not a whole number rejects the
    // entry instead of being dropped unnoticed.
    if (!bookID.isUndefined() && !bookID.isNull()) {
        entry.bookID = jsonWholeNumber(bookID);
        if (!entry.bookID)
            return std::nullopt;
    }
    // Stops at the first member of the wrong type. Fields already filled do not matter, since the
    // local entry is then discarded.
    if (!readOptionalText(object, QStringLiteral("translation"), entry.translation)
        || !readOptionalText(object, QStringLiteral("sentence"), entry.sentence)
        || !readOptionalText(object, QStringLiteral("bookTitle"), entry.bookTitle)
        || !readOptionalText(object, QStringLiteral("locator"), entry.locator))
        return std::nullopt;
    return entry;
}
