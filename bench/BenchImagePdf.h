#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRandomGenerator>
#include <QString>

#include <functional>
#include <optional>

// The benchmarks' image PDF: letter pages, each one scanned picture of noise
// at 135 dpi (about 1.8 MB a page), as a scanned book is.
namespace BenchImagePdf {

// Writes pageCount pages to path; the noise of a page that tintOf gives a
// colour stays near that colour, so an on-screen probe can tell when it shows.
inline bool write(
    const QString &path, int pageCount, const std::function<std::optional<QColor>(int page)> &tintOf)
{
    QPdfWriter writer(path);
    writer.setResolution(200);
    writer.setPageSize(QPageSize(QPageSize::Letter));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter(&writer);
    if (!painter.isActive())
        return false;
    QRandomGenerator random(35);
    QImage image(1150, 1490, QImage::Format_RGB32);
    for (int page = 0; page < pageCount; ++page) {
        if (page > 0)
            writer.newPage();
        const std::optional<QColor> tint = tintOf(page);
        for (int y = 0; y < image.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const quint32 value = random.generate();
                if (!tint) {
                    line[x] = value | 0xff000000u;
                    continue;
                }
                // Within a quarter of the channel's range below or above the tint.
                const auto channel = [value](int tint, int shift) {
                    const int offset = int((value >> shift) & 63);
                    return tint >= 128 ? tint - offset : tint + offset;
                };
                line[x] = qRgb(channel(tint->red(), 0), channel(tint->green(), 8), channel(tint->blue(), 16));
            }
        }
        painter.drawImage(QRect(0, 0, 1700, 2200), image);
    }
    return painter.end();
}

// The same with only the first page tinted, when firstPageTint is given.
inline bool write(const QString &path, int pageCount, std::optional<QColor> firstPageTint = std::nullopt)
{
    return write(
        path, pageCount, [firstPageTint](int page) { return page == 0 ? firstPageTint : std::nullopt; });
}

// The same with every page tinted, page n near tints[n % tints.size()].
inline bool write(const QString &path, int pageCount, const QList<QColor> &tints)
{
    return write(path, pageCount, [tints](int page) -> std::optional<QColor> {
        return tints.isEmpty() ? std::nullopt : std::optional<QColor>(tints.at(page % tints.size()));
    });
}

} // namespace BenchImagePdf
