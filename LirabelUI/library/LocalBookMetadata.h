#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

class PdfDocument;

// What an import learns from a book file: a PDF's title, author and a
// first-page cover; the file name for every other format. Blocking file
// work, safe on a worker thread.
namespace LocalBookMetadata {

struct Extracted {
    QString title;
    QStringList authors;
    std::optional<QByteArray> cover; // JPEG bytes

    bool operator==(const Extracted &) const = default;
};

// The metadata of the copy at path in format (lower-case extension); the
// fallback title, no author and no cover when the file gives nothing. Never fails.
Extracted extract(const QString &path, const QString &format, const QString &fallbackTitle);

// The metadata of a PDF; absent when the file does not open as a PDF.
std::optional<Extracted> extractPDF(const QString &path, const QString &fallbackTitle);

// The metadata of a PDF already open.
Extracted fromPDF(const PdfDocument &document, const QString &fallbackTitle);

// The first page rendered 400 pixels wide with its proportions, as JPEG at
// quality 80; absent without a first page or for a page of no area.
std::optional<QByteArray> pdfCover(const PdfDocument &document);

} // namespace LocalBookMetadata
