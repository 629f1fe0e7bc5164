/*
 * Draws a PDF's pages in a scrollable viewport, one at a time or as a continuous column, and turns
 * mouse, wheel and key input into scrolling, zooming, selecting and caret moves. A paint looks up
 * each tile that shows by page, zoom, column and row, asks the renderer for those it lacks, and
 * onTileReady stores what comes back and repaints. Page geometry lives in m_layout, which relayout
 * must refresh after a change of document, mode, zoom or size, and in single page mode after a
 * change of page too. Keys waiting for an image sit in m_pending (on screen) or m_ahead
 * (neighbouring pages), and both have to be emptied whenever the renderer's queue is, or those
 * tiles would not be asked for again. Moves made by the code raise m_scrollingProgrammatically, so
 * that scrolling by the user alone picks the current page from the scroll position.
 */
#include "LirabelPlatform/pdf/view/PdfView.h"

#include "LirabelPlatform/pdf/PdfCaretMotion.h"
#include "LirabelPlatform/pdf/PdfDocument.h"
#include "LirabelPlatform/pdf/view/PdfClickRecognizer.h"
#include "LirabelPlatform/pdf/view/PdfViewAccessible.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// The low alpha lets the glyphs show through, since the selection is filled over the drawn tiles.
const QColor selectionColor(64, 128, 255, 80);

} // namespace

PdfView::PdfView(QWidget *parent) : QAbstractScrollArea(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);
    viewport()->setAutoFillBackground(false);
    // Every pixel of the viewport is painted here, so the widgets under it
    // are not painted again for each page turned.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // Scroll bars show only while a zoomed page, or a continuous column, overflows the view.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    PdfViewAccessible::install();
    // The caret and the shown text follow the page through this signal, so code that changes
    // m_currentPage by hand must emit pageChanged or bring both up to date itself, as setDocument
    // does.
    connect(this, &PdfView::pageChanged, this, &PdfView::followShownPage);
    m_clicks = new PdfClickRecognizer(this);
    // A press records where a selection would start and selects nothing yet. The anchor is empty
    // when the page has no text built, and dragSelection then does nothing.
    connect(m_clicks, &PdfClickRecognizer::pressed, this,
        [this](QPoint point) { m_anchor = textPositionAt(point); });
    connect(m_clicks, &PdfClickRecognizer::dragged, this, &PdfView::dragSelection);
    connect(m_clicks, &PdfClickRecognizer::released, this, &PdfView::clearSelection);
    connect(m_clicks, &PdfClickRecognizer::clicked, this, &PdfView::clicked);
    connect(m_clicks, &PdfClickRecognizer::doubleClicked, this,
        [this](QPoint point) { selectAround(point, false); });
    connect(m_clicks, &PdfClickRecognizer::tripleClicked, this,
        [this](QPoint point) { selectAround(point, true); });
}

PdfView::~PdfView() = default;

// Replaces the document and all state derived from the old one; a null document leaves a view
// without pages that paints its background alone. Signals come last, once layout and scroll bars
// fit the new document, so listeners read a consistent view.
void PdfView::setDocument(std::shared_ptr<PdfDocument> document)
{
    m_renderer.reset();
    // Tile keys hold a page, a zoom and a position but no document, so a tile left from the old
    // one would be drawn on the same page of the new one.
    m_tiles.clear();
    m_pending.clear();
    m_ahead.clear();
    m_revisions.clear();
    m_document = std::move(document);
    m_pageSizes.clear();
    m_currentPage = 0;
    m_mark = Mark();
    if (m_document) {
        for (int i = 0; i < m_document->pageCount(); ++i)
            m_pageSizes.append(m_document->pageSize(i));
        m_renderer = std::make_unique<PdfTileRenderer>(m_document);
        connect(m_renderer.get(), &PdfTileRenderer::tileReady, this, &PdfView::onTileReady);
    }
    const bool hadSelection = m_cursor.reset();
    // Cleared so that the first tile to arrive once the page's text exists makes onTileReady
    // announce that text.
    m_shownTextReady = false;
    relayout();
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    viewport()->update();
    if (hadSelection)
        emit selectionChanged();
    emit caretChanged();
    emit shownTextChanged();
}

void PdfView::setZoom(PdfZoom zoom)
{
    setZoomAround(zoom, viewport()->rect().center());
}

// Zooms while keeping the spot of the page under anchor, a viewport point, where it is. Clamping
// comes before the comparison, so zooming further at a limit changes nothing and emits nothing.
void PdfView::setZoomAround(PdfZoom zoom, QPoint anchor)
{
    zoom = zoom.clamped();
    if (zoom == m_zoom)
        return;
    // relayout reads m_zoom, so it is set first; the spot under the anchor is still found, because
    // m_layout holds the old scale until relayout updates it.
    m_zoom = zoom;
    relayout(anchor);
    viewport()->update();
    emit zoomChanged();
}

// Turning the width fit off goes to the automatic fit, not back to the zoom in use before.
void PdfView::setFitWidth(bool fitWidth)
{
    setZoom(PdfZoom { fitWidth ? PdfZoom::Fit::Width : PdfZoom::Fit::Automatic, 1.0 });
}

