/*
 * Checks the plain values beneath the statistics, with no store, file or screen: day keys made
 * from a moment and a zone, the daily goal, and the record of one day. Most rows pair an input
 * with its exact result, and JSON text passes through object() on its way to fromJson. Decoding
 * keeps one line throughout: a required key that is missing or of the wrong type rejects the
 * value, while a number out of range is corrected or dropped.
 */
#include "LirabelUI/stats/ReadingCalendar.h"
#include "LirabelUI/stats/ReadingDay.h"
#include "LirabelUI/stats/ReadingGoal.h"
#include "tests/support/TestRegistry.h"

#include <QJsonDocument>
#include <QtTest>

namespace {
// Text that does not parse gives an empty object, not an error, so a row's JSON has to be well
// formed to test what it names.
QJsonObject object(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

const QTimeZone parisTime { QByteArrayLiteral("Europe/Paris") };
} // namespace

class ReadingCalendarTests : public QObject
{
    Q_OBJECT
private slots:
    void dayKey_data()
    {
        QTest::addColumn<QDateTime>("moment");
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("key");
        QTest::newRow("5 March") << QDateTime(QDate(2026, 3, 5), QTime(9, 0), parisTime)
                                 << QByteArray("Europe/Paris") << "2026-03-05";
        QTest::newRow("new year's eve") << QDateTime(QDate(2025, 12, 31), QTime(12, 0), parisTime)
                                        << QByteArray("Europe/Paris") << "2025-12-31";
        QTest::newRow("23:59 local is the local day") << QDateTime(QDate(2026, 3, 5), QTime(23, 59), parisTime)
                                                      << QByteArray("Europe/Paris") << "2026-03-05";
        // 00:30 on 6 March in Paris is 23:30 on 5 March in UTC. This row and the next use one
        // moment, so the zone alone decides the key.
        QTest::newRow("same moment in UTC is still the day before")
            << QDateTime(QDate(2026, 3, 6), QTime(0, 30), parisTime) << QByteArray("UTC") << "2026-03-05";
        QTest::newRow("same moment in Paris") << QDateTime(QDate(2026, 3, 6), QTime(0, 30), parisTime)
                                              << QByteArray("Europe/Paris") << "2026-03-06";
        // With the year padded to four digits, keys sort as text in the order of their dates.
        QTest::newRow("year before 1000 keeps four digits")
            << QDateTime(QDate(812, 7, 1), QTime(12, 0), Qt::UTC) << QByteArray("UTC") << "0812-07-01";
    }

    void dayKey()
    {
        QFETCH(QDateTime, moment);
        QFETCH(QByteArray, zone);
        QFETCH(QString, key);
        QCOMPARE(ReadingCalendar::dayKey(moment, QTimeZone(zone)), key);
    }

    // The list starts with the given day and goes back, newest first. Steps are calendar days, so
    // 1 March leads to 28 February in 2026 and to 29 February in 2024.
    void lastDays_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QDate>("start");
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("across February")
            << 3 << QDate(2026, 3, 1) << QStringList { "2026-03-01", "2026-02-28", "2026-02-27" };
        QTest::newRow("across the year")
            << 3 << QDate(2026, 1, 1) << QStringList { "2026-01-01", "2025-12-31", "2025-12-30" };
        QTest::newRow("leap day") << 2 << QDate(2024, 3, 1) << QStringList { "2024-03-01", "2024-02-29" };
        QTest::newRow("none") << 0 << QDate(2026, 3, 1) << QStringList {};
        QTest::newRow("negative is none") << -2 << QDate(2026, 3, 1) << QStringList {};
        QTest::newRow("one") << 1 << QDate(2026, 3, 1) << QStringList { "2026-03-01" };
    }

    void lastDays()
    {
        QFETCH(int, count);
        QFETCH(QDate, start);
        QFETCH(QStringList, keys);
        QCOMPARE(ReadingCalendar::lastDays(count, QDateTime(start, QTime(23, 30), parisTime), parisTime), keys);
    }
};
LIRABEL_TEST(ReadingCalendarTests);

