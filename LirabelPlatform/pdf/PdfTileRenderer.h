#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QThreadPool>

#include <memory>
#include <stop_token>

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
// on the GUI thread, and reads the annotations and text of each page it
// renders. The tiles of one request are drawn by poppler in one pass and cut
// apart after: poppler reads a page's whole content for every drawing, so
// drawing a page tile by tile costs several times drawing it once. Who asks
// decides what comes next: a request is asked for once the one before it is
// done (requestDone) or cancelled, so nothing waits in a queue going stale.
class PdfTileRenderer : public QObject
{
    Q_OBJECT
public:
    static constexpr int tileSize = 512;

    explicit PdfTileRenderer(std::shared_ptr<PdfDocument> document, QObject *parent = nullptr);
    ~PdfTileRenderer() override;

    // Renders tiles of one page at one zoom; revision is handed back
    // unchanged with each image.
    void request(const QList<PdfTileKey> &tiles, int revision);

    // Drops the request under way: its drawing stops at its next step and
    // nothing of it is handed back, not even requestDone.
    void cancel();

signals:
    // A tile finished; emitted on the renderer's thread of creation.
    void tileReady(const PdfTileKey &key, int revision, const QImage &image);
    // Every tile of the last request was handed back.
    void requestDone();

private:
    std::shared_ptr<PdfDocument> m_document;
    std::stop_source m_current;
    QThreadPool m_pool;
};