// The text of the current page, or an empty one while it has not been built. Asking hasPageText
// first keeps this from starting that work on the GUI thread.
PageText PdfView::shownPageText() const
{
    if (!m_document || m_pageSizes.isEmpty() || !m_document->hasPageText(m_currentPage))
        return PageText();
    return m_document->pageText(m_currentPage);
}

void PdfView::setCaretShown(bool shown)
{
    if (!m_cursor.setShown(shown))
        return;
    viewport()->update();
    emit caretChanged();
}

// Offsets run from 0 to the text's size included: in a text of 10 characters, 10 is the place
// after the last one. Without text the caret goes to 0.
void PdfView::setCaretPosition(int offset)
{
    const PageText text = shownPageText();
    moveCaret(std::clamp(offset, 0, int(text.text.size())), false);
}

void PdfView::selectPage()
{
    const PageText text = shownPageText();
    if (text.isEmpty() || !m_document)
        return;
    setCaretShown(true);
    if (m_cursor.selectAll(*m_document, m_currentPage, int(text.text.size())))
        selectionDidChange();
    emit caretChanged();
}

// Moves the caret within the current page, growing the selection when extend is set, and scrolls
// it into view. The offset is passed on as given, so callers bring it into range first.
void PdfView::moveCaret(int offset, bool extend)
{
    if (m_cursor.moveTo(m_document.get(), PdfTextPosition { m_currentPage, offset }, extend))
        selectionDidChange();
    const PageText text = shownPageText();
    const QRectF caret = PdfCaretMotion::caretRect(text, offset);
    if (!caret.isNull())
        scrollToRect(m_currentPage, caret);
    viewport()->update();
    emit caretChanged();
}

// Runs on each pageChanged. If the new page's text is not built yet, listeners are told now that
// the text changed and once more from onTileReady when it is there.
void PdfView::followShownPage()
{
    if (m_cursor.followPage(m_currentPage))
        emit caretChanged();
    m_shownTextReady = m_document && m_document->hasPageText(m_currentPage);
    emit shownTextChanged();
}

void PdfView::setDisplayMode(DisplayMode mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    relayout();
    if (m_mode == DisplayMode::SinglePageContinuous && !m_pageSizes.isEmpty()) {
        // Without the flag, this scroll would run updateCurrentPageFromScroll, which could choose
        // another page than the one being kept at the top.
        m_scrollingProgrammatically = true;
        verticalScrollBar()->setValue(int(m_layout.pageRect(m_currentPage).top() - PdfPageLayout::margin));
        m_scrollingProgrammatically = false;
    }
    viewport()->update();
}

void PdfView::setBackgroundColor(const QColor &color)
{
    if (color == m_background)
        return;
    m_background = color;
    viewport()->update();
}

// m_currentPage stays 0 without pages, so the empty view is told apart here by -1.
int PdfView::currentPage() const
{
    return m_pageSizes.isEmpty() ? -1 : m_currentPage;
}

// Records the page and announces it without laying out or scrolling. That suffices in a continuous
// column, where the layout does not hang on the current page; in single page mode a change of page
// has to go through goToPage.
void PdfView::setCurrentPage(int index)
{
    if (index == m_currentPage)
        return;
    m_currentPage = index;
    emit pageChanged();
}

// Shows a page from its top; an index out of range is ignored, which callers rely on when there
// are no pages. In single page mode, asking for the page already shown still scrolls it back to
// its top but emits no pageChanged.
void PdfView::goToPage(int index)
{
    if (index < 0 || index >= m_pageSizes.size())
        return;
    if (m_mode == DisplayMode::SinglePage) {
        const bool changed = index != m_currentPage;
        // What was queued for the page left (or its neighbours) must not
        // delay the page asked for.
        if (changed)
            dropQueuedRendering();
        // Set before relayout, which lays out the current page in this mode, while pageChanged
        // waits until the new layout and scroll position are in place.
        m_currentPage = index;
        relayout();
        // A page larger than the view is read from its top.
        m_scrollingProgrammatically = true;
        verticalScrollBar()->setValue(0);
        m_scrollingProgrammatically = false;
        viewport()->update();
        if (changed)
            emit pageChanged();
        return;
    }
    // The page is set from index below, not from the scroll position: a short last page cannot
    // reach the top of the view, since the bar stops at its maximum, and the probe could then find
    // the page before it.
    m_scrollingProgrammatically = true;
    verticalScrollBar()->setValue(int(m_layout.pageRect(index).top() - PdfPageLayout::margin));
    m_scrollingProgrammatically = false;
    viewport()->update();
    setCurrentPage(index);
}

