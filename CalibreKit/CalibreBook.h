#pragma once

#include "CalibreKit/CalibreDate.h"
#include "CalibreKit/JSONValue.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <optional>

namespace CalibreKit {

// Size and modification time of a book's file in one format.
struct FormatInfo
{
    std::optional<qint64> size;
    std::optional<CalibreDate> mtime;

    static FormatInfo fromJson(const QJsonObject &object);
    QJsonObject toJson() const;

    friend bool operator==(const FormatInfo &, const FormatInfo &) = default;
};

// The metadata of one book as calibre-server returns it. Decoding is lenient:
// every key may be missing or null and takes a default.
struct CalibreBook
{
    qint64 id = 0;
    std::optional<QString> uuid;
    QString title;
    QStringList authors;
    std::optional<QString> authorSort;
    std::optional<QString> series;
    std::optional<double> seriesIndex;
    QStringList tags;
    // Stars out of five as the server sends them (already halved; 3.5 allowed).
    std::optional<double> rating;
    std::optional<QString> comments;
    std::optional<QString> publisher;
    QStringList languages;
    QMap<QString, QString> identifiers;
    QStringList formats; // upper-cased, order and duplicates kept
    QMap<QString, FormatInfo> formatMetadata; // keys upper-cased
    std::optional<CalibreDate> pubdate;
    std::optional<CalibreDate> timestamp;
    std::optional<CalibreDate> lastModified;
    std::optional<QString> coverPath;
    std::optional<QString> thumbnailPath;
    QMap<QString, JSONValue> userMetadata;

    // Decodes one book. bookID, when given, is the identifier the book was
    // asked or listed under and wins over "application_id". Throws
    // WireDecodingError for a non-null value of the wrong type.
    static CalibreBook fromJson(const QJsonObject &object, std::optional<qint64> bookID = {});

    // The formats read without conversion: EPUB, PDF, CBZ, TXT, HTML, HTMLZ, MD.
    static const QSet<QString> &readableFormatSet();
    // The entries of formats that are readable, in order, duplicates kept.
    QStringList readableFormats() const;
    // True when the book has formats but none is readable.
    bool needsConversion() const;
    // The rating as stars out of five, clamped to 0...5; none without rating.
    std::optional<double> starsOutOfFive() const;

    friend bool operator==(const CalibreBook &, const CalibreBook &) = default;
};

} // namespace CalibreKit