class ReadingGoalTests : public QObject
{
    Q_OBJECT
private slots:
    // An absent reminder leaves its keys out altogether instead of writing null; comparing whole
    // objects would catch an extra key.
    void defaultGoalIsWrittenWithoutReminderKeys()
    {
        const QJsonObject json = ReadingGoal::defaultGoal().toJson();
        QCOMPARE(json, object(R"({"isEnabled":false,"minutesPerDay":20})"));
    }

    // make raises 0 and negative minutes to 1, so the goal in seconds is at least 60; 30 minutes
    // give 1800.
    void makeKeepsAtLeastOneMinute()
    {
        QCOMPARE(ReadingGoal::make(true, 0, std::nullopt, std::nullopt).minutesPerDay, 1);
        QCOMPARE(ReadingGoal::make(true, -5, std::nullopt, std::nullopt).minutesPerDay, 1);
        QCOMPARE(ReadingGoal::make(true, 30, 21, 0).secondsPerDay(), 1800);
    }

    // What counts is that both parts are present, not that they differ from zero: 0 and 0 is
    // midnight, a valid time.
    void reminderTimeNeedsHourAndMinute()
    {
        QVERIFY(!ReadingGoal::make(true, 20, 21, std::nullopt).hasReminderTime());
        QVERIFY(!ReadingGoal::make(true, 20, std::nullopt, 5).hasReminderTime());
        QVERIFY(ReadingGoal::make(true, 20, 0, 0).hasReminderTime());
    }

    // Three outcomes are covered. Missing or mistyped required keys, and minutes that are not
    // whole, give no goal. Minutes out of range are moved to the nearest limit. An hour or minute
    // out of range is dropped alone, and the rest of the goal stands.
    void decoding_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("decodes");
        QTest::addColumn<qint64>("minutes");
        QTest::addColumn<qint64>("hour"); // -1: absent
        QTest::addColumn<qint64>("minute"); // -1: absent
        QTest::newRow("full") << QByteArray(
            R"({"isEnabled":true,"minutesPerDay":30,"reminderHour":21,"reminderMinute":5})")
                              << true << qint64(30) << qint64(21) << qint64(5);
        QTest::newRow("no reminder keys") << QByteArray(R"({"isEnabled":true,"minutesPerDay":30})") << true
                                          << qint64(30) << qint64(-1) << qint64(-1);
        QTest::newRow("no isEnabled")
            << QByteArray(R"({"minutesPerDay":30})") << false << qint64(0) << qint64(-1) << qint64(-1);
        QTest::newRow("no minutesPerDay")
            << QByteArray(R"({"isEnabled":true})") << false << qint64(0) << qint64(-1) << qint64(-1);
        QTest::newRow("minutes as text") << QByteArray(R"({"isEnabled":true,"minutesPerDay":"30"})") << false
                                         << qint64(0) << qint64(-1) << qint64(-1);
        QTest::newRow("fractional minutes") << QByteArray(R"({"isEnabled":true,"minutesPerDay":20.5})")
                                            << false << qint64(0) << qint64(-1) << qint64(-1);
        QTest::newRow("0 minutes read as 1") << QByteArray(R"({"isEnabled":true,"minutesPerDay":0})") << true
                                             << qint64(1) << qint64(-1) << qint64(-1);
        QTest::newRow("negative minutes read as 1") << QByteArray(R"({"isEnabled":true,"minutesPerDay":-40})")
                                                    << true << qint64(1) << qint64(-1) << qint64(-1);
        // The upper limit is 1440, the minutes of 24 hours.
        QTest::newRow("huge minutes read as a day")
            << QByteArray(R"({"isEnabled":true,"minutesPerDay":1e15})") << true << qint64(1440) << qint64(-1)
            << qint64(-1);
        // Hours end at 23. The minute 0 beside it survives, so the goal is left with half a time.
        QTest::newRow("hour 24 is absent")
            << QByteArray(R"({"isEnabled":true,"minutesPerDay":5,"reminderHour":24,"reminderMinute":0})")
            << true << qint64(5) << qint64(-1) << qint64(0);
        QTest::newRow("minute 60 is absent")
            << QByteArray(R"({"isEnabled":true,"minutesPerDay":5,"reminderHour":7,"reminderMinute":60})")
            << true << qint64(5) << qint64(7) << qint64(-1);
        QTest::newRow("negative hour is absent")
            << QByteArray(R"({"isEnabled":true,"minutesPerDay":5,"reminderHour":-1,"reminderMinute":0})")
            << true << qint64(5) << qint64(-1) << qint64(0);
    }

    void decoding()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, decodes);
        QFETCH(qint64, minutes);
        QFETCH(qint64, hour);
        QFETCH(qint64, minute);
        const std::optional<ReadingGoal> goal = ReadingGoal::fromJson(object(json));
        QCOMPARE(goal.has_value(), decodes);
        // A rejected goal has no values to compare; the numbers in those rows just fill the
        // columns.
        if (!goal)
            return;
        QCOMPARE(goal->minutesPerDay, minutes);
        // -1 can stand for absent because no hour or minute that passes decoding has that value.
        QCOMPARE(goal->reminderHour.value_or(-1), hour);
        QCOMPARE(goal->reminderMinute.value_or(-1), minute);
    }

    // Comparing the optional with the goal also fails if decoding gives nothing, so no separate
    // check is needed.
    void roundTrip()
    {
        const ReadingGoal goal = ReadingGoal::make(true, 45, 6, 30);
        QCOMPARE(ReadingGoal::fromJson(goal.toJson()), goal);
    }
};
LIRABEL_TEST(ReadingGoalTests);

