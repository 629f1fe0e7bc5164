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
class PdfTileRenderer : public QObject
{
    Q_OBJECT
public:
    static constexpr int tileSize = 512;

    explicit PdfTileRenderer(std::shared_ptr<PdfDocument> document, QObject *parent = nullptr);
    ~PdfTileRenderer() override;

    // Queues one tile; revision is handed back unchanged with the image.
    void request(const PdfTileKey &key, int revision);

    // Drops every queued request (rendering in progress finishes unseen).
    void cancelAll();

signals:
    // A tile finished; emitted on the renderer's thread of creation.
    void tileReady(const PdfTileKey &key, int revision, const QImage &image);

private:
    std::shared_ptr<PdfDocument> m_document;
    std::shared_ptr<std::atomic<quint64>> m_generation;
    QThreadPool m_pool;
};
