#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// The record of one book imported on the device: a file, or an audiobook
// folder, inside the on-device library. Identifiers are negative.
struct LocalBook {
    qint64 id = 0;
    QString title;
    QStringList authors;
    QString format; // upper-case: "PDF", "EPUB", ..., "AUDIOBOOK"
    QString fileName;
    qint64 byteCount = 0;
    QString contentHash; // SHA-256, 64 lower-case hexadecimal digits
    QDateTime addedOn;

    LocalBook() = default;

    // A record with all eight fields; the format is stored upper-cased.
    LocalBook(qint64 id, QString title, QStringList authors, const QString &format, QString fileName,
        qint64 byteCount, QString contentHash, QDateTime addedOn);

    // The catalogue's JSON object: keys named after the fields, the date in
    // seconds since 2001-01-01 UTC.
    QJsonObject toJson() const;

    // The record of a catalogue object; nothing when one of the eight keys is
    // missing or of the wrong type.
    static std::optional<LocalBook> fromJson(const QJsonObject &object);

    bool operator==(const LocalBook &) const = default;
};

// Hashes all eight fields.
size_t qHash(const LocalBook &book, size_t seed = 0) noexcept;
