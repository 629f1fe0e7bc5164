/*
 * Puts the reading statistics store and its JSON file through their paces. A typical test makes a
 * fixture with its own folder, zone and settable clock, builds a store on it, changes it through
 * record, setGoal or markFinished, then checks the figures in memory or the saved file. Saving
 * goes on behind those calls, so a test waits or destroys the store before reading the file.
 * Expected dates rest on a clock standing at 5 March 2026.
 */
#include "LirabelUI/stats/ReadingStatsFile.h"
#include "LirabelUI/stats/ReadingStatsStore.h"
#include "tests/stats/StatsFixture.h"
#include "tests/support/TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

#include <limits>

namespace {
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Qt Test runs the private slots and feeds a slot from the rows of its _data namesake. There are
// no fields, so no test depends on another.
class ReadingStatsStoreTests : public QObject
{
    Q_OBJECT

private slots:
    void recordingNothingWritesNothing()
    {
        StatsFixture f;
        auto store = f.makeStore();
        QSignalSpy changed(store.get(), &ReadingStatsStore::daysChanged);
        store->record(0);
        store->record(-30);
        // Without this wait, a save still under way could let the check for a missing file pass
        // too early.
        store->waitForSaved();
        QCOMPARE(changed.count(), 0);
        QVERIFY(store->days().isEmpty());
        QVERIFY(!QFile::exists(f.file()));
    }

    void recordingAddsToTheDayOfTheMoment()
    {
        StatsFixture f;
        auto store = f.makeStore();
        store->record(45);
        store->record(45);
        store->record(20, f.dayAt(-1));
        QCOMPARE(store->days().size(), 2);
        QCOMPARE(store->todaySeconds(), 90);
        QCOMPARE(store->days().value("2026-03-04").seconds, 20);
        // A moment late in the evening in Paris is already the next day in
        // neither zone; one after midnight in Paris is the next Paris day.
        store->record(5, QDateTime(QDate(2026, 3, 5), QTime(23, 30), Qt::UTC));
        QCOMPARE(store->days().value("2026-03-06").seconds, 5);
    }

    // Sums stop at the largest qint64 instead of overflowing. The day stands 10 below the limit
    // when 100 more arrive. The 5 seconds of the day before would then push the total past it, so
    // the total needs its own cap.
    void aDayTotalSaturates()
    {
        StatsFixture f;
        auto store = f.makeStore();
        store->record(std::numeric_limits<qint64>::max() - 10);
        store->record(100);
        store->record(5, f.dayAt(-1));
        QCOMPARE(store->todaySeconds(), std::numeric_limits<qint64>::max());
        QCOMPARE(store->totalSeconds(), std::numeric_limits<qint64>::max());
    }

    // streak() sets a goal of 20 minutes, so a day counts from 1200 seconds. In the first row
    // today's 0 is passed over, 1200 and 1500 count, and 100 ends the run: 2.
    void streak_data()
    {
        QTest::addColumn<QList<qint64>>("secondsFromToday"); // today first, then back
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("streak");
        QTest::newRow("unmet today passed over") << QList<qint64> { 0, 1200, 1500, 100 } << true << 2;
        QTest::newRow("met today, nothing yesterday") << QList<qint64> { 1300, 0 } << true << 1;
        QTest::newRow("nothing at all") << QList<qint64> { 0, 0 } << true << 0;
        QTest::newRow("one second short") << QList<qint64> { 1199 } << true << 0;
        QTest::newRow("exactly the goal") << QList<qint64> { 1200 } << true << 1;
        QTest::newRow("gap ends the run") << QList<qint64> { 1200, 1200, 0, 1200 } << true << 2;
        QTest::newRow("disabled goal") << QList<qint64> { 1200, 1200 } << false << 0;
    }

    void streak()
    {
        QFETCH(QList<qint64>, secondsFromToday);
        QFETCH(bool, enabled);
        QFETCH(int, streak);
        StatsFixture f;
        auto store = f.makeStore();
        store->setGoal(ReadingGoal::make(enabled, 20, std::nullopt, std::nullopt));
        // Index 0 is today and i lies i days back. An entry of 0 records nothing, so that day
        // stays absent from the store.
        for (int i = 0; i < secondsFromToday.size(); ++i)
            store->record(secondsFromToday[i], f.dayAt(-i));
        QCOMPARE(store->streak(), streak);
    }