// Brings a rectangle given in page coordinates into view and makes its page current. Each axis
// moves only if the rectangle sticks out on it, and then centres it: with 0 to 600 visible and a
// target from 700 to 720, the bar goes to 710 - 300 = 410.
void PdfView::scrollToRect(int page, const QRectF &rect)
{
    if (page < 0 || page >= m_pageSizes.size())
        return;
    if (m_mode == DisplayMode::SinglePage)
        goToPage(page);
    // Read after goToPage, which lays the page out and moves the view to its top; positions taken
    // earlier could belong to the page left.
    const QRectF target = m_layout.fromPage(page, rect);
    const QRectF visible = visibleContent();
    m_scrollingProgrammatically = true;
    if (target.top() < visible.top() || target.bottom() > visible.bottom())
        verticalScrollBar()->setValue(int(target.center().y() - visible.height() / 2.0));
    if (target.left() < visible.left() || target.right() > visible.right())
        horizontalScrollBar()->setValue(int(target.center().x() - visible.width() / 2.0));
    m_scrollingProgrammatically = false;
    viewport()->update();
    setCurrentPage(page);
}

void PdfView::setSelection(const std::optional<PdfSelection> &selection)
{
    if (m_cursor.setSelection(selection))
        selectionDidChange();
}

void PdfView::selectionDidChange()
{
    viewport()->update();
    emit selectionChanged();
}

void PdfView::setTransientMark(int page, const QList<QRectF> &rects, const QColor &color)
{
    m_mark = Mark{page, rects, color};
    viewport()->update();
}

void PdfView::clearTransientMark()
{
    // A page below zero stands for no mark, which spares a repaint here.
    if (m_mark.page < 0)
        return;
    m_mark = Mark();
    viewport()->update();
}

