/*
 * Stores tile images grouped by page in an ordered map and keeps one running byte total, adjusted
 * by each insertion, replacement and removal. The visible range decides what may stay: storing a
 * tile and moving the range both end in trim, which drops whole pages from the outer ends until
 * the total fits. Removing by page or by predicate can only shrink the total, so neither trims.
 */
#include "LirabelPlatform/pdf/PdfTileCache.h"

#include <algorithm>
#include <cstdlib>

PdfTileCache::PdfTileCache(int reach, qint64 budgetBytes)
    : m_reach(std::max(0, reach))
    , m_budget(std::max<qint64>(0, budgetBytes))
{
}

const QImage *PdfTileCache::find(const PdfTileKey &key) const
{
    // The pointer handed out leads into the stored hash, so it must not be kept across a call that
    // changes the cache.
    const auto page = m_pages.find(key.page);
    if (page == m_pages.end())
        return nullptr;
    const auto tile = page->second.constFind(key);
    return tile == page->second.cend() ? nullptr : &*tile;
}

void PdfTileCache::insert(const PdfTileKey &key, const QImage &image)
{
    if (image.isNull() || !isWithinReach(key.page))
        return;
    QHash<PdfTileKey, QImage> &tiles = m_pages[key.page];
    // A replaced tile's bytes leave the total first; counting both images would make trim drop
    // pages too early.
    if (const auto old = tiles.constFind(key); old != tiles.cend())
        m_bytes -= old->sizeInBytes();
    tiles.insert(key, image);
    m_bytes += image.sizeInBytes();
    // This may drop the very tile just stored, when its page is the farthest one kept.
    trim();
}

void PdfTileCache::setVisiblePages(int first, int last)
{
    if (first < 0 || last < first)
        return;
    m_first = first;
    m_last = last;
    for (auto page = m_pages.begin(); page != m_pages.end();) {
        if (isWithinReach(page->first)) {
            ++page;
            continue;
        }
        for (const QImage &image : std::as_const(page->second))
            m_bytes -= image.sizeInBytes();
        page = m_pages.erase(page);
    }
    trim();
}

void PdfTileCache::removePage(int page)
{
    const auto found = m_pages.find(page);
    if (found == m_pages.end())
        return;
    for (const QImage &image : std::as_const(found->second))
        m_bytes -= image.sizeInBytes();
    m_pages.erase(found);
}

void PdfTileCache::removeIf(const std::function<bool(const PdfTileKey &)> &stale)
{
    for (auto page = m_pages.begin(); page != m_pages.end();) {
        QHash<PdfTileKey, QImage> &tiles = page->second;
        for (auto tile = tiles.begin(); tile != tiles.end();) {
            if (stale(tile.key())) {
                m_bytes -= tile->sizeInBytes();
                tile = tiles.erase(tile);
            } else {
                ++tile;
            }
        }
        // A page left without tiles goes too, so pages() lists only pages that hold some.
        page = tiles.isEmpty() ? m_pages.erase(page) : std::next(page);
    }
}

void PdfTileCache::clear()
{
    m_pages.clear();
    m_bytes = 0;
}

QList<int> PdfTileCache::pages() const
{
    QList<int> result;
    for (const auto &[page, tiles] : m_pages)
        result.append(page);
    return result;
}

// Pages between here and the visible range, 0 inside it: with 5 to 7 visible, pages 3 and 9 are
// both at 2.
int PdfTileCache::distance(int page) const
{
    if (page < m_first)
        return m_first - page;
    return page > m_last ? page - m_last : 0;
}

void PdfTileCache::trim()
{
    while (m_bytes > m_budget && !m_pages.empty()) {
        // The farthest page is at one end of the ordered map; behind the
        // reading direction goes first when both ends are as far.
        const auto lowest = m_pages.begin();
        const auto highest = std::prev(m_pages.end());
        const auto farthest = distance(lowest->first) >= distance(highest->first) ? lowest : highest;
        // Both ends are on screen, hence every page between them: stop, even over budget.
        if (distance(farthest->first) == 0)
            return;
        removePage(farthest->first);
    }
}
