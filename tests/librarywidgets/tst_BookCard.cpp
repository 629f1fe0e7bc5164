/*
 * Checks the rules of a library card without drawing it: its badges, its progress text and the
 * placing of its badges. The first two are table tests, where Qt Test runs the matching _data()
 * function first and then the test once per row. The last one works on the static geometry
 * functions alone, so it needs no card.
 */
#include "LirabelUI/library/widgets/BookCard.h"
#include "tests/support/TestRegistry.h"

#include <QtTest>

using Badge = BookCard::Badge;

// What a card shows: which badges, and how its progress reads.
class BookCardTests : public QObject
{
    Q_OBJECT

private slots:
    void badges_data()
    {
        QTest::addColumn<QStringList>("formats");
        QTest::addColumn<bool>("onDevice");
        QTest::addColumn<QList<Badge>>("badges");
        QTest::newRow("no formats") << QStringList {} << false << QList<Badge> {};
        QTest::newRow("only MOBI") << QStringList { "MOBI" } << false << QList<Badge> { Badge::conversion };
        QTest::newRow("PDF downloaded") << QStringList { "PDF" } << true << QList<Badge> { Badge::onDevice };
        QTest::newRow("audiobook") << QStringList { "AUDIOBOOK" } << false
                                   << QList<Badge> { Badge::audiobook };
        // The lists are compared in order, so the conversion badge must come before the one for a
        // book on the device.
        QTest::newRow("MOBI downloaded")
            << QStringList { "MOBI" } << true << QList<Badge> { Badge::conversion, Badge::onDevice };
    }
    void badges()
    {
        QFETCH(QStringList, formats);
        QFETCH(bool, onDevice);
        QFETCH(QList<Badge>, badges);
        BookCard card;
        card.book.title = "T";
        card.book.formats = formats;
        card.isOnDevice = onDevice;
        QCOMPARE(card.badges(), badges);
    }

    void progress_data()
    {
        QTest::addColumn<double>("progression");
        QTest::addColumn<bool>("finished");
        QTest::addColumn<QString>("label");
        // These rows pin the threshold: 0.995 already counts as finished, while 0.994 does not and
        // reads as 99 per cent.
        QTest::newRow("finished") << 0.995 << true << "Livre terminé";
        QTest::newRow("whole") << 1.0 << true << "Livre terminé";
        QTest::newRow("almost") << 0.994 << false << "Lu à 99 pour cent";
        QTest::newRow("half") << 0.5 << false << "Lu à 50 pour cent";
        // A progress of 0.0015 is 0.15 per cent and is shown as 0, without being raised to 1.
        QTest::newRow("barely") << 0.0015 << false << "Lu à 0 pour cent";
    }
    void progress()
    {
        QFETCH(double, progression);
        QFETCH(bool, finished);
        QFETCH(QString, label);
        BookCard card;
        card.progression = progression;
        QCOMPARE(card.isFinished(), finished);
        QCOMPARE(card.progressLabel(), label);
        QVERIFY(card.accessibleText().contains(label));
    }

    void badgesSitInsideTheCover()
    {
        // The cell sits away from the origin, so a rectangle computed without the cell's offset
        // would fall outside it and fail.
        const QRect cell(QPoint(10, 20), BookCard::size());
        const QRect cover = BookCard::coverRect(cell);
        QVERIFY(cell.contains(cover));
        for (const Badge badge : { Badge::conversion, Badge::audiobook, Badge::onDevice })
            QVERIFY(cover.contains(BookCard::badgeRect(cell, badge)));
        // Only this pair is required not to overlap; the conversion badge is not compared with the
        // others.
        QVERIFY(!BookCard::badgeRect(cell, Badge::audiobook)
                     .intersects(BookCard::badgeRect(cell, Badge::onDevice)));
    }
};

LIRABEL_TEST(BookCardTests);

#include "tst_BookCard.moc"