// Content coordinates are viewport coordinates plus the scroll offset: with the vertical bar at
// 300, a point at y 50 lies at content y 350. mapFromPage takes the same offset away again.
QPointF PdfView::toContent(QPoint viewportPoint) const
{
    return QPointF(viewportPoint) + QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

int PdfView::pageAt(QPoint viewportPoint, bool nearest) const
{
    return m_layout.pageAt(toContent(viewportPoint), nearest);
}

QPointF PdfView::mapToPage(int page, QPoint viewportPoint) const
{
    return m_layout.toPage(page, toContent(viewportPoint));
}

QRectF PdfView::mapFromPage(int page, const QRectF &pageRect) const
{
    const QRectF content = m_layout.fromPage(page, pageRect);
    return content.translated(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
}

// Makes a page's tiles be drawn anew after its annotations changed. The raised revision makes
// onTileReady refuse images still on their way that were asked for with the old one.
void PdfView::annotationsChanged(int page)
{
    if (page < 0 || page >= m_pageSizes.size())
        return;
    ++m_revisions[page];
    m_tiles.removePage(page);
    // Keys carry no revision, so one left in either set would look like a tile on its way and keep
    // paintPage from asking for the new drawing.
    for (QSet<PdfTileKey> *keys : { &m_pending, &m_ahead }) {
        for (auto it = keys->begin(); it != keys->end();)
            it = it->page == page ? keys->erase(it) : std::next(it);
    }
    viewport()->update();
    if (page == m_currentPage)
        emit shownAnnotationsChanged();
}

// Recomputes the page geometry and scroll ranges and puts the spot under anchor back in place. The
// order matters: the spot is read from the old layout and scroll values, then the layout is
// updated, then the ranges, and the bars' values last, as a value is cut to the range in force.
// Without an anchor, a column holds on to the middle of its top edge and a single page to the
// view's centre.
void PdfView::relayout(std::optional<QPoint> anchor)
{
    const PdfPageLayout::Mode mode =
        m_mode == DisplayMode::SinglePage ? PdfPageLayout::Mode::Paginated : PdfPageLayout::Mode::Continuous;
    // Taken before the layout changes, to tell at the end whether the tiles still fit.
    const int oldZoom = zoomKey();
    // The spot of a page under the anchor stays there while the size or the zoom changes.
    const QPoint at
        = anchor.value_or(mode == PdfPageLayout::Mode::Continuous ? QPoint(viewport()->width() / 2, 0)
                                                                  : viewport()->rect().center());
    const int anchorPage = m_layout.pageAt(toContent(at), true);
    const QPointF anchorInPage = anchorPage >= 0 ? m_layout.toPage(anchorPage, toContent(at)) : QPointF();
    m_layout.update(m_pageSizes, viewport()->size(), mode, m_currentPage, m_zoom, fitArea());
    // Pages that fit the view without scroll bars get none, even while
    // bars shown for an earlier zoom still narrow the viewport.
    const QSize unscrolled = maximumViewportSize();
    // With bars 15 wide, a viewport of 785 by an unscrolled 800 and a page 790 wide, the plain
    // difference would give a range of 5 and keep the bar up for a page that fits without it.
    // Taking the viewport's size as the content gives a range of 0, and the bar goes.
    const QSize content = m_layout.contentSize().width() <= unscrolled.width()
            && m_layout.contentSize().height() <= unscrolled.height()
        ? viewport()->size()
        : m_layout.contentSize();
    // The flag covers the ranges as well as the values, since a shrinking range can cut the
    // current value and so scroll the view.
    m_scrollingProgrammatically = true;
    verticalScrollBar()->setRange(0, std::max(0, content.height() - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(40);
    horizontalScrollBar()->setRange(0, std::max(0, content.width() - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setSingleStep(40);
    // The anchor's page can have an empty rectangle in the new layout, for example when a single
    // page gives way to another; there is then no spot to hold. Otherwise the scroll value is the
    // spot's new content position less its place in the viewport: 900 under a point at 300 gives
    // 600.
    if (anchorPage >= 0 && !m_layout.pageRect(anchorPage).isEmpty()) {
        const QPointF scrolled = m_layout.fromPage(anchorPage, anchorInPage) - QPointF(at);
        horizontalScrollBar()->setValue(int(std::lround(scrolled.x())));
        verticalScrollBar()->setValue(int(std::lround(scrolled.y())));
    }
    m_scrollingProgrammatically = false;
    if (zoomKey() != oldZoom) {
        // Tiles are drawn only at the zoom they were made for; the pages on
        // screen would otherwise keep every zoom they were ever shown at.
        m_tiles.clear();
        if (m_renderer) {
            // The waiting keys go along with the cancelled requests. A key left in m_pending would
            // also hold back renderingComplete, which waits for that set to be empty.
            m_renderer->cancelAll();
            m_pending.clear();
            m_ahead.clear();
        }
    }
}

QSize PdfView::fitArea() const
{
    // The fit ignores the scroll bars a zoomed page brings, or the scale would
    // change as they come and go; a column, or a page fitted to the width,
    // is taller than the view, so room is kept for the vertical one.
    QSize area = maximumViewportSize();
    if (m_mode == DisplayMode::SinglePageContinuous || m_zoom.fit == PdfZoom::Fit::Width)
        area.rwidth() -= style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalScrollBar());
    return area;
}

// Empties the queue together with both sets, so that a later paint can ask for the same tiles
// again. A tile that arrives all the same is still kept by onTileReady if its revision and zoom
// fit.
void PdfView::dropQueuedRendering()
{
    if (!m_renderer)
        return;
    m_renderer->dropQueued();
    m_pending.clear();
    m_ahead.clear();
}

int PdfView::zoomKey() const
{
    return zoomKeyFor(m_currentPage);
}

// The resolution a page is drawn at, in hundredths of a dot per inch, so that zooms compare as
// whole numbers. A scale of 1.5 on a screen with ratio 2 gives 72 * 1.5 * 2 = 216 dpi, key 21600.
// Keys stay between 100 and 240000, and a resolution that is not finite counts as 72 dpi.
int PdfView::zoomKeyFor(int page) const
{
    const double dpi = 72.0 * m_layout.scaleWhenShown(page) * devicePixelRatioF();
    return std::isfinite(dpi) ? int(std::lround(std::clamp(dpi, 1.0, 2400.0) * 100)) : 7200;
}

// Columns and rows of tiles covering a page in device pixels, rounded up: a page 2.3 tiles wide
// takes 3 columns. A page out of range gives an invalid size, over which the callers' loops do not
// run.
QSize PdfView::tileGrid(int page) const
{
    if (page < 0 || page >= m_pageSizes.size())
        return QSize();
    const QSizeF pixels = m_pageSizes[page] * m_layout.scaleWhenShown(page) * devicePixelRatioF();
    return QSize(int(std::ceil(pixels.width() / PdfTileRenderer::tileSize)),
        int(std::ceil(pixels.height() / PdfTileRenderer::tileSize)));
}

QRectF PdfView::visibleContent() const
{
    return QRectF(QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value()), viewport()->size());
}

// Whether the whole page is in the cache at its present zoom, the parts scrolled out of view
// included.
bool PdfView::isPageReady(int page) const
{
    const QSize grid = tileGrid(page);
    if (grid.isEmpty())
        return false;
    const int zoom = zoomKeyFor(page);
    for (int row = 0; row < grid.height(); ++row) {
        for (int column = 0; column < grid.width(); ++column) {
            if (!m_tiles.contains(PdfTileKey { page, zoom, column, row }))
                return false;
        }
    }
    return true;
}

// Asks for the pages next to those on screen so that turning to them finds their tiles made.
// paintEvent calls it once nothing visible is pending, which keeps this work behind what the
// reader is waiting for.
void PdfView::renderAhead(int firstVisible, int lastVisible)
{
    if (!m_renderer || firstVisible < 0)
        return;
    const double ratio = devicePixelRatioF();
    // An estimate at 4 bytes a pixel: a page of 600 by 800 points at scale 1 and ratio 2 has 1200
    // by 1600 pixels and takes 7,680,000 bytes.
    auto bytes = [&](int page) {
        const QSizeF pixels = m_pageSizes[page] * m_layout.scaleWhenShown(page) * ratio;
        return qint64(pixels.width() * pixels.height() * 4);
    };
    QList<int> neighbours;
    if (lastVisible + 1 < m_pageSizes.size())
        neighbours.append(lastVisible + 1); // reading goes forward more often
    if (firstVisible > 0)
        neighbours.append(firstVisible - 1);
    // What is on screen is never pushed out to make room for what might come next.
    qint64 total = 0;
    for (int page = firstVisible; page <= lastVisible; ++page)
        total += bytes(page);
    for (int page : std::as_const(neighbours))
        total += bytes(page);
    // The neighbours are taken together or not at all: if both do not fit beside the visible
    // pages, neither is drawn ahead.
    if (total > m_tiles.budgetBytes())
        return;
    for (int page : std::as_const(neighbours)) {
        const QSize grid = tileGrid(page);
        const int zoom = zoomKeyFor(page);
        QList<PdfTileKey> wanted;
        for (int row = 0; row < grid.height(); ++row) {
            for (int column = 0; column < grid.width(); ++column) {
                const PdfTileKey key { page, zoom, column, row };
                if (!m_tiles.contains(key) && !m_ahead.contains(key) && !m_pending.contains(key))
                    wanted.append(key);
            }
        }
        for (const PdfTileKey &key : std::as_const(wanted))
            m_ahead.insert(key);
        m_renderer->request(wanted, m_revisions.value(page), true);
    }
}

void PdfView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // A scroll bar that comes or goes must not move a page that stays put.
    relayout(m_mode == DisplayMode::SinglePage ? std::optional<QPoint>(QPoint(0, 0)) : std::nullopt);
}

// The distances go unused because paintEvent reads the bars' positions and redraws the whole
// viewport.
void PdfView::scrollContentsBy(int, int)
{
    viewport()->update();
    if (!m_scrollingProgrammatically)
        updateCurrentPageFromScroll();
}

void PdfView::updateCurrentPageFromScroll()
{
    if (m_mode != DisplayMode::SinglePageContinuous || m_pageSizes.isEmpty())
        return;
    // The page a third of the way down the view counts as current: at a height of 900, the one at
    // y 300. Asking for the nearest page settles the case where the probe falls in the gap between
    // two.
    const QPoint probe(viewport()->width() / 2, viewport()->height() / 3);
    const int page = pageAt(probe, true);
    if (page >= 0)
        setCurrentPage(page);
}

void PdfView::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    // Comes before the check for a document: the viewport is declared opaque, so nothing else
    // would clear it when the view is empty.
    painter.fillRect(viewport()->rect(), m_background);
    if (!m_document)
        return;
    const QRectF visible = visibleContent();
    int firstVisible = -1;
    int lastVisible = -1;
    for (int page = 0; page < m_pageSizes.size(); ++page) {
        const QRectF rect = m_layout.pageRect(page);
        if (rect.isEmpty() || !rect.intersects(visible))
            continue;
        if (firstVisible < 0)
            firstVisible = page;
        lastVisible = page;
        paintPage(painter, page, rect.translated(-visible.topLeft()));
    }
    paintFocusFrame(painter);
    m_tiles.setVisiblePages(firstVisible, lastVisible);
    // Checked after the loop, since paintPage is what adds missing tiles to m_pending. The signal
    // comes with each paint that lacks nothing, not once per page, so listeners must bear repeats.
    if (m_pending.isEmpty()) {
        emit renderingComplete();
        renderAhead(firstVisible, lastVisible);
    }
}

// Paints one page in layers: a white sheet, the tiles at hand, the selection, the caret and the
// transient mark. A tile not there yet leaves its white square until onTileReady causes another
// paint.
void PdfView::paintPage(QPainter &painter, int page, const QRectF &viewportRect)
{
    painter.fillRect(viewportRect, Qt::white);
    const double ratio = devicePixelRatioF();
    const int zoom = zoomKeyFor(page);
    const QSize grid = tileGrid(page);
    const QRectF shown = viewportRect.intersected(QRectF(viewport()->rect()));
    QList<PdfTileKey> missing;
    for (int row = 0; row < grid.height(); ++row) {
        for (int column = 0; column < grid.width(); ++column) {
            // Tiles are measured in device pixels and the painter in logical ones: at ratio 2 a
            // tile covers half its pixel size.
            const double size = PdfTileRenderer::tileSize / ratio;
            const QRectF target(viewportRect.left() + column * size, viewportRect.top() + row * size, size, size);
            if (!target.intersects(shown))
                continue;
            const PdfTileKey key{page, zoom, column, row};
            if (const QImage *image = m_tiles.find(key)) {
                // Drawn at the image's own size, so that one smaller than a full tile is not
                // stretched to fill the square.
                painter.drawImage(QRectF(target.topLeft(), QSizeF(image->size()) / ratio), *image);
            } else if (!m_pending.contains(key)) {
                // A tile first asked for ahead becomes pending too once it shows, so
                // renderingComplete waits for it although no second request is made.
                m_pending.insert(key);
                // A tile already asked for ahead of time is on its way.
                if (!m_ahead.contains(key))
                    missing.append(key);
            }
        }
    }
    // The revision travels with the request so that onTileReady can compare it on return; a page
    // whose annotations have not changed has revision 0.
    if (m_renderer)
        m_renderer->request(missing, m_revisions.value(page));
    const double scale = m_layout.scale();
    // From page units to the viewport: at scale 2, a rectangle at (10, 20) sized 30 by 5 is drawn
    // 20 right and 40 down from the page's corner, sized 60 by 10.
    auto toView = [&](const QRectF &r) {
        return QRectF(viewportRect.topLeft() + r.topLeft() * scale, r.size() * scale);
    };
    if (const auto &selection = m_cursor.selection()) {
        for (const PdfSelectionLine &line : selection->lines) {
            if (line.pageIndex == page)
                painter.fillRect(toView(line.bounds), selectionColor);
        }
    }
    if (page == m_currentPage && m_cursor.isShown() && hasFocus())
        paintCaret(painter, viewportRect);
    if (m_mark.page == page) {
        painter.setRenderHint(QPainter::Antialiasing);
        // A light fill and a solid underline: a mark, not a highlight.
        QColor line = m_mark.color;
        line.setAlphaF(1.0f);
        painter.setPen(QPen(line, 2));
        for (const QRectF &rect : m_mark.rects) {
            const QRectF area = toView(rect).adjusted(-1, -1, 1, 1);
            painter.fillRect(area, m_mark.color);
            painter.drawLine(area.bottomLeft(), area.bottomRight());
        }
    }
}

// Draws the caret as a line down the left edge of its rectangle, whose width is not used. The
// pen's width is not scaled, so zooming makes the caret taller but not thicker.
void PdfView::paintCaret(QPainter &painter, const QRectF &viewportRect)
{
    const QRectF caret = PdfCaretMotion::caretRect(shownPageText(), m_cursor.caret().offset);
    if (caret.isNull())
        return;
    const double scale = m_layout.scale();
    const QPointF top = viewportRect.topLeft() + caret.topLeft() * scale;
    // Black on the white page whatever the theme around it.
    painter.save();
    painter.setPen(QPen(Qt::black, 1.5));
    painter.drawLine(top, top + QPointF(0, caret.height() * scale));
    painter.restore();
}

// Takes in a finished tile. Its key leaves both sets before the image is judged, so a tile refused
// below can be asked for again by a later paint.
void PdfView::onTileReady(const PdfTileKey &key, int revision, const QImage &image)
{
    const bool wanted = m_pending.remove(key);
    m_ahead.remove(key);
    // The page's text is read beside its first tile.
    if (!m_shownTextReady && m_document && !m_pageSizes.isEmpty() && m_document->hasPageText(m_currentPage)) {
        m_shownTextReady = true;
        emit shownTextChanged();
    }
    // Refuses a drawing from before an annotation change, one made for another zoom, and one that
    // came back without an image.
    if (revision != m_revisions.value(key.page) || key.zoom != zoomKeyFor(key.page) || image.isNull())
        return;
    m_tiles.insert(key, image);
    // Tiles made ahead for pages out of sight are stored without a repaint.
    if (wanted || m_layout.pageRect(key.page).intersects(visibleContent()))
        viewport()->update();
}

// The text position for a viewport point, or none without a document, a page or built text. The
// nearest page is taken, so a drag that runs past a page's edge still finds a place to end.
std::optional<PdfTextPosition> PdfView::textPositionAt(QPoint viewportPoint) const
{
    if (!m_document)
        return std::nullopt;
    const int page = pageAt(viewportPoint, true);
    // A page's text is built by the renderer once the page is drawn; until
    // then there is nothing to select on it, and the GUI thread never builds it.
    if (page < 0 || !m_document->hasPageText(page))
        return std::nullopt;
    const PageText text = m_document->pageText(page);
    const int offset = text.offsetNearest(mapToPage(page, viewportPoint));
    if (offset < 0)
        return std::nullopt;
    return PdfTextPosition{page, offset};
}

void PdfView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    // A click on a view that already has the focus brings no focus event, so the keyboard's frame
    // is taken away here.
    if (std::exchange(m_focusFrameShown, false))
        viewport()->update();
    m_clicks->press(event->position().toPoint());
}

void PdfView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseDoubleClickEvent(event);
        return;
    }
    m_clicks->doubleClick(event->position().toPoint());
}

