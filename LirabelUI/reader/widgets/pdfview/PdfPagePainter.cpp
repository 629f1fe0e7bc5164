/*
 * Paints one page at a time: white paper, then the tiles already rendered, then the selection, the
 * caret and the transient mark on top. It only looks tiles up and requests none; paint returns
 * false when a tile inside the clip is absent, and the white ground shows there meanwhile. Overlay
 * rectangles are in page coordinates and pass through toView before they are drawn.
 */
#include "LirabelUI/reader/widgets/pdfview/PdfPagePainter.h"

#include "LirabelUI/reader/widgets/pdfview/PdfRenderScheduler.h"

#include <QPainter>

namespace {

const QColor selectionColor(64, 128, 255, 80);

} // namespace

PdfPagePainter::PdfPagePainter(QPainter &painter, const PdfRenderScheduler &tiles, double scale, double ratio)
    : m_painter(painter)
    , m_tiles(tiles)
    , m_scale(scale)
    , m_ratio(ratio)
{
}

bool PdfPagePainter::paint(int page, const QRectF &viewportRect, const QRectF &clip, const Overlays &overlays)
{
    m_painter.fillRect(viewportRect, Qt::white);
    const bool complete = paintTiles(page, viewportRect, clip);
    if (overlays.selection) {
        for (const PdfSelectionLine &line : overlays.selection->lines) {
            if (line.pageIndex == page)
                m_painter.fillRect(toView(viewportRect, line.bounds), selectionColor);
        }
    }
    // isNull holds only when width and height are both zero, so a caret with no width but some
    // height is still drawn.
    if (page == overlays.caretPage && !overlays.caret.isNull()) {
        const QRectF caret = toView(viewportRect, overlays.caret);
        // Black on the white page whatever the theme around it.
        m_painter.save();
        m_painter.setPen(QPen(Qt::black, 1.5));
        m_painter.drawLine(caret.topLeft(), caret.bottomLeft());
        m_painter.restore();
    }
    if (overlays.mark.page == page)
        paintMark(overlays.mark, viewportRect);
    return complete;
}

bool PdfPagePainter::paintTiles(int page, const QRectF &viewportRect, const QRectF &clip)
{
    const int zoom = m_tiles.zoomKeyFor(page);
    const QSize grid = m_tiles.tileGrid(page);
    // Tiles are counted in device pixels, so at ratio 2 each one covers half its pixel size in the
    // view.
    const double size = PdfTileRenderer::tileSize / m_ratio;
    bool complete = true;
    for (int row = 0; row < grid.height(); ++row) {
        for (int column = 0; column < grid.width(); ++column) {
            const QRectF target(viewportRect.left() + column * size, viewportRect.top() + row * size, size, size);
            if (!target.intersects(clip))
                continue;
            // Drawn at the image's own size rather than the target's, so a smaller tile is not
            // stretched: 300 pixels at ratio 2 become 150 wide.
            if (const QImage *image = m_tiles.tile(PdfTileKey { page, zoom, column, row }))
                m_painter.drawImage(QRectF(target.topLeft(), QSizeF(image->size()) / m_ratio), *image);
            else
                complete = false;
        }
    }
    return complete;
}

void PdfPagePainter::paintMark(const PdfTransientMark &mark, const QRectF &viewportRect)
{
    m_painter.save();
    m_painter.setRenderHint(QPainter::Antialiasing);
    // A light fill and a solid underline: a mark, not a highlight.
    QColor line = mark.color;
    line.setAlphaF(1.0f);
    m_painter.setPen(QPen(line, 2));
    for (const QRectF &rect : mark.rects) {
        // The margin is added after scaling, so it stays one view unit at every zoom.
        const QRectF area = toView(viewportRect, rect).adjusted(-1, -1, 1, 1);
        m_painter.fillRect(area, mark.color);
        m_painter.drawLine(area.bottomLeft(), area.bottomRight());
    }
    m_painter.restore();
}

QRectF PdfPagePainter::toView(const QRectF &viewportRect, const QRectF &pageRect) const
{
    // Page rectangles run down from the page's top left, with no vertical flip. At scale 1.5 with
    // the page at (20, 100), a 200 by 12 rectangle at (10, 40) lands at (35, 160), sized 300 by
    // 18.
    return QRectF(viewportRect.topLeft() + pageRect.topLeft() * m_scale, pageRect.size() * m_scale);
}
