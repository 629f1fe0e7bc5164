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
#include <optional>

class PdfDocument;
class PdfPageLayout;

// Which tiles of a view's pages are rendered, and when. The renderer draws
// one page's tiles at a time; each time it is free, or the view moves
// (scrolled, resized, laid out again, zoomed, another page shown), the most
// wanted missing tiles are asked for: those of the part on screen, then,
// once the view has painted them (its frame goes first: drawing ahead takes
// a core the frame would wait for), the pages around it drawn ahead (the
// page after, the page before, then the second page after) as far as they
// fit in the cache's budget beside them. A drawing under way for a page no
// longer wanted is stopped, one for a page still wanted is never asked for
// twice. The cache gives back the pages out of reach of those on screen.
// Painting only reads what is here.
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

    // A page's annotations changed: its tiles are rendered again.
    void pageChanged(int page);

    // The view painted what is on screen: once its frame is out, the pages
    // around are drawn ahead.
    void viewPainted();

    // The tile, null while it is not rendered.
    const QImage *tile(const PdfTileKey &key) const { return m_tiles.find(key); }

    // The resolution key (dpi × 100) a page is rendered at now, and its grid of tiles.
    int zoomKeyFor(int page) const;
    QSize tileGrid(int page) const;
    // Every tile of a page at its present resolution, row by row.
    QList<PdfTileKey> pageTiles(int page) const;

    // True while no tile of the part on screen is awaited.
    bool isComplete() const { return visibleMissing().isEmpty(); }
    // True when every tile of a page is rendered at its present resolution.
    bool isPageReady(int page) const;

    const PdfTileCache &cache() const { return m_tiles; }

signals:
    // A tile was rendered (kept or not): the view repaints what shows it.
    void tileArrived(const PdfTileKey &key);

private:
    struct Request {
        int page = -1;
        int zoom = 0;
        bool visible = false; // asked for the part on screen
    };

    // Asks for the most wanted missing tiles when the renderer is free.
    void requestNext();
    // The tiles of the part on screen still to draw, the first page first.
    QList<PdfTileKey> visibleMissing() const;
    // The pages drawn ahead, in the order they are drawn; none that would
    // not fit in the cache's budget beside the pages on screen.
    QList<int> aheadPages() const;
    // Stops the request under way when nothing on screen or ahead wants it
    // now, or when the part on screen waits behind a page drawn ahead.
    void dropUnwantedRequest();
    void cancelRequest();
    void dropOtherResolutions();
    // Where a tile sits in the view's content.
    QRectF tileRect(const PdfTileKey &key) const;
    void onTileReady(const PdfTileKey &key, int revision, const QImage &image);
    void onRequestDone();

    const PdfPageLayout &m_layout;
    std::unique_ptr<PdfTileRenderer> m_renderer;
    PdfTileCache m_tiles;
    std::optional<Request> m_request; // the one under way
    QSet<PdfTileKey> m_unrenderable; // came back empty: never asked for again
    QSet<int> m_notKept; // drawn ahead and given back by the cache: not again until the view moves
    QHash<int, int> m_revisions; // page → revision, bumped when its annotations change
    QRectF m_visible;
    double m_ratio = 1.0;
    double m_scale = 0.0; // the layout's, at the last move
    int m_firstVisible = -1;
    int m_lastVisible = -1;
    // Drawing ahead waits for the view's paint after it moved.
    bool m_aheadAllowed = false;
    quint64 m_moves = 0;
};
