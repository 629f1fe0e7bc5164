#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// The record of one Calibre book that has a file on the device.
struct DownloadedBook {
    qint64 id = 0;
    QString title;
    QStringList authors;
    QString format;
    qint64 byteCount = 0;
    QDateTime downloadedOn;

    DownloadedBook() = default;

    // A record with all six fields; the format is stored upper-cased.
    DownloadedBook(qint64 id, QString title, QStringList authors, const QString &format,
                   qint64 byteCount, QDateTime downloadedOn);

    // The catalogue's JSON object, keys named after the fields, the date in
    // seconds since 2001-01-01 UTC.
    QJsonObject toJson() const;

    // The record of a catalogue object, its format unchanged; nothing when one
    // of the six keys is missing or of the wrong type.
    static std::optional<DownloadedBook> fromJson(const QJsonObject &object);

    bool operator==(const DownloadedBook &) const = default;
};

// Hashes all six fields.
size_t qHash(const DownloadedBook &book, size_t seed = 0) noexcept;
