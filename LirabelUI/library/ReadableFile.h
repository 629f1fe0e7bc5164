#pragma once

#include <QHashFunctions>
#include <QString>
#include <QUrl>

// A book file ready on the device, as the book sheet hands it to the reader
// or the audiobook screen. Its identity is the url; equality compares every field.
struct ReadableFile {
    qint64 bookID = 0;
    QUrl url;
    QString format;
    QString title;

    bool operator==(const ReadableFile &other) const = default;

    // The local path of url.
    QString path() const { return url.toLocalFile(); }
    // The format upper-cased, as the reader compares it.
    QString upperFormat() const { return format.toUpper(); }
};

// Feeds bookID, url, format and title, in that order.
size_t qHash(const ReadableFile &file, size_t seed = 0) noexcept;
