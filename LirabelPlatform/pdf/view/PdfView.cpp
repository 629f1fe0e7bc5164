#include "LirabelPlatform/pdf/view/PdfView.h"

#include "LirabelPlatform/pdf/PdfDocument.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

const QColor selectionColor(64, 128, 255, 80);

} // namespace

PdfView::PdfView(QWidget *parent) : QAbstractScrollArea(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);
    viewport()->setAutoFillBackground(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A click waits for a possible second one, so a double-click on a word
    // does not also count as two taps.
    m_clickTimer = new QTimer(this);
    m_clickTimer->setSingleShot(true);
    m_clickTimer->setInterval(QApplication::doubleClickInterval());
    connect(m_clickTimer, &QTimer::timeout, this, [this] { emit clicked(m_clickPoint); });
}

PdfView::~PdfView() = default;

void PdfView::setDocument(std::shared_ptr<PdfDocument> document)
{
    m_renderer.reset();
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
    const bool hadSelection = m_selection.has_value();
    m_selection.reset();
    relayout();
    verticalScrollBar()->setValue(0);
    viewport()->update();
    if (hadSelection)
        emit selectionChanged();
}

void PdfView::setDisplayMode(DisplayMode mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    setVerticalScrollBarPolicy(mode == DisplayMode::SinglePageContinuous ? Qt::ScrollBarAsNeeded
                                                                          : Qt::ScrollBarAlwaysOff);
    relayout();
    if (m_mode == DisplayMode::SinglePageContinuous && !m_pageSizes.isEmpty()) {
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

int PdfView::currentPage() const
{
    return m_pageSizes.isEmpty() ? -1 : m_currentPage;
}

void PdfView::setCurrentPage(int index)
{
    if (index == m_currentPage)
        return;
    m_currentPage = index;
    emit pageChanged();
}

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
        m_currentPage = index;
        relayout();
        viewport()->update();
        if (changed)
            emit pageChanged();
        return;
    }
    m_scrollingProgrammatically = true;
    verticalScrollBar()->setValue(int(m_layout.pageRect(index).top() - PdfPageLayout::margin));
    m_scrollingProgrammatically = false;
    viewport()->update();
    setCurrentPage(index);
}

void PdfView::scrollToRect(int page, const QRectF &rect)
{
    if (page < 0 || page >= m_pageSizes.size())
        return;
    if (m_mode == DisplayMode::SinglePage) {
        goToPage(page);
        return;
    }
    const QRectF target = m_layout.fromPage(page, rect);
    const int top = verticalScrollBar()->value();
    const int height = viewport()->height();
    if (target.top() < top || target.bottom() > top + height) {
        m_scrollingProgrammatically = true;
        verticalScrollBar()->setValue(int(target.center().y() - height / 2.0));
        m_scrollingProgrammatically = false;
        viewport()->update();
    }
    setCurrentPage(page);
}

void PdfView::setSelection(const std::optional<PdfSelection> &selection)
{
    if (!selection || selection->isEmpty()) {
        if (!m_selection)
            return;
        m_selection.reset();
    } else {
        if (m_selection && *m_selection == *selection)
            return;
        m_selection = *selection;
    }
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
    if (m_mark.page < 0)
        return;
    m_mark = Mark();
    viewport()->update();
}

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

void PdfView::annotationsChanged(int page)
{
    if (page < 0 || page >= m_pageSizes.size())
        return;
    ++m_revisions[page];
    m_tiles.removePage(page);
    for (QSet<PdfTileKey> *keys : { &m_pending, &m_ahead }) {
        for (auto it = keys->begin(); it != keys->end();)
            it = it->page == page ? keys->erase(it) : std::next(it);
    }
    viewport()->update();
}

void PdfView::relayout()
{
    const PdfPageLayout::Mode mode =
        m_mode == DisplayMode::SinglePage ? PdfPageLayout::Mode::Paginated : PdfPageLayout::Mode::Continuous;
    const int oldZoom = zoomKey();
    // Keep the same spot of the current page at the top while the width changes.
    double offsetInPage = 0;
    const QRectF oldRect = m_layout.pageRect(m_currentPage);
    if (mode == PdfPageLayout::Mode::Continuous && !oldRect.isEmpty() && m_layout.scale() > 0)
        offsetInPage = (verticalScrollBar()->value() - oldRect.top()) / m_layout.scale();
    m_layout.update(m_pageSizes, viewport()->size(), mode, m_currentPage);
    const int overflow = std::max(0, m_layout.contentSize().height() - viewport()->height());
    m_scrollingProgrammatically = true;
    verticalScrollBar()->setRange(0, mode == PdfPageLayout::Mode::Continuous ? overflow : 0);
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(40);
    horizontalScrollBar()->setRange(0, 0);
    if (mode == PdfPageLayout::Mode::Continuous && !oldRect.isEmpty())
        verticalScrollBar()->setValue(int(m_layout.pageRect(m_currentPage).top() + offsetInPage * m_layout.scale()));
    m_scrollingProgrammatically = false;
    if (zoomKey() != oldZoom && m_renderer) {
        m_renderer->cancelAll();
        m_pending.clear();
        m_ahead.clear();
    }
}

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

int PdfView::zoomKeyFor(int page) const
{
    const double dpi = 72.0 * m_layout.scaleWhenShown(page) * devicePixelRatioF();
    return std::isfinite(dpi) ? int(std::lround(std::clamp(dpi, 1.0, 2400.0) * 100)) : 7200;
}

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