class ReadingDayTests : public QObject
{
    Q_OBJECT
private slots:
    // The empty array has to be written: fromJson rejects a day without finishedBooks, so leaving
    // it out would make such a day unreadable.
    void emptyBookListIsWrittenAsEmptyArray()
    {
        const QJsonObject json = ReadingDay { "2026-03-05", 90, {} }.toJson();
        QCOMPARE(json, object(R"({"day":"2026-03-05","seconds":90,"finishedBooks":[]})"));
    }

    // All three keys are required, each with its own type, and a single book given as text rejects
    // the day. Negative book numbers are accepted.
    void decoding_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("decodes");
        QTest::newRow("full") << QByteArray(R"({"day":"2026-03-05","seconds":90,"finishedBooks":[3,-4]})")
                              << true;
        QTest::newRow("no finishedBooks") << QByteArray(R"({"day":"2026-03-05","seconds":90})") << false;
        QTest::newRow("no seconds") << QByteArray(R"({"day":"2026-03-05","finishedBooks":[]})") << false;
        QTest::newRow("numeric day") << QByteArray(R"({"day":20260305,"seconds":90,"finishedBooks":[]})")
                                     << false;
        QTest::newRow("book as text")
            << QByteArray(R"({"day":"2026-03-05","seconds":9,"finishedBooks":["3"]})") << false;
    }

    void decoding()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, decodes);
        QCOMPARE(ReadingDay::fromJson(object(json)).has_value(), decodes);
    }

    // Right types with odd values are mended, not rejected: -30 seconds become 0, and the second 7
    // is dropped while the order of the books stays.
    void valuesReadAreBounded()
    {
        const auto day
            = ReadingDay::fromJson(object(R"({"day":"2026-03-05","seconds":-30,"finishedBooks":[7,7,8]})"));
        QVERIFY(day);
        QCOMPARE(day->seconds, 0);
        QCOMPARE(day->finishedBooks, (QList<qint64> { 7, 8 }));
    }

    // Started minutes do not count: 59 seconds are 0 minutes and 119 are 1. The extra parentheses
    // keep the commas in the braces from splitting the macro's arguments.
    void minutesRoundTowardZero()
    {
        QCOMPARE((ReadingDay { "d", 59, {} }.minutes()), 0);
        QCOMPARE((ReadingDay { "d", 119, {} }.minutes()), 1);
        QCOMPARE((ReadingDay { "d", 3600, {} }.minutes()), 60);
    }

    // The larger figure wins, so 100 and 300 give 300 and not 400. The books are joined, and 2,
    // found on both sides, appears once.
    void mergingKeepsLargerSecondsAndEveryBook()
    {
        const ReadingDay merged
            = ReadingDay { "d", 100, { 1, 2 } }.mergedWith(ReadingDay { "d", 300, { 2, 3 } });
        QCOMPARE(merged, (ReadingDay { "d", 300, { 1, 2, 3 } }));
    }
};
LIRABEL_TEST(ReadingDayTests);

#include "tst_ReadingValues.moc"