// Selects the word or the line around a point. In "un mot." a double click that lands on the full
// stop at 6 steps back to the "t" at 5, then widens to 3 and 6, which selects "mot"; the end is
// one past the last character. A double click next to no word leaves the selection as it was.
void PdfView::selectAround(QPoint viewportPoint, bool wholeLine)
{
    const auto position = textPositionAt(viewportPoint);
    if (!position || !m_document)
        return;
    const PageText text = m_document->pageText(position->page);
    const int size = int(text.text.size());
    int at = std::clamp(position->offset, 0, size - 1);
    auto sameLine = [&](int i) { return i < text.lineIds.size() && text.lineIds[i] == text.lineIds[at]; };
    auto inWord = [&](int i) {
        // Apostrophes, straight or curly, and hyphens belong to the word, so "aujourd'hui" is
        // taken whole. The line test stops the word at the line's end, even where a hyphen carries
        // it on to the next.
        const QChar c = text.text.at(i);
        return sameLine(i) && (c.isLetterOrNumber() || c == QLatin1Char('\'') || c == QChar(0x2019) || c == QLatin1Char('-'));
    };
    if (!wholeLine && !inWord(at) && at > 0 && inWord(at - 1))
        --at; // just after the word's last letter
    int from = at;
    int to = at + 1;
    if (wholeLine) {
        while (from > 0 && sameLine(from - 1))
            --from;
        while (to < size && sameLine(to))
            ++to;
        // The line feed that closes the line is left out, but at least one character stays, so an
        // empty line still gives a selection.
        while (to > from + 1 && text.text.at(to - 1) == QLatin1Char('\n'))
            --to;
    } else {
        if (!inWord(at))
            return;
        while (from > 0 && inWord(from - 1))
            --from;
        while (to < size && inWord(to))
            ++to;
    }
    setSelection(PdfSelection::between(*m_document, {position->page, from}, {position->page, to}));
    placeCaretAfterMouse({ position->page, from }, { position->page, to });
}

