/*
 * Checks the figures behind the statistics chart without a store or a widget. Lists of seconds are
 * turned into dated days; the days and a goal give a scale, and the scale gives each bar its
 * height, up to 70. Apart from its height, a bar carries a kind, a label and a sentence for screen
 * readers, all tested here. The text form of durations is checked separately.
 */
#include "LirabelUI/stats/ReadingChart.h"
#include "LirabelUI/stats/ReadingDurationText.h"
#include "tests/support/TestRegistry.h"

#include <QtTest>

class ReadingChartTests : public QObject
{
    Q_OBJECT

    static QList<ReadingDay> days(const QList<qint64> &seconds)
    {
        QList<ReadingDay> result;
        // The position gives the date, counted from 1 March: index 3 becomes 2026-03-04. A list
        // longer than 31 would produce dates that do not exist.
        for (int i = 0; i < seconds.size(); ++i)
            result.append(
                { QStringLiteral("2026-03-%1").arg(i + 1, 2, 10, QLatin1Char('0')), seconds[i], {} });
        return result;
    }

private slots:
    void scale_data()
    {
        QTest::addColumn<QList<qint64>>("seconds");
        QTest::addColumn<qint64>("minutes");
        QTest::addColumn<qint64>("scale");
        // The goal is in minutes and the scale in seconds: 20 minutes make 1200, more than the
        // longest day's 600.
        QTest::newRow("goal above every day") << QList<qint64> { 30, 600 } << qint64(20) << qint64(1200);
        QTest::newRow("a day above the goal") << QList<qint64> { 30, 3000 } << qint64(20) << qint64(3000);
        // The scale stays at 1 when there is nothing to measure, because heights are divided by
        // it.
        QTest::newRow("no days") << QList<qint64> {} << qint64(0) << qint64(1);
    }

    void scale()
    {
        QFETCH(QList<qint64>, seconds);
        QFETCH(qint64, minutes);
        QFETCH(qint64, scale);
        ReadingGoal goal;
        goal.minutesPerDay = minutes; // a goal read as is, below the editor's range
        QCOMPARE(ReadingChart::scale(days(seconds), goal), scale);
    }

    void barsAgainstADisabledGoal()
    {
        const auto bars = ReadingChart::bars(days({ 0, 1, 600, 1500 }), ReadingGoal::defaultGoal());
        QCOMPARE(bars.size(), 4);
        QCOMPARE(bars[0].height, 2.0);
        QCOMPARE(bars[0].kind, ReadingChart::Bar::Kind::empty);
        // One second in 1500 would give a height of about 0.05, so it is raised to the same
        // minimum of 2 as an empty day. The kind is what tells the two apart.
        QCOMPARE(bars[1].height, 2.0);
        QCOMPARE(bars[1].kind, ReadingChart::Bar::Kind::partial);
        // The longest day sets the scale here: 600 seconds of 1500 give a height of 28.
        QCOMPARE(bars[2].height, 600 * 70.0 / 1500);
        QCOMPARE(bars[3].height, 70.0);
        QCOMPARE(bars[3].kind, ReadingChart::Bar::Kind::partial); // no green while the goal is off
        // The label is the day of the month, with its leading zero.
        QCOMPARE(bars[3].label, QStringLiteral("04"));
        QCOMPARE(bars[3].accessibleText, u"mercredi 4 mars\u00a0: 25 minutes"_qs);
    }

    // What a screen reader says of a bar: the day in words, and minutes
    // counted as French counts them (0 and 1 take the singular).
    void spokenBars_data()
    {
        QTest::addColumn<QString>("day");
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("spoken");
        QTest::newRow("nothing read") << "2026-03-04" << qint64(0) << u"mercredi 4 mars\u00a0: 0 minute"_qs;
        // Minutes are counted whole: 59 seconds are still 0.
        QTest::newRow("under a minute")
            << "2026-03-04" << qint64(59) << u"mercredi 4 mars\u00a0: 0 minute"_qs;
        QTest::newRow("one minute") << "2026-03-04" << qint64(60) << u"mercredi 4 mars\u00a0: 1 minute"_qs;
        QTest::newRow("two minutes") << "2026-03-04" << qint64(120) << u"mercredi 4 mars\u00a0: 2 minutes"_qs;
        QTest::newRow("first of the month")
            << "2026-03-01" << qint64(600) << u"dimanche 1er mars\u00a0: 10 minutes"_qs;
        // A day that cannot be read as a date is spoken as it stands.
        QTest::newRow("not a date") << "demain" << qint64(60) << u"demain\u00a0: 1 minute"_qs;
    }
    void spokenBars()
    {
        QFETCH(QString, day);
        QFETCH(qint64, seconds);
        QFETCH(QString, spoken);
        const auto bars = ReadingChart::bars({ ReadingDay { day, seconds, {} } }, ReadingGoal::defaultGoal());
        QCOMPARE(bars.first().accessibleText, spoken);
    }

    void barsAgainstAnEnabledGoal()
    {
        // One second short of the goal, exactly the goal, and well below it. The longest day
        // equals the goal, so the scale is 1200 either way.
        const auto bars = ReadingChart::bars(
            days({ 1199, 1200, 300 }), ReadingGoal::make(true, 20, std::nullopt, std::nullopt));
        QCOMPARE(bars[0].kind, ReadingChart::Bar::Kind::partial);
        QCOMPARE(bars[1].kind, ReadingChart::Bar::Kind::met);
        // The goal counts as met from 1200 seconds on, and that bar takes the full height.
        QCOMPARE(bars[1].height, 70.0);
        // 1199 of 1200 gives about 69.94: close to the top, but not rounded up to it.
        QVERIFY(bars[0].height < 70.0);
    }

    void durationText_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("nothing") << qint64(0) << "0 min";
        // Seconds are dropped, not rounded, or this would read as an hour.
        QTest::newRow("just under an hour") << qint64(3599) << "59 min";
        QTest::newRow("an hour") << qint64(3600) << "1 h 00";
        QTest::newRow("an hour and a minute") << qint64(3661) << "1 h 01";
        // Hours are not gathered into days, however many there are.
        QTest::newRow("many hours") << qint64(123 * 3600 + 45 * 60) << "123 h 45";
    }

    void durationText()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QCOMPARE(ReadingDurationText::format(seconds), text);
    }
};
LIRABEL_TEST(ReadingChartTests);

#include "tst_ReadingChart.moc"
