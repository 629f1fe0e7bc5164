/*
 * Turns each move of the view into tile requests, at most one under way at a time. viewMoved works
 * out which pages are on screen, stops a request that lost its purpose and issues the next one.
 * Tiles come back through onTileReady, and the end of a request through onRequestDone, which
 * issues the one after. m_request marks the renderer as busy, so every path that ends a request
 * has to clear it, or nothing more is asked for.
 */
#include "LirabelUI/reader/widgets/pdfview/PdfRenderScheduler.h"

#include "LirabelPlatform/pdf/PdfDocument.h"
#include "LirabelPlatform/pdf/PdfPageLayout.h"

#include <algorithm>
#include <cmath>

PdfRenderScheduler::PdfRenderScheduler(const PdfPageLayout &layout, QObject *parent)
    : QObject(parent)
    , m_layout(layout)
{
}

PdfRenderScheduler::~PdfRenderScheduler() = default;

void PdfRenderScheduler::setDocument(std::shared_ptr<PdfDocument> document)
{
    m_renderer.reset();
    m_request.reset();
    m_tiles.clear();
    m_unrenderable.clear();
    m_notKept.clear();
    m_revisions.clear();
    // With no visible range requestNext returns at once, so the new document draws nothing until
    // viewMoved sets one.
    m_firstVisible = m_lastVisible = -1;
    if (document) {
        m_renderer = std::make_unique<PdfTileRenderer>(std::move(document));
        connect(m_renderer.get(), &PdfTileRenderer::tileReady, this, &PdfRenderScheduler::onTileReady);
        connect(m_renderer.get(), &PdfTileRenderer::requestDone, this, &PdfRenderScheduler::onRequestDone);
    }
}

void PdfRenderScheduler::viewMoved(const QRectF &visible, double ratio)
{
    m_visible = visible;
    // Plain scrolling changes neither value and skips the sweep over the cached tiles.
    if (m_layout.scale() != m_scale || ratio != m_ratio) {
        m_scale = m_layout.scale();
        m_ratio = ratio;
        dropOtherResolutions();
    }
    // Stays -1 when no page meets the visible area, which stops both requestNext and aheadPages.
    m_firstVisible = m_lastVisible = -1;
    for (int index = 0; index < m_layout.pageCount(); ++index) {
        const QRectF rect = m_layout.pageRect(index);
        if (rect.isEmpty() || !rect.intersects(visible))
            continue;
        if (m_firstVisible < 0)
            m_firstVisible = index;
        m_lastVisible = index;
    }
    // The cache has to know the range before new tiles arrive, as it judges by it which pages to
    // give back.
    m_tiles.setVisiblePages(m_firstVisible, m_lastVisible);
    m_notKept.clear();
    m_aheadAllowed = false;
    // Voids a permission to draw ahead that an earlier paint has queued but not yet delivered.
    ++m_moves;
    // Has to come before requestNext, which does nothing while a request is under way.
    dropUnwantedRequest();
    requestNext();
}

void PdfRenderScheduler::viewPainted()
{
    // While tiles on screen are awaited nothing is unlocked; the paint that follows their arrival
    // comes through here again.
    if (m_aheadAllowed || !isComplete())
        return;
    // Queued from the paint: run once the frame it belongs to is flushed.
    QMetaObject::invokeMethod(
        this,
        [this, moves = m_moves] {
            if (moves != m_moves)
                return; // moved again since: its own paint comes
            m_aheadAllowed = true;
            requestNext();
        },
        Qt::QueuedConnection);
}

QList<PdfTileKey> PdfRenderScheduler::visibleMissing() const
{
    QList<PdfTileKey> missing;
    for (int page = m_firstVisible; page >= 0 && page <= m_lastVisible; ++page) {
        for (const PdfTileKey &key : pageTiles(page)) {
            if (tileRect(key).intersects(m_visible) && !m_tiles.contains(key)
                && !m_unrenderable.contains(key))
                missing.append(key);
        }
    }
    return missing;
}

QList<int> PdfRenderScheduler::aheadPages() const
{
    if (m_firstVisible < 0)
        return {};
    auto bytes = [&](int page) {
        // Four bytes a pixel: 600 × 800 points at scale 1.5 and ratio 2 make 1800 × 2400 pixels,
        // or 17,280,000 bytes.
        const QSizeF pixels = m_layout.pageSize(page) * m_layout.scaleWhenShown(page) * m_ratio;
        return qint64(pixels.width() * pixels.height() * 4);
    };
    // Reading goes forward more often; the second page after gives a turn
    // that comes while the first is drawn a page ready all the same.
    QList<int> pages;
    qint64 total = 0;
    for (int page = m_firstVisible; page <= m_lastVisible; ++page)
        total += bytes(page);
    // With pages 4 and 5 on screen, the order tried is 6, 3, 7.
    for (const int page : { m_lastVisible + 1, m_firstVisible - 1, m_lastVisible + 2 }) {
        if (page < 0 || page >= m_layout.pageCount() || m_notKept.contains(page))
            continue;
        // What is on screen is never pushed out to make room for what might come next.
        total += bytes(page);
        // Ends the list instead of trying the next candidate, so a smaller page never overtakes a
        // more wanted one.
        if (total > m_tiles.budgetBytes())
            break;
        pages.append(page);
    }
    return pages;
}

