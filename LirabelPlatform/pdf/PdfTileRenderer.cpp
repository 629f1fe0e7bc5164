#include "LirabelPlatform/pdf/PdfTileRenderer.h"

#include "LirabelPlatform/pdf/PdfDocument.h"

#include <QMetaObject>

PdfTileRenderer::PdfTileRenderer(std::shared_ptr<PdfDocument> document, QObject *parent)
    : QObject(parent), m_document(std::move(document)), m_generation(std::make_shared<std::atomic<quint64>>(0))
{
    // poppler serialises on the document anyway; one thread keeps order.
    m_pool.setMaxThreadCount(1);
}

PdfTileRenderer::~PdfTileRenderer()
{
    cancelAll();
    m_pool.clear();
    m_pool.waitForDone();
}

void PdfTileRenderer::request(const QList<PdfTileKey> &tiles, int revision, bool ahead)
{
    if (tiles.isEmpty())
        return;
    const quint64 generation = m_generation->load();
    auto document = m_document;
    auto current = m_generation;
    const int page = tiles.first().page;
    const double dpi = tiles.first().zoom / 100.0;
    m_pool.start(
        [this, document, current, generation, tiles, page, dpi, revision] {
            if (current->load() != generation)
                return;
            const QSizeF points = document->pageSize(page);
            const QRect pageArea(
                0, 0, int(points.width() * dpi / 72.0 + 0.5), int(points.height() * dpi / 72.0 + 0.5));
            QRect wanted;
            for (const PdfTileKey &key : tiles)
                wanted |= QRect(key.column * tileSize, key.row * tileSize, tileSize, tileSize);
            wanted &= pageArea;
            if (wanted.isEmpty())
                return;
            const QImage drawn = document->render(page, dpi, wanted);
            QList<std::pair<PdfTileKey, QImage>> cut;
            for (const PdfTileKey &key : tiles) {
                const QRect area
                    = QRect(key.column * tileSize, key.row * tileSize, tileSize, tileSize) & pageArea;
                cut.append({ key,
                    drawn.isNull() || area.isEmpty() ? QImage()
                                                     : drawn.copy(area.translated(-wanted.topLeft())) });
            }
            // The destructor waits for this job, so this object outlives the call.
            QMetaObject::invokeMethod(
                this,
                [this, current, generation, revision, cut = std::move(cut)] {
                    if (current->load() != generation)
                        return;
                    for (const auto &[key, image] : cut)
                        emit tileReady(key, revision, image);
                },
                Qt::QueuedConnection);
            // The page's annotations and text are read here too, so reading the
            // page, selecting on it or marking the spoken sentence never asks
            // poppler on the GUI thread; the annotations first, as whoever
            // reads the text reads them next.
            if (current->load() == generation && !document->hasPageText(page)) {
                document->annotations(page);
                document->pageText(page);
            }
        },
        ahead ? 0 : 1);
}

void PdfTileRenderer::cancelAll()
{
    ++*m_generation;
    m_pool.clear();
}

void PdfTileRenderer::dropQueued()
{
    m_pool.clear();
}
