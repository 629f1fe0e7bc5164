/*
 * Exercises the queue that driving mode walks through, using plain values and no player. Two small
 * builders make the items; the tests then move the index with advance, goBack, select and reset,
 * and read the neighbours back. A second group fixes what equality means at each level: an item by
 * its id, a kind by its plan, a queue by its items and its index. The last group checks the text
 * and totals derived from items and readiness counts.
 */
#include "LirabelUI/driving/DrivingQueue.h"
#include "LirabelUI/driving/DrivingReadiness.h"
#include "tests/support/TestRegistry.h"

#include <QtTest>

// Lets QTest carry the type as a data column: addColumn and QFETCH move the value through Qt's
// metatype system.
Q_DECLARE_METATYPE(DrivingReadiness)

namespace {

// The id is passed twice, as first and fourth argument, so a test item needs just one word.
// Leaving minutes out gives an item without an estimate, which is not the same as an estimate of
// zero.
DrivingItem item(const QString &id, std::optional<int> minutes = std::nullopt,
    DrivingItem::Kind kind = DrivingItem::Kind::book())
{
    return DrivingItem(id, kind, 1, id, QString(), minutes, QString(), {});
}

QList<DrivingItem> three()
{
    return { item("a"), item("b"), item("c") };
}

} // namespace

class DrivingQueueTests : public QObject
{
    Q_OBJECT
private slots:
    // An index of 4 is asked for on purpose: with no items it must settle at 0, not at -1 as "last
    // position" arithmetic would give. Moves report false and leave it there.
    void emptyQueueHasNothingToOffer()
    {
        DrivingQueue queue({}, 4);
        QCOMPARE(queue.index, 0);
        QVERIFY(queue.isEmpty());
        QVERIFY(!queue.current() && !queue.upcoming() && !queue.previous());
        QVERIFY(!queue.advance());
        QVERIFY(!queue.goBack());
        QCOMPARE(queue.index, 0);
        QCOMPARE(queue.totalMinutes(), 0);
    }

    // Three items give a valid range of 0 to 2, so -5 becomes 0, 1 stays and 99 becomes 2.
    void indexIsClamped_data()
    {
        QTest::addColumn<int>("given");
        QTest::addColumn<int>("expected");
        QTest::newRow("negative") << -5 << 0;
        QTest::newRow("inside") << 1 << 1;
        QTest::newRow("past the end") << 99 << 2;
    }
    void indexIsClamped()
    {
        QFETCH(int, given);
        QFETCH(int, expected);
        QCOMPARE(DrivingQueue(three(), given).index, expected);
    }

    // The index goes 0, 1, 2; the third advance returns false and leaves it at 2, so a caller can
    // read false as the end of the queue.
    void movesStopAtTheEnds()
    {
        DrivingQueue queue(three(), 0);
        QVERIFY(!queue.goBack());
        QCOMPARE(queue.previous(), std::nullopt);
        QCOMPARE(queue.upcoming()->id, QStringLiteral("b"));
        QVERIFY(queue.advance());
        QVERIFY(queue.advance());
        QCOMPARE(queue.current()->id, QStringLiteral("c"));
        QVERIFY(!queue.advance());
        QCOMPARE(queue.index, 2);
        QCOMPARE(queue.previous()->id, QStringLiteral("b"));
        QVERIFY(queue.goBack());
        QCOMPARE(queue.index, 1);
    }

    // The id "b" sits at positions 1 and 2. Starting from 3, an unknown id leaves the index at 3,
    // and "b" lands on 1. A reset then goes back to 0 whatever was selected.
    void selectTakesTheFirstMatchAndIgnoresUnknownIds()
    {
        DrivingQueue queue({ item("a"), item("b"), item("b", 9), item("c") }, 3);
        queue.select("nothing");
        QCOMPARE(queue.index, 3);
        queue.select("b");
        QCOMPARE(queue.index, 1);
        queue.reset(three());
        QCOMPARE(queue.index, 0);
    }

