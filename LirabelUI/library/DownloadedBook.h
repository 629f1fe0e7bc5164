#pragma once

#include "LirabelUI/core/LibrarySource.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// The record of one Calibre book that has a file on the device. A book is
// known by its source and identifier together.
struct DownloadedBook {
    qint64 id = 0;
    QString title;
    QStringList authors;
    QString format;
    qint64 byteCount = 0;
    QDateTime downloadedOn;
    // Where the file came from; unknown for a file downloaded before
    // sources were kept.
    LibrarySource source;

    DownloadedBook() = default;

    // A record of all fields; the format is stored upper-cased.
    DownloadedBook(qint64 id, QString title, QStringList authors, const QString &format, qint64 byteCount,
        QDateTime downloadedOn, LibrarySource source = {});

    // The catalogue's JSON object, keys named after the fields, the date in
    // seconds since 2001-01-01 UTC; a known source adds "server" and
    // "library", which earlier readers ignore.
    QJsonObject toJson() const;

    // The record of a catalogue object, its format unchanged; nothing when one
    // of the six first keys is missing, or when a key has the wrong type. An
    // object without "server" is an entry of unknown source.
    static std::optional<DownloadedBook> fromJson(const QJsonObject &object);

    bool operator==(const DownloadedBook &) const = default;
};

// Hashes all seven fields.
size_t qHash(const DownloadedBook &book, size_t seed = 0) noexcept;
