#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QThreadPool>

#include <atomic>
#include <memory>

class PdfDocument;

// One tile of a rendered page: page, resolution (dpi × 100) and grid cell.
struct PdfTileKey {
    int page = 0;
    int zoom = 0;
    int column = 0;
    int row = 0;

    bool operator==(const PdfTileKey &) const = default;
};

inline size_t qHash(const PdfTileKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.page, key.zoom, key.column, key.row);
}

// Renders tiles of one document on its own worker thread and hands them back
// on the GUI thread, and builds the text of each page it renders. Requests
// made before cancelAll() are dropped unrendered.
// The tiles of one request are drawn by poppler in one pass and cut apart
// after: poppler reads a page's whole content for every drawing, so drawing
// a page tile by tile costs several times drawing it once.
class PdfTileRenderer : public QObject
{
    Q_OBJECT
public:
    static constexpr int tileSize = 512;

    explicit PdfTileRenderer(std::shared_ptr<PdfDocument> document, QObject *parent = nullptr);
    ~PdfTileRenderer() override;

    // Queues tiles of one page at one zoom; revision is handed back unchanged
    // with each image. Tiles wanted ahead of time wait behind every tile
    // wanted now.
    void request(const QList<PdfTileKey> &tiles, int revision, bool ahead = false);

    // Drops every queued request (rendering in progress finishes unseen).
    void cancelAll();

    // Drops the requests not started yet; the one in progress is still handed back.
    void dropQueued();

signals:
    // A tile finished; emitted on the renderer's thread of creation.
    void tileReady(const PdfTileKey &key, int revision, const QImage &image);

private:
    std::shared_ptr<PdfDocument> m_document;
    std::shared_ptr<std::atomic<quint64>> m_generation;
    QThreadPool m_pool;
};