    // The run before today is kept between reads: every kind of change
    // must still reach the streak.
    void theStreakFollowsEveryChange()
    {
        // The steps build on one another. At first today is empty and passed over, yesterday
        // counts, and the hole two days back ends the run at 1.
        StatsFixture f;
        auto store = f.makeStore();
        store->setGoal(ReadingGoal::make(true, 20, std::nullopt, std::nullopt));
        store->record(1200, f.dayAt(-1));
        store->record(1200, f.dayAt(-3));
        QCOMPARE(store->streak(), 1);
        store->record(1200); // today met
        QCOMPARE(store->streak(), 2);
        store->record(1200, f.dayAt(-2)); // the gap filled
        QCOMPARE(store->streak(), 4);
        // Thirty minutes ask for 1800 seconds and the days hold 1200, so the run is 0. Back at 20
        // minutes it is 4 again: the streak follows the present goal.
        store->setGoal(ReadingGoal::make(true, 30, std::nullopt, std::nullopt));
        QCOMPARE(store->streak(), 0);
        store->setGoal(ReadingGoal::make(true, 20, std::nullopt, std::nullopt));
        QCOMPARE(store->streak(), 4);
        // Moving the clock alone must reach the streak too. The new today is empty and passed
        // over, leaving the four days before it; one day later yesterday is empty as well, which
        // ends the run.
        f.clock = f.dayAt(1); // the next day, nothing read yet
        QCOMPARE(store->streak(), 4);
        f.clock = f.clock.addDays(1);
        QCOMPARE(store->streak(), 0);
        store->markFinished(3, f.dayAt(-1)); // a marking alone meets nothing
        QCOMPARE(store->streak(), 0);
    }

    void streakStopsAtFourHundredDays()
    {
        StatsFixture f;
        auto store = f.makeStore();
        store->setGoal(ReadingGoal::make(true, 1, std::nullopt, std::nullopt));
        for (int i = 0; i < 450; ++i)
            store->record(60, f.dayAt(-i));
        QCOMPARE(store->streak(), 400);
        store->record(60, f.dayAt(1));
        // The clock is now one day past the last recording. The empty today adds nothing yet takes
        // one of the 400 days looked at, so 399 remain.
        f.clock = f.dayAt(1).addDays(1); // tomorrow's tomorrow: today unmet
        QCOMPARE(store->streak(), 399);
    }

    // Against a goal of 1200 seconds, 600 gives 0.5, and 1800 would give 1.5 but is held at 1.0. A
    // disabled goal gives 0 and is not met.
    void todayFigures_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<double>("progress");
        QTest::addColumn<bool>("met");
        QTest::newRow("half") << true << qint64(600) << 0.5 << false;
        QTest::newRow("beyond is full") << true << qint64(1800) << 1.0 << true;
        QTest::newRow("disabled") << false << qint64(1800) << 0.0 << false;
    }

    void todayFigures()
    {
        QFETCH(bool, enabled);
        QFETCH(qint64, seconds);
        QFETCH(double, progress);
        QFETCH(bool, met);
        StatsFixture f;
        auto store = f.makeStore();
        store->setGoal(ReadingGoal::make(enabled, 20, std::nullopt, std::nullopt));
        store->record(seconds);
        QCOMPARE(store->todayProgress(), progress);
        QCOMPARE(store->goalMetToday(), met);
    }

    // Days without reading get an entry with zero seconds. Fifteen days ending on 5 March start on
    // 19 February; index 14 is today, so two days ago is 12.
    void recentDaysFillTheGapsOldestFirst()
    {
        StatsFixture f;
        auto store = f.makeStore();
        QList<ReadingDay> days = store->recentDays(15);
        QCOMPARE(days.size(), 15);
        QCOMPARE(days.first(), (ReadingDay { "2026-02-19", 0, {} }));
        QCOMPARE(days.last(), (ReadingDay { "2026-03-05", 0, {} }));
        store->record(70, f.dayAt(-2));
        days = store->recentDays(15);
        QCOMPARE(days.at(12).seconds, 70);
    }

    // A book marked on two days of a year counts once: 7 and 8 make 2, while 9 belongs to 2025.
    void counts()
    {
        StatsFixture f;
        auto store = f.makeStore();
        store->markFinished(7, f.dayAt(-3));
        store->markFinished(7, f.dayAt(-1));
        store->markFinished(8);
        store->markFinished(9, QDateTime(QDate(2025, 12, 30), QTime(12, 0), f.zone));
        QCOMPARE(store->booksFinishedThisYear(), 2);
        store->record(10, f.dayAt(-1));
        QCOMPARE(store->readingDayCount(), 1); // marking alone is no reading
        f.clock = QDateTime(QDate(2025, 12, 31), QTime(12, 0), f.zone);
        QCOMPARE(store->booksFinishedThisYear(), 1); // the year follows the clock
    }

