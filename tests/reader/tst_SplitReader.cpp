/*
 * Checks how a reading area is shared between a book and a second pane. The first tests call
 * SplitGeometry's static functions with plain numbers and need no widget. The last one builds a
 * SplitReader and follows a drag and a key press from the divider, through the stored fraction and
 * its signal, to the place of both panes. Two rules stand behind the expected numbers: a fraction
 * is limited to 0.25 to 0.8, and it applies to the length left once the divider is taken off.
 */
#include "LirabelUI/reader/SplitGeometry.h"
#include "LirabelUI/reader/widgets/SplitDivider.h"
#include "LirabelUI/reader/widgets/SplitReader.h"
#include "tests/support/TestRegistry.h"

#include <QSignalSpy>
#include <QtTest>

class SplitReaderTests : public QObject
{
    Q_OBJECT

private slots:
    void arrangement_data()
    {
        QTest::addColumn<bool>("prefersSideBySide");
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<bool>("stacked");
        QTest::newRow("wide") << false << QSizeF(800, 600) << false;
        // Equal sides count as tall: the width has to exceed the height before the panes sit side
        // by side, unless that is preferred.
        QTest::newRow("square stacks") << false << QSizeF(600, 600) << true;
        QTest::newRow("tall") << false << QSizeF(600, 900) << true;
        QTest::newRow("preferred side by side") << true << QSizeF(600, 900) << false;
    }

    void arrangement()
    {
        QFETCH(bool, prefersSideBySide);
        QFETCH(QSizeF, size);
        QFETCH(bool, stacked);
        const SplitGeometry g = SplitGeometry::layout(
            std::nullopt, prefersSideBySide, true, size.width(), size.height(), 0.62, 0.68);
        QCOMPARE(g.isStacked, stacked);
    }

    void lengths_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("fraction");
        QTest::addColumn<bool>("shows");
        QTest::addColumn<double>("primary");
        QTest::addColumn<double>("divider");
        QTest::addColumn<double>("available");
        // 1016 less the divider's 16 leaves 1000, and 0.62 of that is 620.
        QTest::newRow("0.62 of 1016") << 1016.0 << 0.62 << true << 620.0 << 16.0 << 1000.0;
        QTest::newRow("0.1 limited") << 1016.0 << 0.1 << true << 250.0 << 16.0 << 1000.0;
        QTest::newRow("0.95 limited") << 1016.0 << 0.95 << true << 800.0 << 16.0 << 1000.0;
        // 10 less 16 would be negative, so the available length is held at 1 and the book gets
        // half of it.
        QTest::newRow("too narrow") << 10.0 << 0.5 << true << 0.5 << 16.0 << 1.0;
        QTest::newRow("no secondary") << 1016.0 << 0.62 << false << 1016.0 << 0.0 << 1016.0;
    }

    void lengths()
    {
        QFETCH(double, width);
        QFETCH(double, fraction);
        QFETCH(bool, shows);
        QFETCH(double, primary);
        QFETCH(double, divider);
        QFETCH(double, available);
        const SplitGeometry g = SplitGeometry::layout(std::nullopt, true, shows, width, 700, fraction, 0.68);
        QVERIFY(qFuzzyCompare(g.primaryLength, primary));
        QCOMPARE(g.dividerLength, divider);
        QCOMPARE(g.availableLength, available);
        QCOMPARE(g.isAdjustable, shows);
    }

    void separatorDecidesWhenWellInside()
    {
        // A separator well inside replaces both the fraction and the divider's own width: the book
        // ends where the rectangle starts, at 400, and nothing can be dragged. One at 50 of 1000
        // is too near the edge, so the adjustable layout comes back.
        const SplitGeometry g
            = SplitGeometry::layout(QRectF(400, 0, 10, 600), false, true, 1000, 600, 0.62, 0.68);
        QVERIFY(!g.isStacked);
        QCOMPARE(g.primaryLength, 400.0);
        QCOMPARE(g.dividerLength, 10.0);
        QVERIFY(!g.isAdjustable);
        const SplitGeometry nearEdge
            = SplitGeometry::layout(QRectF(50, 0, 10, 600), false, true, 1000, 600, 0.62, 0.68);
        QVERIFY(nearEdge.isAdjustable);
    }

    void dragsAndSteps()
    {
        QVERIFY(qFuzzyCompare(SplitGeometry::dragged(0.62, 100, 1000), 0.72));
        QCOMPARE(SplitGeometry::dragged(0.62, -500, 1000), 0.25);
        double value = 0.68;
        QList<double> steps;
        for (int i = 0; i < 3; ++i)
            steps << (value = SplitGeometry::adjusted(value, true));
        QVERIFY(qAbs(steps[0] - 0.73) < 1e-9 && qAbs(steps[1] - 0.78) < 1e-9);
        QCOMPARE(steps[2], 0.8);
        // The step comes before the limit: 0.9 - 0.05 = 0.85, cut to 0.8. Limiting first would
        // give 0.75.
        QCOMPARE(SplitGeometry::adjusted(0.9, false), 0.8);
        QCOMPARE(SplitGeometry::percent(0.62), 62);
        // Percentages are cut, not rounded: 0.57 * 100 is slightly below 57 in a double.
        QCOMPARE(SplitGeometry::percent(0.57), 56);
    }

    void dividerWritesOnlyItsOrientationsFraction()
    {
        auto *primary = new QWidget;
        SplitReader split(primary);
        split.resize(1016, 700);
        split.setPrefersSideBySide(true);
        split.setFractions(0.9, 0.68);
        split.setSecondary(new QWidget);
        QSignalSpy sideBySide(&split, &SplitReader::sideBySideFractionChanged);
        QSignalSpy stacked(&split, &SplitReader::stackedFractionChanged);
        QVERIFY(!split.divider()->isVisibleTo(&split));
        split.setShowsSecondary(true);
        QVERIFY(split.divider()->isVisibleTo(&split));
        QCOMPARE(primary->width(), 800); // 0.9 used as 0.8, not rewritten
        QCOMPARE(sideBySide.count(), 0);
        QCOMPARE(split.divider()->accessibleDescription(), QStringLiteral("80 pour cent pour le livre"));

        // The offset counts from where the drag began, over an available length of 1000: 0.9 -
        // 0.05 = 0.85, limited to 0.8, then 0.9 - 0.3 = 0.6. Counting the second from 0.8 would
        // give 0.5.
        split.divider()->dragTo(-50); // from 0.9: still above the range
        QCOMPARE(sideBySide.last().first().toDouble(), 0.8);
        split.divider()->dragTo(-300); // same drag, same origin
        QVERIFY(qAbs(sideBySide.last().first().toDouble() - 0.6) < 1e-9);
        split.divider()->endDrag();
        QCOMPARE(primary->width(), 600);
        QTest::keyClick(split.divider(), Qt::Key_Left);
        QVERIFY(qAbs(split.sideBySideFraction() - 0.55) < 1e-9);
        QCOMPARE(stacked.count(), 0);
        QCOMPARE(split.secondary()->geometry().left(), 550 + 16);
    }
};

LIRABEL_TEST(SplitReaderTests);
#include "tst_SplitReader.moc"
