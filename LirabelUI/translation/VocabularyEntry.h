#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>

// One passage kept in the vocabulary notebook, with its translation and the
// book it comes from. One line of "vocabulary.jsonl".
struct VocabularyEntry {
    QUuid id;
    QString term;
    std::optional<QString> translation;
    std::optional<QString> sentence;
    std::optional<qint64> bookID;
    std::optional<QString> bookTitle;
    std::optional<QString> locator;
    QDateTime addedAt;
    qint64 reviewCount = 0;

    // The compact JSON object of one line; absent fields are left out.
    QJsonObject toJson() const;

    // The entry of a line's object; nothing when "id", "term", "addedAt" or
    // "reviewCount" is missing, a member has the wrong type or the id is not
    // a UUID. Null members count as absent, unknown members are ignored.
    static std::optional<VocabularyEntry> fromJson(const QJsonObject &object);

    bool operator==(const VocabularyEntry &) const = default;
};