void PdfView::mouseMoveEvent(QMouseEvent *event)
{
    m_clicks->move(event->position().toPoint());
}

void PdfView::dragSelection(QPoint point)
{
    const auto position = textPositionAt(point);
    if (m_anchor && position && m_document) {
        setSelection(PdfSelection::between(*m_document, *m_anchor, *position));
        placeCaretAfterMouse(*m_anchor, *position);
    }
}

void PdfView::placeCaretAfterMouse(PdfTextPosition anchor, PdfTextPosition caret)
{
    // Shift+arrows go on from where the mouse left the selection.
    if (caret.page != m_currentPage || anchor.page != m_currentPage)
        return;
    m_cursor.placeAfterMouse(anchor, caret);
    viewport()->update();
    emit caretChanged();
}

void PdfView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_clicks->release(event->position().toPoint()))
        QAbstractScrollArea::mouseReleaseEvent(event);
}

void PdfView::keyPressEvent(QKeyEvent *event)
{
    // Copy is used up here even without a selection, and the clipboard then keeps what it holds.
    if (event->matches(QKeySequence::Copy)) {
        if (const auto &selection = m_cursor.selection())
            QGuiApplication::clipboard()->setText(selection->text());
        return;
    }
    // The order decides who gets a shared key. caretKey comes before turnPageKey and declines the
    // arrows, Home and End while the caret is hidden and Shift is up; Home then goes to the first
    // page instead of the line's start.
    if (cancelKey(event) || zoomShortcut(event) || caretKey(event) || turnPageKey(event)) {
        event->accept();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

bool PdfView::cancelKey(QKeyEvent *event)
{
    // Escape drops the selection first; without one it goes on to close what holds the view.
    if (event->key() != Qt::Key_Escape || event->modifiers() != Qt::NoModifier || !m_cursor.selection())
        return false;
    clearSelection();
    return true;
}

bool PdfView::zoomShortcut(QKeyEvent *event)
{
    if (!(event->modifiers() & Qt::ControlModifier))
        return false;
    switch (event->key()) {
    case Qt::Key_Plus:
    // On many keyboards plus is the shifted equals key, so Ctrl with that key alone zooms in too.
    case Qt::Key_Equal:
        zoomIn();
        return true;
    case Qt::Key_Minus:
        zoomOut();
        return true;
    case Qt::Key_0:
        resetZoom();
        return true;
    default:
        return false;
    }
}

// Handles F7, Select All and the caret's moves. Shift with a moving key brings up a hidden caret
// and selects from it, while the same key without Shift is left to turn pages.
bool PdfView::caretKey(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F7) {
        setCaretShown(!m_cursor.isShown());
        return true;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectPage();
        return true;
    }
    using Move = PdfCaretMotion::Move;
    const bool byWord = event->modifiers() & Qt::ControlModifier;
    std::optional<Move> move;
    switch (event->key()) {
    case Qt::Key_Left:
        move = byWord ? Move::WordLeft : Move::Left;
        break;
    case Qt::Key_Right:
        move = byWord ? Move::WordRight : Move::Right;
        break;
    case Qt::Key_Up:
        move = Move::Up;
        break;
    case Qt::Key_Down:
        move = Move::Down;
        break;
    case Qt::Key_Home:
        move = byWord ? Move::PageStart : Move::LineStart;
        break;
    case Qt::Key_End:
        move = byWord ? Move::PageEnd : Move::LineEnd;
        break;
    default:
        return false;
    }
    const bool extend = event->modifiers() & Qt::ShiftModifier;
    if (!m_cursor.isShown() && !extend)
        return false; // the keys turn pages
    setCaretShown(true);
    const PageText text = shownPageText();
    if (!text.isEmpty())
        moveCaret(PdfCaretMotion::moved(text, m_cursor.caret().offset, *move), extend);
    // The key counts as used even when the page's text is not there yet, so it does not turn the
    // page by surprise.
    return true;
}

// Turns or scrolls pages from the keyboard and tells whether the key was used. Without pages last
// is -1, and goToPage ignores the indexes that come of it.
bool PdfView::turnPageKey(QKeyEvent *event)
{
    const int last = int(m_pageSizes.size()) - 1;
    switch (event->key()) {
    case Qt::Key_Home:
        goToPage(0);
        return true;
    case Qt::Key_End:
        goToPage(last);
        return true;
    default:
        break;
    }
    QScrollBar *bar = verticalScrollBar();
    if (m_mode == DisplayMode::SinglePage) {
        // A page larger than the view scrolls to its end before the next page
        // comes, unless the caret reads it: then Page Up and Down turn pages
        // and the caret keeps what it reads in view. Shift+Space reads back,
        // as Page Up does.
        const bool back = event->key() == Qt::Key_Space && (event->modifiers() & Qt::ShiftModifier);
        const bool byPage
            = m_cursor.isShown() && (event->key() == Qt::Key_PageDown || event->key() == Qt::Key_PageUp);
        // Shift+Space enters as Page Up, and since the key itself is not Up, it scrolls by a page
        // step below.
        switch (back ? int(Qt::Key_PageUp) : event->key()) {
        case Qt::Key_Down:
        case Qt::Key_PageDown:
        case Qt::Key_Space:
            if (bar->value() < bar->maximum() && !byPage) {
                bar->triggerAction(event->key() == Qt::Key_Down ? QAbstractSlider::SliderSingleStepAdd
                                                                : QAbstractSlider::SliderPageStepAdd);
                return true;
            }
            [[fallthrough]];
        case Qt::Key_Right:
            goToPage(std::min(m_currentPage + 1, last));
            return true;
        case Qt::Key_Up:
        case Qt::Key_PageUp:
            if (bar->value() > bar->minimum() && !byPage) {
                bar->triggerAction(event->key() == Qt::Key_Up ? QAbstractSlider::SliderSingleStepSub
                                                              : QAbstractSlider::SliderPageStepSub);
                return true;
            }
            if (m_currentPage > 0) {
                // goToPage has to come first: it sets the range for the page now shown, and the
                // maximum read after it is that page's own end.
                goToPage(m_currentPage - 1);
                if (!byPage)
                    bar->setValue(bar->maximum()); // going back lands on the page's end
            }
            return true;
        case Qt::Key_Left:
        case Qt::Key_Backspace:
            goToPage(std::max(m_currentPage - 1, 0));
            return true;
        default:
            return false;
        }
    }
    if (event->key() == Qt::Key_Space) {
        // Space reads on by a screenful, Shift+Space goes back, as in every reader.
        bar->triggerAction(event->modifiers() & Qt::ShiftModifier ? QAbstractSlider::SliderPageStepSub
                                                                  : QAbstractSlider::SliderPageStepAdd);
        return true;
    }
    // In a column the arrows and Page Up and Down go on to QAbstractScrollArea, which scrolls by
    // the steps relayout set; the current page follows from scrollContentsBy.
    return false;
}

void PdfView::wheelEvent(QWheelEvent *event)
{
    const int delta = event->angleDelta().y();
    if (event->modifiers() & Qt::ControlModifier) {
        // Ctrl+wheel zooms around the pointer.
        if (delta != 0)
            setZoomAround(delta > 0 ? m_zoom.zoomedIn() : m_zoom.zoomedOut(), event->position().toPoint());
        event->accept();
        return;
    }
    QScrollBar *bar = verticalScrollBar();
    // A negative delta means scrolling down, which needs room below; a positive one needs room
    // above.
    const bool scrollsWithin = delta < 0 ? bar->value() < bar->maximum() : bar->value() > bar->minimum();
    if (m_mode == DisplayMode::SinglePageContinuous || delta == 0 || scrollsWithin) {
        QAbstractScrollArea::wheelEvent(event);
        return;
    }
    // At the edge of the page, one notch turns one page.
    const int last = int(m_pageSizes.size()) - 1;
    // The upper bound is kept at 0 or more because std::clamp requires its bounds in order, and
    // last is -1 without pages. goToPage shows the page from its top in both directions, unlike
    // Page Up, which lands at the end.
    goToPage(std::clamp(m_currentPage + (delta < 0 ? 1 : -1), 0, std::max(0, last)));
    event->accept();
}

void PdfView::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    // A page reached from the keyboard shows that it has the keys; a click needs no mark.
    m_focusFrameShown = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason
        || event->reason() == Qt::ShortcutFocusReason;
    viewport()->update();
}

void PdfView::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    m_focusFrameShown = false;
    viewport()->update();
}

void PdfView::paintFocusFrame(QPainter &painter)
{
    if (!m_focusFrameShown || !hasFocus())
        return;
    painter.save();
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    painter.setBrush(Qt::NoBrush);
    // The pen is 2 wide and centred on its line, so moving the rectangle in by 1 keeps the whole
    // stroke inside the viewport.
    painter.drawRect(QRectF(viewport()->rect()).adjusted(1, 1, -1, -1));
    painter.restore();
}
