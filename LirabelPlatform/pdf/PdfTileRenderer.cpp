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

void PdfTileRenderer::request(const PdfTileKey &key, int revision)
{
    const quint64 generation = m_generation->load();
    auto document = m_document;
    auto current = m_generation;
    m_pool.start([this, document, current, generation, key, revision] {
        if (current->load() != generation)
            return;
        const double dpi = key.zoom / 100.0;
        const QRect area(key.column * tileSize, key.row * tileSize, tileSize, tileSize);
        const QSizeF points = document->pageSize(key.page);
        const QRect page(0, 0, int(points.width() * dpi / 72.0 + 0.5), int(points.height() * dpi / 72.0 + 0.5));
        const QRect clipped = area.intersected(page);
        if (clipped.isEmpty() || current->load() != generation)
            return;
        QImage image = document->render(key.page, dpi, clipped);
        // The destructor waits for this job, so this object outlives the call.
        QMetaObject::invokeMethod(
            this,
            [this, current, generation, key, revision, image = std::move(image)] {
                if (current->load() == generation)
                    emit tileReady(key, revision, image);
            },
            Qt::QueuedConnection);
        // The page's text is read here too, so selecting on it or marking the
        // spoken sentence never extracts text on the GUI thread.
        if (current->load() == generation && !document->hasPageText(key.page))
            document->pageText(key.page);
    });
}

void PdfTileRenderer::cancelAll()
{
    ++*m_generation;
    m_pool.clear();
}