    void itemsAreEqualByIdAlone()
    {
        const DigestPlan plan { DigestScope::wholeBook, DigestFormat::flash, DigestAngle::critical };
        const DrivingItem one("x", DrivingItem::Kind::digest(plan), 1, "T", "S", 3, "fr", {});
        const DrivingItem two("x", DrivingItem::Kind::audiobook(), 2, "Other", "", std::nullopt, "", {});
        QCOMPARE(one, two);
        QCOMPARE(qHash(one), qHash(two));
        // Queue equality builds on item equality, so these two match although their items differ
        // in everything but id. The next check adds "y" so that index 1 is valid; with one item it
        // would be clamped to 0 and the queues would be equal.
        QCOMPARE(DrivingQueue({ one }, 0), DrivingQueue({ two }, 0));
        QVERIFY(!(DrivingQueue({ one, item("y") }, 0) == DrivingQueue({ one, item("y") }, 1)));
    }

    // The two plans differ in their angle alone, which is enough to make the kinds unequal.
    void kindsCompareTheirPlans()
    {
        const DigestPlan flash { DigestScope::wholeBook, DigestFormat::flash, DigestAngle::critical };
        DigestPlan other = flash;
        other.angle = DigestAngle::beginner;
        QCOMPARE(DrivingItem::Kind::digest(flash), DrivingItem::Kind::digest(flash));
        QCOMPARE(qHash(DrivingItem::Kind::digest(flash)), qHash(DrivingItem::Kind::digest(flash)));
        QVERIFY(!(DrivingItem::Kind::digest(flash) == DrivingItem::Kind::digest(other)));
        QVERIFY(!(DrivingItem::Kind::book() == DrivingItem::Kind::audiobook()));
    }

    // An audiobook gives a fixed string whatever its id, while a book and a digest give their own
    // id. Positions are stored under these strings, so changing one would orphan saved positions.
    void locationFormats()
    {
        const DigestPlan plan { DigestScope::wholeBook, DigestFormat::flash, DigestAngle::critical };
        const DrivingItem audio("book", DrivingItem::Kind::audiobook(), 1, "", "", {}, "", {});
        QCOMPARE(audio.locationFormat(), QStringLiteral("AUDIOBOOK"));
        QCOMPARE(audio.id, QStringLiteral("book"));
        QCOMPARE(item("book").locationFormat(), QStringLiteral("book"));
        const DrivingItem digest(
            "digest-" + plan.key(), DrivingItem::Kind::digest(plan), 1, "", "", 1, "", {});
        QCOMPARE(digest.locationFormat(), digest.id);
        QCOMPARE(digest.locationFormat(), QStringLiteral("digest-wholeBook-flash-critical"));
    }

    // 3 + 7 = 10; the book has no estimate and adds nothing.
    void totalMinutesCountsOnlyEstimates()
    {
        DrivingQueue queue({ item("d1", 3), item("d2", 7), item("book") }, 0);
        QCOMPARE(queue.totalMinutes(), 10);
    }

    // The rows cover singular and plural, and the minutes part that disappears when the total is
    // 0.
    void summaries_data()
    {
        QTest::addColumn<DrivingReadiness>("readiness");
        QTest::addColumn<QString>("expected");
        QTest::newRow("nothing") << DrivingReadiness { 0, 0, false, 0 }
                                 << QStringLiteral("Rien à écouter hors-ligne pour ce livre.");
        QTest::newRow("book alone") << DrivingReadiness { 1, 0, true, 0 }
                                    << QStringLiteral("le livre — tout est sur l'appareil.");
        QTest::newRow("two digests and the book") << DrivingReadiness { 3, 2, true,
            10 } << QStringLiteral("2 résumés et le livre, environ 10 min — tout est sur l'appareil.");
        QTest::newRow("one digest") << DrivingReadiness { 1, 1, false, 1 }
                                    << QStringLiteral("1 résumé, environ 1 min — tout est sur l'appareil.");
    }
    void summaries()
    {
        QFETCH(DrivingReadiness, readiness);
        QFETCH(QString, expected);
        QCOMPARE(readiness.summary(), expected);
    }
};

LIRABEL_TEST(DrivingQueueTests);
#include "tst_DrivingQueue.moc"
