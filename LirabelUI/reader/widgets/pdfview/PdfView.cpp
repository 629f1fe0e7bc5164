/*
 * Shows a document's pages in a scrolling viewport and ties the layout, the render scheduler, the
 * text cursor and the input handler together. Changes of document, size, zoom or mode pass through
 * relayout, which places the pages, sets the scroll ranges and reports the visible area to the
 * scheduler, as scrolling does too. Painting uses the tiles that are there, and tileArrived asks
 * for another paint as more come in. m_scrollingProgrammatically keeps the view's own scrolling
 * from choosing the current page, which the navigating method sets itself.
 */
#include "LirabelUI/reader/widgets/pdfview/PdfView.h"

#include "LirabelPlatform/pdf/PdfCaretMotion.h"
#include "LirabelPlatform/pdf/PdfDocument.h"
#include "LirabelUI/reader/widgets/pdfview/PdfRenderScheduler.h"
#include "LirabelUI/reader/widgets/pdfview/PdfViewAccessible.h"
#include "LirabelUI/reader/widgets/pdfview/PdfViewInput.h"
#include "LirabelUI/reader/widgets/pdfview/PdfZoomActions.h"

#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <cmath>
#include <utility>

PdfView::PdfView(QWidget *parent)
    : QAbstractScrollArea(parent)
    , m_scheduler(std::make_unique<PdfRenderScheduler>(m_layout))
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
    // Connected first, and Qt calls slots in the order of connection, so the caret is already on
    // the new page when observers connected later hear of the turn.
    connect(this, &PdfView::pageChanged, this, &PdfView::followShownPage);
    m_input = new PdfViewInput(this);
    connect(m_scheduler.get(), &PdfRenderScheduler::tileArrived, this,
        [this](const PdfTileKey &key) { tileArrived(key.page); });
    m_zoomActions = new PdfZoomActions(this);
    m_zoomActions->addTo(this);
}

PdfView::~PdfView() = default;

