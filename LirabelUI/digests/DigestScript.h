#pragma once

#include "LirabelUI/digests/DigestPlan.h"

#include <QDateTime>
#include <QHashFunctions>
#include <QJsonObject>
#include <QString>

#include <optional>

// A written digest with what it cost to write. Stored as one element of a
// book's digest file.
struct DigestScript {
    qint64 bookID = 0;
    DigestPlan plan;
    QString text;
    QString model;
    qint64 inputTokens = 0;
    qint64 outputTokens = 0;
    std::optional<double> cost;
    QDateTime createdAt;
    std::optional<QString> language;

    // "<bookID>-<plan key>": one script per book and plan.
    QString id() const;
    int wordCount() const;
    // Spoken length at 165 words a minute, rounded down, at least 1.
    int minutes() const;
    // The language, or "fr" for records written before it was kept.
    QString spokenLanguage() const;

    QJsonObject toJson() const;
    // The script of a stored object; none when a required member is missing,
    // of the wrong type or not a whole number where one is expected.
    static std::optional<DigestScript> fromJson(const QJsonValue &value);

    friend bool operator==(const DigestScript &, const DigestScript &) = default;
};

size_t qHash(const DigestScript &script, size_t seed = 0);

// The words of a text: maximal runs of characters that are not white space.
QStringList splitWords(const QString &text);

// Minutes of speech for a number of words (165 a minute, at least 1).
int spokenMinutes(int wordCount);
