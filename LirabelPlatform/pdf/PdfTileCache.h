#pragma once

#include "LirabelPlatform/pdf/PdfTileRenderer.h"

#include <QHash>
#include <QImage>

#include <functional>
#include <map>

// The rendered tiles a view keeps, bounded around the pages on screen: pages
// farther than reach from them are given back as reading moves on, and past
// the byte budget the farthest pages go first. The pages on screen are never
// given back, whatever they weigh.
class PdfTileCache
{
public:
    static constexpr int defaultReach = 2;
    static constexpr qint64 defaultBudgetBytes = 64 * 1024 * 1024;

    explicit PdfTileCache(int reach = defaultReach, qint64 budgetBytes = defaultBudgetBytes);

    // The tile, null when it is not kept.
    const QImage *find(const PdfTileKey &key) const;
    bool contains(const PdfTileKey &key) const { return find(key) != nullptr; }

    // Keeps a tile, unless its page is out of reach of the pages on screen.
    void insert(const PdfTileKey &key, const QImage &image);

    // The pages on screen moved (first to last, inclusive): what is now out
    // of reach, or beyond the budget, is given back.
    void setVisiblePages(int first, int last);

    // Whether a page is near enough to the pages on screen to be kept.
    bool isWithinReach(int page) const { return distance(page) <= m_reach; }

    // The most the tiles take but for the pages on screen; what is drawn
    // ahead is asked for only when it fits beside them.
    qint64 budgetBytes() const { return m_budget; }

    void removePage(int page);
    // Gives back every tile stale says is of no use any more.
    void removeIf(const std::function<bool(const PdfTileKey &)> &stale);
    void clear();

    // The bytes of every tile kept, and the pages they belong to (ascending).
    qint64 bytes() const { return m_bytes; }
    QList<int> pages() const;

private:
    int distance(int page) const;
    void trim();

    int m_reach;
    qint64 m_budget;
    int m_first = 0;
    int m_last = 0;
    qint64 m_bytes = 0;
    std::map<int, QHash<PdfTileKey, QImage>> m_pages;
};
