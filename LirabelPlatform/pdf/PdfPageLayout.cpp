/*
 * Computes where PDF pages sit in a scrollable view and converts points between that content and a
 * page. update() picks the scale and fills m_rects by page index; the const methods read what it
 * left, so it has to run again whenever pages, viewport, mode or zoom change. Before the first
 * update, or after one with no pages or an empty viewport, there are no rectangles, and lookups
 * give empty results or -1.
 */
#include "LirabelPlatform/pdf/PdfPageLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Where a length starts along one axis: centred when it fits, else after the margin.
double placed(double length, int available)
{
    // With 800 available, a length of 600 starts at 100, while 780 needs 804 with its margins and
    // so starts at 12.
    return length + 2 * PdfPageLayout::margin <= available ? (available - length) / 2 : PdfPageLayout::margin;
}

// How much room a length takes along one axis, never less than the viewport.
int extent(double length, int available)
{
    return std::max(available, int(std::ceil(length + 2 * PdfPageLayout::margin)));
}

} // namespace

void PdfPageLayout::update(
    const QList<QSizeF> &pageSizes, QSize viewport, Mode mode, int page, PdfZoom zoom, QSize fitArea)
{
    m_pageSizes = pageSizes;
    m_mode = mode;
    m_zoom = zoom.clamped();
    m_rects.clear();
    m_contentSize = QSize();
    m_fitArea = QSizeF();
    m_shown = pageSizes.isEmpty() ? 0 : std::clamp(page, 0, int(pageSizes.size()) - 1);
    if (pageSizes.isEmpty() || viewport.isEmpty()) {
        m_scale = 1.0;
        return;
    }
    const QSize fitted = fitArea.isEmpty() ? viewport : fitArea;
    // At least one pixel, so a viewport narrower than its two margins still gives a positive
    // scale.
    const double width = std::max(1.0, fitted.width() - 2 * margin);
    const double height = std::max(1.0, fitted.height() - 2 * margin);
    m_fitArea = QSizeF(width, height);
    if (mode == Mode::Paginated) {
        const QSizeF size = pageSizes[m_shown];
        // Reads m_pageSizes, m_mode, m_zoom and m_fitArea, so all four must be set by now.
        m_scale = scaleWhenShown(m_shown);
        const QSizeF scaled = size * m_scale;
        // Empty rectangles keep list index equal to page index; pageAt() skips them.
        for (int i = 0; i < pageSizes.size(); ++i)
            m_rects.append(QRectF());
        m_rects[m_shown] = QRectF(placed(scaled.width(), viewport.width()),
            placed(scaled.height(), viewport.height()), scaled.width(), scaled.height());
        m_contentSize
            = QSize(extent(scaled.width(), viewport.width()), extent(scaled.height(), viewport.height()));
        return;
    }
    double widest = 0;
    for (const QSizeF &size : pageSizes)
        widest = std::max(widest, size.width());
    // The widest page sets one scale for the whole stack, so pages keep their relative sizes; the
    // test avoids dividing by zero.
    m_scale = widest > 0 ? width / widest * m_zoom.factor : 1.0;
    const int contentWidth = extent(widest * m_scale, viewport.width());
    double y = margin;
    for (const QSizeF &size : pageSizes) {
        const QSizeF scaled = size * m_scale;
        m_rects.append(QRectF(placed(scaled.width(), contentWidth), y, scaled.width(), scaled.height()));
        // Two pages 100 high start at 12 and 124 and leave y at 236, which already includes the
        // bottom margin.
        y += scaled.height() + margin;
    }
    m_contentSize = QSize(contentWidth, int(std::ceil(y)));
}

double PdfPageLayout::scaleWhenShown(int index) const
{
    if (m_mode != Mode::Paginated || index < 0 || index >= m_pageSizes.size() || m_fitArea.isEmpty())
        return m_scale;
    const QSizeF size = m_pageSizes[index];
    if (size.width() <= 0 || size.height() <= 0)
        return 1.0;
    const double toWidth = m_fitArea.width() / size.width();
    // A fit area of 776 by 576 and a page of 600 by 800 give about 1.29 and 0.72; 0.72 is taken
    // unless fitting to width.
    const double fitted
        = m_zoom.fit == PdfZoom::Fit::Width ? toWidth : std::min(toWidth, m_fitArea.height() / size.height());
    return fitted * m_zoom.factor;
}

QRectF PdfPageLayout::pageRect(int index) const
{
    return index >= 0 && index < m_rects.size() ? m_rects[index] : QRectF();
}

int PdfPageLayout::pageAt(QPointF contentPoint, bool nearest) const
{
    int best = -1;
    double bestDistance = std::numeric_limits<double>::max();
    for (int i = 0; i < m_rects.size(); ++i) {
        const QRectF &rect = m_rects[i];
        if (rect.isEmpty())
            continue;
        if (rect.contains(contentPoint))
            return i;
        const double dx = std::max({rect.left() - contentPoint.x(), 0.0, contentPoint.x() - rect.right()});
        const double dy = std::max({rect.top() - contentPoint.y(), 0.0, contentPoint.y() - rect.bottom()});
        const double distance = dx * dx + dy * dy;
        // Squared distances order the same as real ones; on a tie the lower page index stays.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return nearest ? best : -1;
}

QPointF PdfPageLayout::toPage(int index, QPointF contentPoint) const
{
    const QRectF rect = pageRect(index);
    if (rect.isEmpty() || m_scale <= 0)
        return QPointF();
    // Not clamped: a point outside the page gives coordinates below zero or beyond the page's
    // size.
    return (contentPoint - rect.topLeft()) / m_scale;
}

QPointF PdfPageLayout::fromPage(int index, QPointF pagePoint) const
{
    const QRectF rect = pageRect(index);
    return rect.isEmpty() ? QPointF() : rect.topLeft() + pagePoint * m_scale;
}

QRectF PdfPageLayout::fromPage(int index, const QRectF &pageRect) const
{
    const QRectF rect = this->pageRect(index);
    if (rect.isEmpty())
        return QRectF();
    return QRectF(rect.topLeft() + pageRect.topLeft() * m_scale, pageRect.size() * m_scale);
}
