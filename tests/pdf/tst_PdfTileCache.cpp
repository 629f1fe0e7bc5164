/*
 * Checks which page tiles a cache keeps as the visible range moves, and the bytes it counts for
 * them. Each test builds its own cache from a reach in pages and a byte budget, sets the visible
 * pages first, since distance is measured from them, then inserts equal-sized tiles and compares
 * the pages left, the byte total or both. No view or document is needed.
 */
#include "LirabelPlatform/pdf/PdfTileCache.h"
#include "tests/support/TestRegistry.h"

#include <QTest>

namespace {

// A tile of one mebibyte (512 by 512 pixels, four bytes each).
QImage tile()
{
    QImage image(512, 512, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

// Must match the size and format in tile(), as the budgets and expected totals are multiples of
// it.
constexpr qint64 tileBytes = 512 * 512 * 4;

// Insertion follows list order, and a page listed twice reuses the same key.
void fill(PdfTileCache &cache, const QList<int> &pages)
{
    for (int page : pages)
        cache.insert(PdfTileKey { page, 7200, 0, 0 }, tile());
}

} // namespace

class PdfTileCacheTests : public QObject
{
    Q_OBJECT

private slots:
    void pagesOutOfReachAreGivenBackAsReadingMoves_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<QList<int>>("kept");
        // With a reach of 2, page 11 spans 9 to 13; 8 drops out and 13 was never inserted.
        QTest::newRow("forward by one") << 11 << 11 << QList<int> { 9, 10, 11, 12 };
        QTest::newRow("backward by one") << 9 << 9 << QList<int> { 8, 9, 10, 11 };
        QTest::newRow("a jump away") << 40 << 40 << QList<int> {};
        QTest::newRow("two pages on screen") << 10 << 11 << QList<int> { 8, 9, 10, 11, 12 };
    }

    void pagesOutOfReachAreGivenBackAsReadingMoves()
    {
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(QList<int>, kept);
        PdfTileCache cache(2, 100 * tileBytes);
        cache.setVisiblePages(10, 10);
        fill(cache, { 8, 9, 10, 11, 12 });
        QCOMPARE(cache.pages(), (QList<int> { 8, 9, 10, 11, 12 }));
        cache.setVisiblePages(first, last);
        QCOMPARE(cache.pages(), kept);
        QCOMPARE(cache.bytes(), kept.size() * tileBytes);
    }

    void aTileArrivingOutOfReachIsNotKept()
    {
        PdfTileCache cache(2, 100 * tileBytes);
        cache.setVisiblePages(10, 10);
        // Both lie 3 pages from page 10, one past the reach.
        fill(cache, { 13, 7 });
        QVERIFY(cache.pages().isEmpty());
        QCOMPARE(cache.bytes(), 0);
    }

    void overTheBudgetTheFarthestPagesGoFirst()
    {
        PdfTileCache cache(3, 3 * tileBytes);
        cache.setVisiblePages(10, 10);
        fill(cache, { 10, 11, 13 });
        // A fourth tile exceeds the budget of three, so 13, at distance 3, goes.
        fill(cache, { 9 });
        QCOMPARE(cache.pages(), (QList<int> { 9, 10, 11 }));
        // Page 12, at distance 2, is now the farthest, so the newcomer itself goes.
        fill(cache, { 12 });
        QCOMPARE(cache.pages(), (QList<int> { 9, 10, 11 }));
        QCOMPARE(cache.bytes(), 3 * tileBytes);
    }

    void behindTheReadingGoesFirstWhenBothAreAsFar()
    {
        PdfTileCache cache(3, 2 * tileBytes);
        cache.setVisiblePages(10, 10);
        // Pages 9 and 11 are both one page away; 9 goes though it came last.
        fill(cache, { 10, 11, 9 });
        QCOMPARE(cache.pages(), (QList<int> { 10, 11 }));
    }

    void thePagesOnScreenAreKeptWhateverTheyWeigh()
    {
        PdfTileCache cache(2, tileBytes);
        cache.setVisiblePages(4, 6);
        fill(cache, { 4, 5, 6, 7 });
        QCOMPARE(cache.pages(), (QList<int> { 4, 5, 6 }));
        // A different key on visible page 5 adds a fourth tile, despite a budget of one.
        const PdfTileKey second { 5, 7200, 1, 0 };
        cache.insert(second, tile());
        QVERIFY(cache.contains(second));
        QCOMPARE(cache.bytes(), 4 * tileBytes);
    }

    void replacingATileCountsItOnce()
    {
        PdfTileCache cache(2, 100 * tileBytes);
        cache.setVisiblePages(0, 0);
        fill(cache, { 0, 0, 1 });
        QCOMPARE(cache.bytes(), 2 * tileBytes);
        cache.removePage(0);
        QCOMPARE(cache.bytes(), tileBytes);
        QVERIFY(!cache.contains(PdfTileKey { 0, 7200, 0, 0 }));
        cache.clear();
        QCOMPARE(cache.bytes(), 0);
    }
};

LIRABEL_TEST(PdfTileCacheTests);
#include "tst_PdfTileCache.moc"
