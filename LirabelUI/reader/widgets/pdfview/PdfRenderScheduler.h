#pragma once

#include "LirabelPlatform/pdf/PdfTileCache.h"
#include "LirabelPlatform/pdf/PdfTileRenderer.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QRectF>
#include <QSet>
#include <QSize>

#include <memory>

class PdfDocument;
class PdfPageLayout;

// Which tiles of a view's pages are rendered, and when. Each time the view
// moves (scrolled, resized, laid out again, zoomed, another page shown) the
// tiles of the part on screen that are missing are asked for at once; when
// they are all in, the page before and the page after are rendered ahead if
// they fit in the cache's budget beside them. The cache gives back the pages
// out of reach of those on screen. Painting only reads what is here.
class PdfRenderScheduler : public QObject
{
    Q_OBJECT
public:
    // layout is the view's, read at each move; it outlives the scheduler.
    explicit PdfRenderScheduler(const PdfPageLayout &layout, QObject *parent = nullptr);
    ~PdfRenderScheduler() override;

    // Renders another document (none renders nothing) and forgets every tile.
    void setDocument(std::shared_ptr<PdfDocument> document);

    // The view moved: visible is the content shown (device-independent
    // pixels), ratio the device pixel ratio.
    void viewMoved(const QRectF &visible, double ratio);

    // Drops the requests not started yet: what was queued for the page left
    // (or its neighbours) must not delay the page asked for.
    void dropQueued();

    // A page's annotations changed: its tiles are rendered again.
    void pageChanged(int page);

    // The tile, null while it is not rendered.
    const QImage *tile(const PdfTileKey &key) const { return m_tiles.find(key); }

    // The resolution key (dpi × 100) a page is rendered at now, and its grid of tiles.
    int zoomKeyFor(int page) const;
    QSize tileGrid(int page) const;
    // Every tile of a page at its present resolution, row by row.
    QList<PdfTileKey> pageTiles(int page) const;

    // True while no tile of the part on screen is awaited.
    bool isComplete() const { return m_pending.isEmpty(); }
    // True when every tile of a page is rendered at its present resolution.
    bool isPageReady(int page) const;

    const PdfTileCache &cache() const { return m_tiles; }

signals:
    // A tile was rendered (kept or not): the view repaints what shows it.
    void tileArrived(const PdfTileKey &key);

private:
    void requestVisible();
    void renderAhead();
    void forgetRequests();
    void dropOtherResolutions();
    // Where a tile sits in the view's content.
    QRectF tileRect(const PdfTileKey &key) const;
    void onTileReady(const PdfTileKey &key, int revision, const QImage &image);

    const PdfPageLayout &m_layout;
    std::unique_ptr<PdfTileRenderer> m_renderer;
    PdfTileCache m_tiles;
    QSet<PdfTileKey> m_pending; // wanted on screen
    QSet<PdfTileKey> m_ahead; // asked for ahead of time
    QHash<int, int> m_revisions; // page → revision, bumped when its annotations change
    QRectF m_visible;
    double m_ratio = 1.0;
    double m_scale = 0.0; // the layout's, at the last move
    int m_firstVisible = -1;
    int m_lastVisible = -1;
};
