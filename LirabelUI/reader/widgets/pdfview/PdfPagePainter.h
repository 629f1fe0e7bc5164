#pragma once

#include "LirabelPlatform/pdf/PdfSelection.h"

#include <QColor>
#include <QList>
#include <QRectF>

#include <optional>

class PdfRenderScheduler;
class QPainter;

// A passage marked for the view only, never written anywhere (the sentence
// read aloud): rectangles in page points.
struct PdfTransientMark {
    int page = -1;
    QList<QRectF> rects;
    QColor color;
};

// Draws one page of a PdfView: white paper, the tiles rendered so far, then
// over them the selection, the caret and the transient mark.
class PdfPagePainter
{
public:
    // What is drawn over the pages.
    struct Overlays {
        const std::optional<PdfSelection> &selection;
        const PdfTransientMark &mark;
        int caretPage = -1; // the page whose caret is drawn; -1 for none
        QRectF caret; // on that page, in points
    };

    // scale: pixels per point; ratio: the device pixel ratio the tiles were rendered for.
    PdfPagePainter(QPainter &painter, const PdfRenderScheduler &tiles, double scale, double ratio);

    // Draws page into viewportRect, its tiles as far as clip shows them.
    // Returns false when a tile inside clip is not rendered yet.
    bool paint(int page, const QRectF &viewportRect, const QRectF &clip, const Overlays &overlays);

private:
    bool paintTiles(int page, const QRectF &viewportRect, const QRectF &clip);
    void paintMark(const PdfTransientMark &mark, const QRectF &viewportRect);
    QRectF toView(const QRectF &viewportRect, const QRectF &pageRect) const;

    QPainter &m_painter;
    const PdfRenderScheduler &m_tiles;
    double m_scale;
    double m_ratio;
};