void PdfView::setDocument(std::shared_ptr<PdfDocument> document)
{
    m_document = std::move(document);
    m_scheduler->setDocument(m_document);
    m_pageSizes.clear();
    m_currentPage = 0;
    m_shownPageFollowsMark = false;
    m_shownPageFollowsReading = false;
    m_mark = PdfTransientMark();
    if (m_document) {
        for (int i = 0; i < m_document->pageCount(); ++i)
            m_pageSizes.append(m_document->pageSize(i));
    }
    // Remembered here but announced at the end, when layout and scroll position fit the new
    // document.
    const bool hadSelection = m_cursor.reset();
    m_shownTextReady = false;
    relayout();
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    viewMoved();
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

void PdfView::setZoomAround(PdfZoom zoom, QPoint anchor)
{
    // Clamped before the comparison, so a request beyond the limit does nothing when the zoom
    // already stands at that limit.
    zoom = zoom.clamped();
    if (zoom == m_zoom)
        return;
    m_zoom = zoom;
    relayout(anchor);
    viewport()->update();
    emit zoomChanged();
}

void PdfView::setFitWidth(bool fitWidth)
{
    setZoom(PdfZoom { fitWidth ? PdfZoom::Fit::Width : PdfZoom::Fit::Automatic, 1.0 });
}

PageText PdfView::shownPageText() const
{
    // A text not available yet gives the same empty result as no document; callers that clamp an
    // offset to its length then get 0.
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

void PdfView::setCaretPosition(int offset, bool extend)
{
    // In a text of 120 characters, 500 becomes 120, the place after the last one.
    offset = std::clamp(offset, 0, int(shownPageText().text.size()));
    if (m_cursor.moveTo(m_document.get(), PdfTextPosition { m_currentPage, offset }, extend))
        selectionDidChange();
    const QRectF caret = PdfCaretMotion::caretRect(shownPageText(), offset);
    // Without a rectangle for the caret there is nothing to scroll to, but the caret has moved and
    // is announced all the same.
    if (!caret.isNull())
        scrollToRect(m_currentPage, caret);
    viewport()->update();
    emit caretChanged();
}

void PdfView::moveCaretTo(PdfTextPosition position, bool extend)
{
    if (!m_document || position.page < 0 || position.page >= m_pageSizes.size())
        return;
    const PageText text
        = m_document->hasPageText(position.page) ? m_document->pageText(position.page) : PageText();
    position.offset = std::clamp(position.offset, 0, int(text.text.size()));
    // The caret first, so that the page it turns to does not send it to its start.
    if (m_cursor.moveTo(m_document.get(), position, extend))
        selectionDidChange();
    followReading(position.page, PdfCaretMotion::caretRect(text, position.offset));
    viewport()->update();
    emit caretChanged();
}

void PdfView::followReading(int page, const QRectF &rect)
{
    // A page turn made while this is set is recorded in m_shownPageFollowsReading. The rollback
    // restores the former value on return, after pageChanged has been emitted.
    const QScopedValueRollback following(m_followingReading, true);
    if (rect.isNull())
        goToPage(page);
    else
        scrollToRect(page, rect);
}

void PdfView::selectPage()
{
    const PageText text = shownPageText();
    // Leaves before the caret is shown, so a page without text changes nothing.
    if (text.isEmpty() || !m_document)
        return;
    setCaretShown(true);
    if (m_cursor.selectAll(*m_document, m_currentPage, int(text.text.size())))
        selectionDidChange();
    emit caretChanged();
}

void PdfView::placeCaretAfterMouse(PdfTextPosition anchor, PdfTextPosition caret)
{
    // Shift+arrows go on from where the mouse left the selection.
    if (caret.page != m_currentPage || anchor.page != m_currentPage)
        return;
    // Reached only with both ends on the shown page, the one page paintEvent draws a caret on.
    m_cursor.placeAfterMouse(anchor, caret);
    viewport()->update();
    emit caretChanged();
}

void PdfView::followShownPage()
{
    // False when moveCaretTo has already put the caret on this page, so its offset survives the
    // turn.
    if (m_cursor.followPage(m_currentPage))
        emit caretChanged();
    // If the text is not there yet this stays false, and tileArrived emits shownTextChanged again
    // once it is.
    m_shownTextReady = m_document && m_document->hasPageText(m_currentPage);
    emit shownTextChanged();
}

void PdfView::setDisplayMode(DisplayMode mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    relayout();
    // relayout keeps the spot under its anchor in place; on entering the column the current page
    // is brought to the top instead, with its margin above it.
    if (m_mode == DisplayMode::SinglePageContinuous && !m_pageSizes.isEmpty())
        scrollTo(int(m_layout.pageRect(m_currentPage).top() - PdfPageLayout::margin));
    viewport()->update();
}

void PdfView::setBackgroundColor(const QColor &color)
{
    if (color == m_background)
        return;
    m_background = color;
    viewport()->update();
}

int PdfView::currentPage() const
{
    // m_currentPage stays 0 without pages, so callers get -1 to tell that case from the first
    // page.
    return m_pageSizes.isEmpty() ? -1 : m_currentPage;
}

void PdfView::setCurrentPage(int index)
{
    if (index == m_currentPage)
        return;
    m_currentPage = index;
    // Both are written before the signal, so that its receivers can ask what caused the turn; a
    // turn by hand leaves them false.
    m_shownPageFollowsMark = m_followingMark;
    m_shownPageFollowsReading = m_followingReading;
    emit pageChanged();
}

void PdfView::goToPage(int index)
{
    if (index < 0 || index >= m_pageSizes.size())
        return;
    if (m_mode == DisplayMode::SinglePage) {
        const bool changed = index != m_currentPage;
        // Set before relayout, which lays out the current page in this mode. setCurrentPage is not
        // used because it would emit pageChanged before the layout and the scroll position are
        // ready.
        m_currentPage = index;
        relayout();
        // A page larger than the view is read from its top.
        scrollTo(0);
        viewport()->update();
        if (changed) {
            m_shownPageFollowsMark = m_followingMark;
            m_shownPageFollowsReading = m_followingReading;
            emit pageChanged();
        }
        return;
    }
    // Near the end of the column the scroll bar may stop short of the page's top. The page asked
    // for becomes current all the same, since scrollTo keeps scrollContentsBy from choosing one.
    scrollTo(int(m_layout.pageRect(index).top() - PdfPageLayout::margin));
    viewport()->update();
    setCurrentPage(index);
}

void PdfView::scrollToRect(int page, const QRectF &rect)
{
    if (page < 0 || page >= m_pageSizes.size())
        return;
    // The page has to be laid out before its rectangle can be mapped. This also scrolls to the
    // top, so the visible area is read only afterwards.
    if (m_mode == DisplayMode::SinglePage)
        goToPage(page);
    const QRectF target = m_layout.fromPage(page, rect);
    const QRectF visible = visibleContent();
    m_scrollingProgrammatically = true;
    // Scrolls only when part of the target is outside, and then centres it: a target from 900 to
    // 940 in a view 600 high gives 920 - 300 = 620.
    if (target.top() < visible.top() || target.bottom() > visible.bottom())
        verticalScrollBar()->setValue(int(target.center().y() - visible.height() / 2.0));
    if (target.left() < visible.left() || target.right() > visible.right())
        horizontalScrollBar()->setValue(int(target.center().x() - visible.width() / 2.0));
    m_scrollingProgrammatically = false;
    viewport()->update();
    setCurrentPage(page);
}

void PdfView::followTransientMark(int page, const QList<QRectF> &rects, const QColor &color)
{
    setTransientMark(page, rects, color);
    QRectF whole;
    for (const QRectF &rect : rects)
        whole |= rect;
    // Stays set through the page turn below, which is then recorded in m_shownPageFollowsMark.
    const QScopedValueRollback following(m_followingMark, true);
    // No rectangles, or only null ones, leave the union null; the page is then shown from its top.
    if (whole.isNull())
        goToPage(page);
    else
        scrollToRect(page, whole);
}

void PdfView::scrollTo(int y)
{
    // Restores the former value instead of clearing the flag, so a caller that had set it keeps
    // it.
    const QScopedValueRollback programmatic(m_scrollingProgrammatically, true);
    verticalScrollBar()->setValue(y);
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
    m_mark = PdfTransientMark { page, rects, color };
    viewport()->update();
}

void PdfView::clearTransientMark()
{
    // A page of -1 means no mark is set, which spares a repaint.
    if (m_mark.page < 0)
        return;
    m_mark = PdfTransientMark();
    viewport()->update();
}

QPointF PdfView::toContent(QPoint viewportPoint) const
{
    // Content coordinates are viewport ones plus the scroll offset: scrolled down by 300, viewport
    // y 50 is content y 350. mapFromPage goes the other way.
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

void PdfView::annotationsChanged(int page)
{
    if (page < 0 || page >= m_pageSizes.size())
        return;
    m_scheduler->pageChanged(page);
    viewport()->update();
    if (page == m_currentPage)
        emit shownAnnotationsChanged();
}

void PdfView::relayout(std::optional<QPoint> anchor)
{
    const PdfPageLayout::Mode mode =
        m_mode == DisplayMode::SinglePage ? PdfPageLayout::Mode::Paginated : PdfPageLayout::Mode::Continuous;
    // The spot of a page under the anchor stays there while the size or the zoom changes.
    const QPoint at
        = anchor.value_or(mode == PdfPageLayout::Mode::Continuous ? QPoint(viewport()->width() / 2, 0)
                                                                  : viewport()->rect().center());
    // Measured with the old layout and the old scroll offsets, so this and the next line have to
    // run before m_layout.update. Asking for the nearest page lets a point in the gap between two
    // pages serve as anchor.
    const int anchorPage = m_layout.pageAt(toContent(at), true);
    const QPointF anchorInPage = anchorPage >= 0 ? m_layout.toPage(anchorPage, toContent(at)) : QPointF();
    m_layout.update(m_pageSizes, viewport()->size(), mode, m_currentPage, m_zoom, fitArea());
    // Pages that fit the view without scroll bars get none, even while
    // bars shown for an earlier zoom still narrow the viewport.
    const QSize unscrolled = maximumViewportSize();
    // With 800 pixels unscrolled and a bar taking 15, a page 790 wide would overflow the 785 left
    // and keep its bar; taking the viewport's size instead makes the range 0, and the bar goes.
    const QSize content = m_layout.contentSize().width() <= unscrolled.width()
            && m_layout.contentSize().height() <= unscrolled.height()
        ? viewport()->size()
        : m_layout.contentSize();
    // Changing a range can clip the value and call scrollContentsBy, which must not pick another
    // page halfway through.
    m_scrollingProgrammatically = true;
    // Content 1500 high in a viewport of 600 scrolls from 0 to 900.
    verticalScrollBar()->setRange(0, std::max(0, content.height() - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(40);
    horizontalScrollBar()->setRange(0, std::max(0, content.width() - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setSingleStep(40);
    // The anchor's page may have no rectangle in the new layout, as when a single page is turned;
    // the bars then keep their values within the new ranges.
    if (anchorPage >= 0 && !m_layout.pageRect(anchorPage).isEmpty()) {
        // If the spot now lies at content y 700 and belongs at viewport y 300, the view scrolls to
        // 400.
        const QPointF scrolled = m_layout.fromPage(anchorPage, anchorInPage) - QPointF(at);
        horizontalScrollBar()->setValue(int(std::lround(scrolled.x())));
        verticalScrollBar()->setValue(int(std::lround(scrolled.y())));
    }
    m_scrollingProgrammatically = false;
    // Called even if no bar moved: setting a value a bar already has causes no scrollContentsBy,
    // yet the scale or the size may have changed.
    viewMoved();
}

void PdfView::viewMoved()
{
    m_scheduler->viewMoved(visibleContent(), devicePixelRatioF());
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

QRectF PdfView::visibleContent() const
{
    return QRectF(QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value()), viewport()->size());
}

bool PdfView::isRenderingComplete() const
{
    return m_scheduler->isComplete();
}

const PdfTileCache &PdfView::tileCache() const
{
    return m_scheduler->cache();
}

bool PdfView::isPageReady(int page) const
{
    return m_scheduler->isPageReady(page);
}

void PdfView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // A scroll bar that comes or goes must not move a page that stays put.
    relayout(m_mode == DisplayMode::SinglePage ? std::optional<QPoint>(QPoint(0, 0)) : std::nullopt);
}

// Qt calls this when a scroll bar's value changes. The distances are not needed, as the whole
// viewport is repainted from the bars' values.
void PdfView::scrollContentsBy(int, int)
{
    viewMoved();
    viewport()->update();
    if (!m_scrollingProgrammatically)
        updateCurrentPageFromScroll();
}

void PdfView::updateCurrentPageFromScroll()
{
    if (m_mode != DisplayMode::SinglePageContinuous || m_pageSizes.isEmpty())
        return;
    // A page becomes current when it reaches the upper third: in a viewport 900 high, the page at
    // y 300 counts. Between two pages the nearest one is taken.
    const QPoint probe(viewport()->width() / 2, viewport()->height() / 3);
    const int page = pageAt(probe, true);
    if (page >= 0)
        setCurrentPage(page);
}

void PdfView::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    // Needed even without a document: with WA_OpaquePaintEvent Qt does not clear the viewport
    // first, and old pixels would remain.
    painter.fillRect(viewport()->rect(), m_background);
    if (!m_document)
        return;
    const QRectF visible = visibleContent();
    // The page's text is looked up only when its caret shows.
    const bool caretShown = m_cursor.isShown() && hasFocus();
    // Holds references to the selection and the mark, so it must not outlive this paint.
    const PdfPagePainter::Overlays overlays { m_cursor.selection(), m_mark, caretShown ? m_currentPage : -1,
        caretShown ? PdfCaretMotion::caretRect(shownPageText(), m_cursor.caret().offset) : QRectF() };
    PdfPagePainter pages(painter, *m_scheduler, m_layout.scale(), devicePixelRatioF());
    bool complete = true;
    for (int page = 0; page < m_pageSizes.size(); ++page) {
        const QRectF rect = m_layout.pageRect(page);
        if (rect.isEmpty() || !rect.intersects(visible))
            continue;
        // With &= the call is made for each visible page; a short-circuit && would leave the pages
        // after an incomplete one unpainted.
        complete &= pages.paint(page, rect.translated(-visible.topLeft()), QRectF(viewport()->rect()), overlays);
    }
    // Drawn after the pages, or they would cover it.
    paintFocusFrame(painter);
    m_scheduler->viewPainted();
    // Emitted at each paint that finds every visible tile, not once per document, so receivers
    // have to bear repeats.
    if (complete)
        emit renderingComplete();
}

void PdfView::tileArrived(int page)
{
    // The page's text is read beside its first tile.
    if (!m_shownTextReady && m_document && !m_pageSizes.isEmpty() && m_document->hasPageText(m_currentPage)) {
        // Limits the signal to one for each shown page, however many tiles follow.
        m_shownTextReady = true;
        emit shownTextChanged();
    }
    if (m_layout.pageRect(page).intersects(visibleContent()))
        viewport()->update();
}

void PdfView::mousePressEvent(QMouseEvent *event)
{
    // The input handler has the first say; what it does not take goes to the scroll area, as with
    // the other events below that check its result.
    if (!m_input->mousePressed(event))
        QAbstractScrollArea::mousePressEvent(event);
}

void PdfView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (!m_input->mouseDoubleClicked(event))
        QAbstractScrollArea::mouseDoubleClickEvent(event);
}

void PdfView::mouseMoveEvent(QMouseEvent *event)
{
    m_input->mouseMoved(event);
}

void PdfView::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_input->mouseReleased(event))
        QAbstractScrollArea::mouseReleaseEvent(event);
}

void PdfView::keyPressEvent(QKeyEvent *event)
{
    // Keys left over reach the scroll area, which scrolls on arrow and page keys.
    if (!m_input->keyPressed(event))
        QAbstractScrollArea::keyPressEvent(event);
}

void PdfView::wheelEvent(QWheelEvent *event)
{
    if (!m_input->wheelTurned(event))
        QAbstractScrollArea::wheelEvent(event);
}

void PdfView::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    m_input->focusEntered(event);
}

void PdfView::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    m_input->focusLeft();
}

void PdfView::paintFocusFrame(QPainter &painter)
{
    if (!m_input->isFocusFrameShown() || !hasFocus())
        return;
    painter.save();
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    painter.setBrush(Qt::NoBrush);
    // A pen 2 wide is centred on its line, so an inset of 1 keeps the whole stroke inside the
    // viewport.
    painter.drawRect(QRectF(viewport()->rect()).adjusted(1, 1, -1, -1));
    painter.restore();
}
