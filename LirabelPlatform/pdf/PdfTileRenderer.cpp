#include "LirabelPlatform/pdf/PdfTileRenderer.h"

#include "LirabelPlatform/pdf/PdfDocument.h"

#include <QMetaObject>

PdfTileRenderer::PdfTileRenderer(std::shared_ptr<PdfDocument> document, QObject *parent)
    : QObject(parent)
    , m_document(std::move(document))
{
    // poppler serialises on the document anyway; one thread keeps order.
    m_pool.setMaxThreadCount(1);
}

PdfTileRenderer::~PdfTileRenderer()
{
    cancel();
    m_pool.clear();
    m_pool.waitForDone();
}

void PdfTileRenderer::request(const QList<PdfTileKey> &tiles, int revision)
{
    if (tiles.isEmpty())
        return;
    auto document = m_document;
    const std::stop_token stop = m_current.get_token();
    const int page = tiles.first().page;
    const double dpi = tiles.first().zoom / 100.0;
    m_pool.start([this, document, stop, tiles, page, dpi, revision] {
        if (stop.stop_requested())
            return;
        const QSizeF points = document->pageSize(page);
        const QRect pageArea(
            0, 0, int(points.width() * dpi / 72.0 + 0.5), int(points.height() * dpi / 72.0 + 0.5));
        QRect wanted;
        for (const PdfTileKey &key : tiles)
            wanted |= QRect(key.column * tileSize, key.row * tileSize, tileSize, tileSize);
        wanted &= pageArea;
        const QImage drawn = wanted.isEmpty() ? QImage() : document->render(page, dpi, wanted, true, stop);
        if (stop.stop_requested())
            return;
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
            [this, stop, revision, cut = std::move(cut)] {
                if (stop.stop_requested())
                    return;
                for (const auto &[key, image] : cut)
                    emit tileReady(key, revision, image);
                emit requestDone();
            },
            Qt::QueuedConnection);
        // The page's annotations and text are read here too, so reading the
        // page, selecting on it or marking the spoken sentence never asks
        // poppler on the GUI thread; the annotations first, as whoever reads
        // the text reads them next.
        if (!stop.stop_requested() && !document->hasPageText(page)) {
            document->annotations(page);
            document->pageText(page);
        }
    });
}

void PdfTileRenderer::cancel()
{
    m_current.request_stop();
    m_current = std::stop_source();
    m_pool.clear();
}