void PdfRenderScheduler::requestNext()
{
    if (!m_renderer || m_request || m_firstVisible < 0)
        return;
    QList<PdfTileKey> tiles = visibleMissing();
    bool visible = true;
    if (tiles.isEmpty() && m_aheadAllowed) {
        visible = false;
        for (const int page : aheadPages()) {
            for (const PdfTileKey &key : pageTiles(page)) {
                if (!m_tiles.contains(key) && !m_unrenderable.contains(key))
                    tiles.append(key);
            }
            if (!tiles.isEmpty())
                break;
        }
    }
    if (tiles.isEmpty())
        return;
    // One page at a time: the first one's tiles.
    const int page = tiles.first().page;
    // Missing tiles of other visible pages are not lost: onRequestDone leads back here and they
    // are found again.
    tiles.removeIf([page](const PdfTileKey &key) { return key.page != page; });
    m_request = Request { page, tiles.first().zoom, visible };
    // The revision comes back with each tile, which lets onTileReady refuse one drawn before a
    // later change.
    m_renderer->request(tiles, m_revisions.value(page));
}

void PdfRenderScheduler::dropUnwantedRequest()
{
    if (!m_request)
        return;
    const int page = m_request->page;
    // A page still on screen keeps its request even if other tiles of it have scrolled into view;
    // those are asked for when it ends.
    if (page >= m_firstVisible && page <= m_lastVisible)
        return;
    if (aheadPages().contains(page) && visibleMissing().isEmpty())
        return;
    cancelRequest();
}

void PdfRenderScheduler::cancelRequest()
{
    if (m_renderer)
        m_renderer->cancel();
    m_request.reset();
}

void PdfRenderScheduler::dropOtherResolutions()
{
    // Tiles are drawn only at the resolution they were made for; the pages
    // would otherwise keep every zoom they were ever shown at. Those rendered
    // ahead at the resolution their page will be shown at stay.
    m_tiles.removeIf([this](const PdfTileKey &key) { return key.zoom != zoomKeyFor(key.page); });
    // Its tiles would be refused by onTileReady for their old zoom, while the request kept the
    // renderer busy.
    if (m_request && m_request->zoom != zoomKeyFor(m_request->page))
        cancelRequest();
}

void PdfRenderScheduler::pageChanged(int page)
{
    // A page without an entry counts as revision 0, so the first change makes it 1 and tiles
    // requested under 0 are refused.
    ++m_revisions[page];
    m_tiles.removePage(page);
    m_unrenderable.removeIf([page](const PdfTileKey &key) { return key.page == page; });
    m_notKept.remove(page);
    if (m_request && m_request->page == page)
        cancelRequest();
    requestNext();
}

int PdfRenderScheduler::zoomKeyFor(int page) const
{
    const double dpi = 72.0 * m_layout.scaleWhenShown(page) * m_ratio;
    // Scale 1.5 at ratio 2 is 216 dpi, key 21600. The clamp keeps keys between 100 and 240000, and
    // a value that is not finite takes 7200 because it cannot be rounded to an integer.
    return std::isfinite(dpi) ? int(std::lround(std::clamp(dpi, 1.0, 2400.0) * 100)) : 7200;
}

QSize PdfRenderScheduler::tileGrid(int page) const
{
    // The default QSize is -1 × -1, so pageTiles runs no loop and returns an empty list.
    if (page < 0 || page >= m_layout.pageCount())
        return QSize();
    const QSizeF pixels = m_layout.pageSize(page) * m_layout.scaleWhenShown(page) * m_ratio;
    return QSize(int(std::ceil(pixels.width() / PdfTileRenderer::tileSize)),
        int(std::ceil(pixels.height() / PdfTileRenderer::tileSize)));
}

QList<PdfTileKey> PdfRenderScheduler::pageTiles(int page) const
{
    const QSize grid = tileGrid(page);
    const int zoom = zoomKeyFor(page);
    QList<PdfTileKey> keys;
    keys.reserve(grid.width() * grid.height());
    for (int row = 0; row < grid.height(); ++row) {
        for (int column = 0; column < grid.width(); ++column)
            keys.append(PdfTileKey { page, zoom, column, row });
    }
    return keys;
}

bool PdfRenderScheduler::isPageReady(int page) const
{
    const QList<PdfTileKey> keys = pageTiles(page);
    // all_of is true for an empty list, so without the first test a page with no tiles would count
    // as ready.
    return !keys.isEmpty()
        && std::all_of(keys.cbegin(), keys.cend(), [this](const PdfTileKey &key) { return m_tiles.contains(key); });
}

void PdfRenderScheduler::onTileReady(const PdfTileKey &key, int revision, const QImage &image)
{
    // A tile of an older revision or zoom is not stored, but tileArrived is still emitted for it
    // below.
    if (revision == m_revisions.value(key.page) && key.zoom == zoomKeyFor(key.page)) {
        if (image.isNull())
            m_unrenderable.insert(key);
        else
            m_tiles.insert(key, image);
    }
    emit tileArrived(key);
}

void PdfRenderScheduler::onRequestDone()
{
    // Emptied before requestNext, which would otherwise take the finished request for one under
    // way.
    const std::optional<Request> done = std::exchange(m_request, std::nullopt);
    // Given back at once (out of the cache's reach or budget): asked for
    // again, it would be drawn for nothing, over and over.
    if (done && !done->visible && !isPageReady(done->page))
        m_notKept.insert(done->page);
    requestNext();
}

QRectF PdfRenderScheduler::tileRect(const PdfTileKey &key) const
{
    // Tiles are measured in device pixels, the content in device-independent ones: at ratio 2 a
    // tile covers half of tileSize, and column 3 starts 1.5 tileSize from the page's left edge.
    const double size = PdfTileRenderer::tileSize / m_ratio;
    const QRectF page = m_layout.pageRect(key.page);
    return QRectF(page.left() + key.column * size, page.top() + key.row * size, size, size);
}
