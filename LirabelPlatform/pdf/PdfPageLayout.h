#pragma once

#include "LirabelPlatform/pdf/PdfZoom.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QSizeF>

// Where the pages of a document sit in a view's content, in device-independent
// pixels: continuous mode stacks every page, scaled to the viewport's width;
// paginated mode shows one page fitted inside the viewport (or to its width).
// A zoom factor scales either fit; pages larger than the viewport overflow it
// from the margin, smaller ones are centred.
class PdfPageLayout
{
public:
    enum class Mode { Paginated, Continuous };

    // Space around and between pages.
    static constexpr double margin = 12.0;

    // Lays out pages (sizes in points) for a viewport; page is the one shown
    // in paginated mode. The fit is made for fitArea (the viewport when
    // empty), so that scroll bars coming and going do not change the scale.
    void update(const QList<QSizeF> &pageSizes, QSize viewport, Mode mode, int page, PdfZoom zoom = {},
        QSize fitArea = QSize());

    Mode mode() const { return m_mode; }
    int pageCount() const { return int(m_pageSizes.size()); }
    // A page's size in points.
    QSizeF pageSize(int index) const { return m_pageSizes.value(index); }

    // Pixels per point.
    double scale() const { return m_scale; }

    // Pixels per point of a page once shown: in paginated mode each page is
    // fitted on its own, so a page of another size than the shown one has
    // its own scale.
    double scaleWhenShown(int index) const;

    // The whole content's size (scrollable area).
    QSize contentSize() const { return m_contentSize; }

    // A page's rectangle in content coordinates; empty for a page not laid out
    // (in paginated mode every page but the shown one).
    QRectF pageRect(int index) const;

    // The page under a content point, or -1; with nearest, the closest page
    // instead of -1 (when there is one).
    int pageAt(QPointF contentPoint, bool nearest = false) const;

    // A content point as a point of the page (points, top-left origin), and back.
    QPointF toPage(int index, QPointF contentPoint) const;
    QPointF fromPage(int index, QPointF pagePoint) const;
    QRectF fromPage(int index, const QRectF &pageRect) const;

private:
    QList<QSizeF> m_pageSizes;
    QList<QRectF> m_rects;
    Mode m_mode = Mode::Paginated;
    PdfZoom m_zoom;
    int m_shown = 0;
    double m_scale = 1.0;
    QSizeF m_fitArea; // where a paginated page must fit
    QSize m_contentSize;
};