    // Marking a book already listed for the day changes nothing, so no signal follows. The spy is
    // made after the first marking, which is a real change.
    void markingTwiceWritesOnce()
    {
        StatsFixture f;
        auto store = f.makeStore();
        store->markFinished(5);
        QSignalSpy changed(store.get(), &ReadingStatsStore::daysChanged);
        store->markFinished(5);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(store->days().value("2026-03-05").finishedBooks, QList<qint64> { 5 });
        QCOMPARE(store->days().value("2026-03-05").seconds, 0);
    }

    void equalGoalWritesNothing()
    {
        StatsFixture f;
        auto store = f.makeStore();
        QSignalSpy changed(store.get(), &ReadingStatsStore::goalChanged);
        store->setGoal(ReadingGoal::defaultGoal());
        store->waitForSaved();
        QCOMPARE(changed.count(), 0);
        QVERIFY(!QFile::exists(f.file()));

        ReadingGoal goal = store->goal();
        goal.reminderMinute = 15;
        store->setGoal(goal);
        store->waitForSaved();
        QCOMPARE(changed.count(), 1);
        QVERIFY(fileBytes(f.file()).contains("\"reminderMinute\":15"));
    }

    void savedFileListsDaysOldestFirstAndReadsBack()
    {
        StatsFixture f;
        {
            // The block destroys the store before the file is read. waitForSaved is not called
            // here, so the last change has to be on disk once the destructor is done.
            auto store = f.makeStore();
            store->setGoal(ReadingGoal::make(true, 30, 21, 0));
            store->record(30, f.dayAt(0));
            store->record(20, f.dayAt(-9));
            store->record(10, f.dayAt(-3));
            store->markFinished(4, f.dayAt(-3));
        }
        const QJsonObject root = QJsonDocument::fromJson(fileBytes(f.file())).object();
        QStringList order;
        for (const QJsonValue &day : root.value("days").toArray())
            order << day.toObject().value("day").toString();
        QCOMPARE(order, (QStringList { "2026-02-24", "2026-03-02", "2026-03-05" }));
        QVERIFY(!fileBytes(f.file()).contains('\n'));

        auto reread = f.makeStore();
        QCOMPARE(reread->goal(), ReadingGoal::make(true, 30, 21, 0));
        QCOMPARE(reread->days().value("2026-03-02"), (ReadingDay { "2026-03-02", 10, { 4 } }));
        QCOMPARE(reread->totalSeconds(), 60);
    }

    // The file is written without QJsonDocument: every key must come back.
    void encodingReadsBackWhateverTheKeys()
    {
        ReadingStatsSnapshot contents { ReadingGoal::make(true, 30, 7, 5), {} };
        // The keys hold what a JSON string must escape, a quote, a backslash and control
        // characters, and also characters that take several bytes in UTF-8.
        const QStringList keys { "2026-03-05", "q\"uote\\back", "tab\there\nnew line\x01", "été ✓ 📚", "" };
        for (const QString &key : keys)
            contents.days.insert(key, ReadingDay { key, 42, { 1, -2 } });
        const QByteArray bytes = ReadingStatsFile::encode(contents);
        QVERIFY(!bytes.contains('\n'));
        QCOMPARE(ReadingStatsFile::decode(bytes), contents);
        QStringList order;
        for (const QJsonValue &day : QJsonDocument::fromJson(bytes).object().value("days").toArray())
            order << day.toObject().value("day").toString();
        // Days are written in the order of their key strings, not of the dates they suggest:
        // 2026-3-05 follows 2026-03-05, since the first difference is 3 against 0.
        QStringList sorted = keys + QStringList { "2026-03-04", "2026-3-05" };
        for (const QString &key : { QStringLiteral("2026-03-04"), QStringLiteral("2026-3-05") })
            contents.days.insert(key, ReadingDay { key, 1, {} });
        order.clear();
        for (const QJsonValue &day :
            QJsonDocument::fromJson(ReadingStatsFile::encode(contents)).object().value("days").toArray())
            order << day.toObject().value("day").toString();
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(order, sorted);
    }

