#pragma once

#include <QByteArray>
#include <QHashFunctions>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// The reading credited to one calendar day, keyed "yyyy-MM-dd".
struct ReadingDay {
    QString day;
    qint64 seconds = 0;
    // Books marked finished that day, in marking order, each once.
    QList<qint64> finishedBooks;

    // Whole minutes, rounded toward zero.
    qint64 minutes() const { return seconds / 60; }

    // {"day", "seconds", "finishedBooks"}, all three always written.
    QJsonObject toJson() const;
    // The same object as compact JSON text, appended to out.
    void appendJson(QByteArray &out) const;
    // Nothing when a key is missing or of the wrong type. Negative seconds
    // read as 0; a book listed twice is kept once.
    static std::optional<ReadingDay> fromJson(const QJsonObject &object);

    // The same day read twice from one file: the larger seconds, the union
    // of the finished books (this record's first, then the other's new ones).
    ReadingDay mergedWith(const ReadingDay &other) const;

    bool operator==(const ReadingDay &) const = default;
};

size_t qHash(const ReadingDay &day, size_t seed = 0) noexcept;