void PdfView::renderAhead(int firstVisible, int lastVisible)
{
    if (!m_renderer || firstVisible < 0)
        return;
    const double ratio = devicePixelRatioF();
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
    relayout();
}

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
    const QPoint probe(viewport()->width() / 2, viewport()->height() / 3);
    const int page = pageAt(probe, true);
    if (page >= 0)
        setCurrentPage(page);
}

void PdfView::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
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
    m_tiles.setVisiblePages(firstVisible, lastVisible);
    if (m_pending.isEmpty()) {
        emit renderingComplete();
        renderAhead(firstVisible, lastVisible);
    }
}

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
            const double size = PdfTileRenderer::tileSize / ratio;
            const QRectF target(viewportRect.left() + column * size, viewportRect.top() + row * size, size, size);
            if (!target.intersects(shown))
                continue;
            const PdfTileKey key{page, zoom, column, row};
            if (const QImage *image = m_tiles.find(key)) {
                painter.drawImage(QRectF(target.topLeft(), QSizeF(image->size()) / ratio), *image);
            } else if (!m_pending.contains(key)) {
                m_pending.insert(key);
                // A tile already asked for ahead of time is on its way.
                if (!m_ahead.contains(key))
                    missing.append(key);
            }
        }
    }
    if (m_renderer)
        m_renderer->request(missing, m_revisions.value(page));
    const double scale = m_layout.scale();
    auto toView = [&](const QRectF &r) {
        return QRectF(viewportRect.topLeft() + r.topLeft() * scale, r.size() * scale);
    };
    if (m_selection) {
        for (const PdfSelectionLine &line : m_selection->lines) {
            if (line.pageIndex == page)
                painter.fillRect(toView(line.bounds), selectionColor);
        }
    }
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

void PdfView::onTileReady(const PdfTileKey &key, int revision, const QImage &image)
{
    const bool wanted = m_pending.remove(key);
    m_ahead.remove(key);
    if (revision != m_revisions.value(key.page) || key.zoom != zoomKeyFor(key.page) || image.isNull())
        return;
    m_tiles.insert(key, image);
    if (wanted || m_layout.pageRect(key.page).intersects(visibleContent()))
        viewport()->update();
}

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
    const QPoint point = event->position().toPoint();
    if (m_sinceDoubleClick.isValid() && m_sinceDoubleClick.elapsed() < QApplication::doubleClickInterval()
        && (point - m_doubleClickPoint).manhattanLength() < QApplication::startDragDistance()) {
        m_sinceDoubleClick.invalidate();
        m_pressed = false;
        selectAround(point, true);
        return;
    }
    m_pressed = true;
    m_dragging = false;
    m_pressPoint = point;
    m_anchor = textPositionAt(m_pressPoint);
}

void PdfView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseDoubleClickEvent(event);
        return;
    }
    m_clickTimer->stop();
    m_pressed = false;
    m_doubleClickPoint = event->position().toPoint();
    m_sinceDoubleClick.start();
    selectAround(m_doubleClickPoint, false);
}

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
}

void PdfView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed)
        return;
    const QPoint point = event->position().toPoint();
    if (!m_dragging && (point - m_pressPoint).manhattanLength() < QApplication::startDragDistance())
        return;
    m_dragging = true;
    const auto position = textPositionAt(point);
    if (m_anchor && position && m_document)
        setSelection(PdfSelection::between(*m_document, *m_anchor, *position));
}

void PdfView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_pressed) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    m_pressed = false;
    if (m_dragging) {
        m_dragging = false;
        return;
    }
    clearSelection();
    m_clickPoint = event->position().toPoint();
    m_clickTimer->start();
}

void PdfView::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy)) {
        if (m_selection)
            QGuiApplication::clipboard()->setText(m_selection->text());
        return;
    }
    const int last = int(m_pageSizes.size()) - 1;
    switch (event->key()) {
    case Qt::Key_Home:
        goToPage(0);
        return;
    case Qt::Key_End:
        goToPage(last);
        return;
    default:
        break;
    }
    if (m_mode == DisplayMode::SinglePage) {
        switch (event->key()) {
        case Qt::Key_Right:
        case Qt::Key_Down:
        case Qt::Key_PageDown:
        case Qt::Key_Space:
            goToPage(std::min(m_currentPage + 1, last));
            return;
        case Qt::Key_Left:
        case Qt::Key_Up:
        case Qt::Key_PageUp:
        case Qt::Key_Backspace:
            goToPage(std::max(m_currentPage - 1, 0));
            return;
        default:
            break;
        }
    } else if (event->key() == Qt::Key_Space) {
        // Space reads on by a screenful, Shift+Space goes back, as in every reader.
        verticalScrollBar()->triggerAction(event->modifiers() & Qt::ShiftModifier
                                               ? QAbstractSlider::SliderPageStepSub
                                               : QAbstractSlider::SliderPageStepAdd);
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void PdfView::wheelEvent(QWheelEvent *event)
{
    if (m_mode == DisplayMode::SinglePageContinuous) {
        QAbstractScrollArea::wheelEvent(event);
        return;
    }
    // One notch turns one page.
    const int delta = event->angleDelta().y();
    if (delta == 0)
        return;
    const int last = int(m_pageSizes.size()) - 1;
    goToPage(std::clamp(m_currentPage + (delta < 0 ? 1 : -1), 0, std::max(0, last)));
    event->accept();
}
