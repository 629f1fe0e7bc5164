/*
 * Draws a title, an author and a cover from a book file, giving way step by step when the file
 * offers less. A PDF is opened by extractPDF and read by fromPDF; a PDF that does not open ends
 * with the fallback title alone, like other formats.
 */
#include "LirabelUI/library/LocalBookMetadata.h"

#include "LirabelPlatform/pdf/PdfDocument.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include <algorithm>
#include <cmath>

namespace LocalBookMetadata {

Extracted extract(const QString &path, const QString &format, const QString &fallbackTitle)
{
    if (format.toUpper() == QLatin1String("PDF")) {
        if (std::optional<Extracted> pdf = extractPDF(path, fallbackTitle))
            return *pdf;
    }
    return Extracted { fallbackTitle, {}, std::nullopt };
}

std::optional<Extracted> extractPDF(const QString &path, const QString &fallbackTitle)
{
    const std::unique_ptr<PdfDocument> document = PdfDocument::open(path);
    if (!document)
        return std::nullopt;
    return fromPDF(*document, fallbackTitle);
}

Extracted fromPDF(const PdfDocument &document, const QString &fallbackTitle)
{
    Extracted extracted;
    const QString title = document.title().trimmed();
    extracted.title = title.isEmpty() ? fallbackTitle : title;
    const QString author = document.author().trimmed();
    // The author text stays one entry, even when it names several people separated by commas.
    if (!author.isEmpty())
        extracted.authors = QStringList { author };
    extracted.cover = pdfCover(document);
    return extracted;
}

std::optional<QByteArray> pdfCover(const PdfDocument &document)
{
    constexpr int coverWidth = 400;
    if (document.pageCount() < 1)
        return std::nullopt;
    const QSizeF size = document.pageSize(0);
    // Written as negated comparisons so that a NaN size is refused too, before the division below.
    if (!(size.width() > 0) || !(size.height() > 0))
        return std::nullopt;
    // A page of 612 by 792 gives 400 * 792 / 612 = 517.6, rounded to 518. The clamp keeps a very
    // flat page at least one pixel high and bounds the image of a very tall one.
    const double height = std::clamp(coverWidth * size.height() / size.width(), 1.0, 20000.0);
    const QImage image = document.renderToFit(0, QSize(coverWidth, int(std::lround(height))));
    if (image.isNull())
        return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(80);
    // JPEG has no transparency, so the image is first brought to a format without alpha.
    if (!writer.write(image.convertToFormat(QImage::Format_RGB32)) || bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

} // namespace LocalBookMetadata
