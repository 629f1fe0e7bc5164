#pragma once

#include "LirabelUI/core/LibrarySource.h"

#include <QDateTime>
#include <QHashFunctions>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace CalibreKit {
struct CalibreBook;
}
struct DownloadedBook;
struct LocalBook;

// The one value through which screens see a book, whatever its source: a
// server book, a downloaded server book or a book imported on the device.
// Server books carry positive identifiers, imported books negative ones.
struct LibraryBook {
    enum class Origin { calibre, local };

    qint64 id = 0;
    Origin origin = Origin::calibre;
    QString title;
    QStringList authors;
    std::optional<QString> series;
    std::optional<double> seriesIndex;
    QStringList tags;
    std::optional<double> starsOutOfFive;
    std::optional<QString> comments;
    std::optional<QString> publisher;
    QStringList languages;
    QMap<QString, QString> identifiers;
    QStringList formats;
    QMap<QString, qint64> formatSizes;
    std::optional<QDateTime> publishedOn;
    std::optional<QDateTime> addedOn;
    // A downloaded book's source, as its record keeps it. Absent for a book
    // of the server catalogue, which belongs to the connected server side.
    std::optional<LibrarySource> source;

    // An empty server book; fields are then set one by one.
    LibraryBook() = default;

    // A server book from the server's record of it.
    explicit LibraryBook(const CalibreKit::CalibreBook &calibre);

    // A book imported on the device, with its single upper-cased format.
    explicit LibraryBook(const LocalBook &local);

    // A downloaded server book, with its format and source as recorded.
    explicit LibraryBook(const DownloadedBook &downloaded);

    // The authors joined by ", "; empty without authors.
    QString authorLine() const;

    // True for a book imported on the device.
    bool isLocal() const { return origin == Origin::local; }

    // The formats the application opens itself, in the book's order and letter case.
    QStringList readableFormats() const;

    // True when one of the formats is "AUDIOBOOK", whatever its letter case.
    bool isAudiobook() const;

    // True for a book with formats, none of them readable, that is not an audiobook.
    bool needsConversion() const;

    // True for a format name, in any letter case, that the application opens itself.
    static bool isReadableFormat(const QString &format);

    // True for a format, in any letter case, whose pages the reader shows
    // (PDF); the reader only names the file of the others.
    static bool readerShowsFormat(const QString &format);

    // The readable formats in the order they are fetched: those the reader
    // shows first, then the others, each in the book's order.
    QStringList formatsToFetch() const;

    bool operator==(const LibraryBook &) const = default;
};

// Hashes all seventeen fields in declaration order.
size_t qHash(const LibraryBook &book, size_t seed = 0) noexcept;