    // One unusable part rejects the whole file: a goal without minutes takes a good day down with
    // it, and a broken day takes a good goal of 30 minutes.
    void unreadableFileReadsAsDefault_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("no days") << QByteArray(R"({"goal":{"isEnabled":true,"minutesPerDay":30}})");
        QTest::newRow("goal without minutes") << QByteArray(
            R"({"goal":{"isEnabled":true},"days":[{"day":"2026-03-05","seconds":5,"finishedBooks":[]}]})");
        QTest::newRow("a broken day")
            << QByteArray(R"({"goal":{"isEnabled":true,"minutesPerDay":30},"days":[{"day":"2026-03-05"}]})");
        QTest::newRow("not JSON") << QByteArray("{\"goal\": tru");
    }

    // The undecodable file is moved aside as it is read, so the user can be
    // told where it went, and kept byte for byte; later saves keep that copy.
    void unreadableFileReadsAsDefault()
    {
        QFETCH(QByteArray, bytes);
        StatsFixture f;
        writeTestFile(f.file(), bytes);
        auto store = f.makeStore();
        QCOMPARE(store->goal(), ReadingGoal::defaultGoal());
        QVERIFY(store->days().isEmpty());
        const QStringList aside = QDir(f.folder()).entryList({ "reading.json.corrupt-*" }, QDir::Files);
        QCOMPARE(aside.size(), 1);
        QCOMPARE(fileBytes(QDir(f.folder()).filePath(aside.first())), bytes);

        store->record(30);
        store->waitForSaved();
        QVERIFY(fileBytes(f.file()).contains("\"seconds\":30"));

        // This save finds a readable file in place, which must not be set aside as well, nor
        // replace the first copy.
        store->record(30);
        store->waitForSaved();
        QCOMPARE(QDir(f.folder()).entryList({ "reading.json.corrupt-*" }, QDir::Files).size(), 1);
        QCOMPARE(fileBytes(QDir(f.folder()).filePath(aside.first())), bytes);
    }

    // Entries for the same day are merged, not added: 300 seconds are kept rather than 400, and
    // book 2 is listed once. The default goal has 20 minutes, so reading 30 shows the file was
    // accepted.
    void duplicateDaysMergeWhicheverComesFirst_data()
    {
        QTest::addColumn<QByteArray>("days");
        QTest::newRow("small first") << QByteArray(
            R"([{"day":"2026-03-04","seconds":100,"finishedBooks":[1,2]},{"day":"2026-03-04","seconds":300,"finishedBooks":[2,3]}])");
        QTest::newRow("large first") << QByteArray(
            R"([{"day":"2026-03-04","seconds":300,"finishedBooks":[1,2]},{"day":"2026-03-04","seconds":100,"finishedBooks":[2,3]}])");
    }

    void duplicateDaysMergeWhicheverComesFirst()
    {
        QFETCH(QByteArray, days);
        StatsFixture f;
        writeTestFile(f.file(), R"({"goal":{"isEnabled":true,"minutesPerDay":30},"days":)" + days + "}");
        auto store = f.makeStore();
        QCOMPARE(store->goal().minutesPerDay, 30);
        QCOMPARE(store->days().size(), 1);
        QCOMPARE(store->days().value("2026-03-04"), (ReadingDay { "2026-03-04", 300, { 1, 2, 3 } }));
    }

    // Values out of range are mended one by one and the file is still used: 0 minutes becomes 1,
    // hour 99 counts as absent, and minute 30 stays although its hour is gone.
    void boundedValuesFromTheFile()
    {
        StatsFixture f;
        writeTestFile(f.file(),
            R"({"goal":{"isEnabled":true,"minutesPerDay":0,"reminderHour":99,"reminderMinute":30},)"
            R"("days":[{"day":"2026-03-04","seconds":9007199254740992,"finishedBooks":[]},)"
            R"({"day":"2026-03-03","seconds":9007199254740992,"finishedBooks":[]}]})");
        auto store = f.makeStore();
        QCOMPARE(store->goal().minutesPerDay, 1);
        QVERIFY(!store->goal().reminderHour);
        QCOMPARE(store->goal().reminderMinute, 30);
        QCOMPARE(store->totalSeconds(), 2 * 9007199254740992LL);
        QVERIFY(!store->goalMetToday());
    }

    void aFailedWriteIsReportedAndFiguresLiveOn()
    {
        StatsFixture f;
        // A plain file named blocker stands where the parent folder would be, so the folder Stats
        // can't be made and saving fails.
        writeTestFile(f.environment.path("blocker"), "a file where the folder should be");
        ReadingStatsStore store(f.environment.path("blocker/Stats"), f.zone, [&f] { return f.clock; });
        QSignalSpy failed(&store, &ReadingStatsStore::saveFailed);
        store.record(40);
        // The failure arrives through the event loop, which wait runs for up to five seconds; the
        // 40 seconds stay in memory.
        QVERIFY(failed.wait(5000));
        QVERIFY(store.saveError());
        QCOMPARE(store.todaySeconds(), 40);
    }
};
LIRABEL_TEST(ReadingStatsStoreTests);

#include "tst_ReadingStatsStore.moc"
