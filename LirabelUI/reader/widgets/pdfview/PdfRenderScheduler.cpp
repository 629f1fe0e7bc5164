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
    m_tiles.clear();
    m_pending.clear();
    m_ahead.clear();
    m_revisions.clear();
    m_firstVisible = m_lastVisible = -1;
    if (document) {
        m_renderer = std::make_unique<PdfTileRenderer>(std::move(document));
        connect(m_renderer.get(), &PdfTileRenderer::tileReady, this, &PdfRenderScheduler::onTileReady);
    }
}

void PdfRenderScheduler::viewMoved(const QRectF &visible, double ratio)
{
    m_visible = visible;
    if (m_layout.scale() != m_scale || ratio != m_ratio) {
        m_scale = m_layout.scale();
        m_ratio = ratio;
        dropOtherResolutions();
    }
    m_firstVisible = m_lastVisible = -1;
    for (int index = 0; index < m_layout.pageCount(); ++index) {
        const QRectF rect = m_layout.pageRect(index);
        if (rect.isEmpty() || !rect.intersects(visible))
            continue;
        if (m_firstVisible < 0)
            m_firstVisible = index;
        m_lastVisible = index;
    }
    m_tiles.setVisiblePages(m_firstVisible, m_lastVisible);
    // Scrolled past tiles still waiting (a fast scroll through a long
    // document): what is queued is no longer what the screen needs.
    const bool stale = std::any_of(m_pending.cbegin(), m_pending.cend(),
        [&](const PdfTileKey &key) { return !tileRect(key).intersects(visible); });
    if (stale)
        dropQueued();
    requestVisible();
}

void PdfRenderScheduler::requestVisible()
{
    if (!m_renderer)
        return;
    for (int page = m_firstVisible; page >= 0 && page <= m_lastVisible; ++page) {
        QList<PdfTileKey> missing;
        for (const PdfTileKey &key : pageTiles(page)) {
            if (!tileRect(key).intersects(m_visible) || m_tiles.contains(key) || m_pending.contains(key))
                continue;
            m_pending.insert(key);
            // A tile already asked for ahead of time is on its way.
            if (!m_ahead.contains(key))
                missing.append(key);
        }
        if (!missing.isEmpty())
            m_renderer->request(missing, m_revisions.value(page));
    }
    if (m_pending.isEmpty())
        renderAhead();
}

void PdfRenderScheduler::renderAhead()
{
    if (!m_renderer || m_firstVisible < 0)
        return;
    auto bytes = [&](int page) {
        const QSizeF pixels = m_layout.pageSize(page) * m_layout.scaleWhenShown(page) * m_ratio;
        return qint64(pixels.width() * pixels.height() * 4);
    };
    QList<int> neighbours;
    if (m_lastVisible + 1 < m_layout.pageCount())
        neighbours.append(m_lastVisible + 1); // reading goes forward more often
    if (m_firstVisible > 0)
        neighbours.append(m_firstVisible - 1);
    // What is on screen is never pushed out to make room for what might come next.
    qint64 total = 0;
    for (int page = m_firstVisible; page <= m_lastVisible; ++page)
        total += bytes(page);
    for (int page : std::as_const(neighbours))
        total += bytes(page);
    if (total > m_tiles.budgetBytes())
        return;
    for (int page : std::as_const(neighbours)) {
        QList<PdfTileKey> wanted;
        for (const PdfTileKey &key : pageTiles(page)) {
            if (!m_tiles.contains(key) && !m_ahead.contains(key) && !m_pending.contains(key))
                wanted.append(key);
        }
        if (wanted.isEmpty())
            continue;
        for (const PdfTileKey &key : std::as_const(wanted))
            m_ahead.insert(key);
        m_renderer->request(wanted, m_revisions.value(page), true);
    }
}

void PdfRenderScheduler::dropOtherResolutions()
{
    // Tiles are drawn only at the resolution they were made for; the pages
    // would otherwise keep every zoom they were ever shown at. Those rendered
    // ahead at the resolution their page will be shown at stay.
    const auto stale = [this](const PdfTileKey &key) { return key.zoom != zoomKeyFor(key.page); };
    m_tiles.removeIf(stale);
    const bool renderingStale = std::any_of(m_pending.cbegin(), m_pending.cend(), stale)
        || std::any_of(m_ahead.cbegin(), m_ahead.cend(), stale);
    if (renderingStale && m_renderer) {
        m_renderer->cancelAll();
        forgetRequests();
    }
}

void PdfRenderScheduler::dropQueued()
{
    if (!m_renderer)
        return;
    m_renderer->dropQueued();
    forgetRequests();
}

void PdfRenderScheduler::forgetRequests()
{
    m_pending.clear();
    m_ahead.clear();
}

void PdfRenderScheduler::pageChanged(int page)
{
    ++m_revisions[page];
    m_tiles.removePage(page);
    for (QSet<PdfTileKey> *keys : { &m_pending, &m_ahead }) {
        for (auto it = keys->begin(); it != keys->end();)
            it = it->page == page ? keys->erase(it) : std::next(it);
    }
    requestVisible();
}

int PdfRenderScheduler::zoomKeyFor(int page) const
{
    const double dpi = 72.0 * m_layout.scaleWhenShown(page) * m_ratio;
    return std::isfinite(dpi) ? int(std::lround(std::clamp(dpi, 1.0, 2400.0) * 100)) : 7200;
}

QSize PdfRenderScheduler::tileGrid(int page) const
{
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
    return !keys.isEmpty()
        && std::all_of(keys.cbegin(), keys.cend(), [this](const PdfTileKey &key) { return m_tiles.contains(key); });
}

void PdfRenderScheduler::onTileReady(const PdfTileKey &key, int revision, const QImage &image)
{
    const bool wanted = m_pending.remove(key);
    m_ahead.remove(key);
    if (revision == m_revisions.value(key.page) && key.zoom == zoomKeyFor(key.page) && !image.isNull())
        m_tiles.insert(key, image);
    if (wanted && m_pending.isEmpty())
        renderAhead();
    emit tileArrived(key);
}

QRectF PdfRenderScheduler::tileRect(const PdfTileKey &key) const
{
    const double size = PdfTileRenderer::tileSize / m_ratio;
    const QRectF page = m_layout.pageRect(key.page);
    return QRectF(page.left() + key.column * size, page.top() + key.row * size, size, size);
}
