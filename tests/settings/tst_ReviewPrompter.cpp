/*
 * Checks the review prompt's rules by seeding two stored dates in a temporary ini file and passing
 * the current time in, so no case depends on the real clock. Each test builds its own environment
 * and store, hands the store's raw pointer to a prompter, calls evaluate, then looks both at
 * isPresented and at what is stored. The store therefore has to outlive every prompter built on
 * it. A shown prompt writes its date back, and that date is what holds back the next one.
 */
#include "LirabelUI/settings/ReviewPrompter.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestRegistry.h"

#include <QSignalSpy>
#include <QtTest>

// When the review prompt is shown, and what stays stored.
class ReviewPrompterTests : public QObject
{
    Q_OBJECT

    const QDateTime now = QDateTime(QDate(2026, 6, 15), QTime(12, 0));

    // The path is fixed within one environment, so a second QSettings opened on "defaults.ini"
    // sees the same values.
    static std::unique_ptr<QSettings> defaults(const TestEnvironment &env)
    {
        return std::make_unique<QSettings>(env.path("defaults.ini"), QSettings::IniFormat);
    }

private slots:
    void evaluate_data()
    {
        // Each threshold gets one row just below it and one exactly on it, while the other inputs
        // stay well clear of their own limits so that a single rule decides the result.
        QTest::addColumn<int>("days");
        QTest::addColumn<qint64>("firstLaunchAgoSeconds");
        QTest::addColumn<qint64>("lastPromptAgoSeconds"); // -1: never
        QTest::addColumn<bool>("shown");
        const qint64 day = 86400;
        QTest::newRow("4 reading days") << 4 << 10 * day << qint64(-1) << false;
        QTest::newRow("5 reading days") << 5 << 10 * day << qint64(-1) << true;
        // 3 * 86400 - 3600 = 255600 seconds, which is 2 whole days: one hour short of the limit
        // still refuses.
        QTest::newRow("first launch 2 d 23 h ago") << 20 << 3 * day - 3600 << qint64(-1) << false;
        QTest::newRow("first launch 3 d ago") << 20 << 3 * day << qint64(-1) << true;
        QTest::newRow("last prompt 119 d ago") << 20 << 900 * day << 119 * day << false;
        QTest::newRow("last prompt 120 d ago") << 20 << 900 * day << 120 * day << true;
        // A negative age becomes a date five days after now, as when the clock has been set back;
        // 20 reading days don't make up for it.
        QTest::newRow("first launch in the future") << 20 << -5 * day << qint64(-1) << false;
    }

    void evaluate()
    {
        QFETCH(int, days);
        QFETCH(qint64, firstLaunchAgoSeconds);
        QFETCH(qint64, lastPromptAgoSeconds);
        QFETCH(bool, shown);
        TestEnvironment env;
        auto store = defaults(env);
        store->setValue("lirabel.review.firstLaunchDate", now.addSecs(-firstLaunchAgoSeconds));
        // With -1 the key is left absent, which is how "never prompted" looks in the store.
        if (lastPromptAgoSeconds >= 0)
            store->setValue("lirabel.review.lastPromptDate", now.addSecs(-lastPromptAgoSeconds));
        ReviewPrompter prompter(store.get());
        prompter.evaluate(days, now);
        QCOMPARE(prompter.isPresented(), shown);
        // Showing the prompt also records it: the stored date must be the time passed in, not the
        // system's.
        if (shown)
            QCOMPARE(store->value("lirabel.review.lastPromptDate").toDateTime(), now);
    }

    void withoutFirstLaunchNothingIsEverShown()
    {
        TestEnvironment env;
        auto store = defaults(env);
        ReviewPrompter prompter(store.get());
        prompter.evaluate(500, now);
        QVERIFY(!prompter.isPresented());
        // Something that is not a date blocks for good: it is never replaced.
        store->setValue("lirabel.review.firstLaunchDate", QStringLiteral("hier"));
        prompter.recordFirstLaunch(now.addDays(-30));
        prompter.evaluate(500, now);
        QVERIFY(!prompter.isPresented());
    }

    void firstLaunchIsRecordedOnce()
    {
        TestEnvironment env;
        auto store = defaults(env);
        ReviewPrompter prompter(store.get());
        prompter.recordFirstLaunch(now.addDays(-10));
        prompter.recordFirstLaunch(now);
        QCOMPARE(store->value("lirabel.review.firstLaunchDate").toDateTime(), now.addDays(-10));
        // Read back from the file, as the next launch does.
        store->sync();
        QSettings reread(env.path("defaults.ini"), QSettings::IniFormat);
        QCOMPARE(reread.value("lirabel.review.firstLaunchDate").toDateTime(), now.addDays(-10));
    }

    void aShownPromptIsNotEvaluatedAgain()
    {
        TestEnvironment env;
        auto store = defaults(env);
        store->setValue("lirabel.review.firstLaunchDate", now.addDays(-10));
        // An unreadable last prompt date counts as no prompt at all, unlike an unreadable first
        // launch date, which blocks.
        store->setValue("lirabel.review.lastPromptDate", QStringLiteral("pas une date"));
        ReviewPrompter prompter(store.get());
        prompter.evaluate(5, now);
        QVERIFY(prompter.isPresented());
        // 200 days is past the 120-day wait, so a second evaluation would store a new date;
        // finding the old one shows that it stopped early.
        prompter.evaluate(5, now.addDays(200));
        QCOMPARE(store->value("lirabel.review.lastPromptDate").toDateTime(), now);
    }

    void muteStopsEveryLaterPrompt()
    {
        TestEnvironment env;
        auto store = defaults(env);
        store->setValue("lirabel.review.firstLaunchDate", now.addDays(-10));
        ReviewPrompter prompter(store.get());
        prompter.evaluate(5, now);
        // The spy starts after evaluate, so the one signal counted belongs to mute.
        QSignalSpy changed(&prompter, &ReviewPrompter::isPresentedChanged);
        prompter.mute();
        QVERIFY(!prompter.isPresented());
        QCOMPARE(changed.count(), 1);
        QVERIFY(prompter.neverAsk());
        // A new prompter on the same store stands for a later launch. 50 reading days and 400 days
        // meet the other conditions, so only the stored mute can hold the prompt back.
        ReviewPrompter later(store.get());
        QVERIFY(later.neverAsk());
        later.evaluate(50, now.addDays(400));
        QVERIFY(!later.isPresented());
    }

    void daysBetweenCountsWholeDays()
    {
        const QDateTime start(QDate(2026, 1, 10), QTime(9, 0));
        QCOMPARE(ReviewPrompter::daysBetween(start, start.addSecs(47 * 3600)), 1);
        QCOMPARE(ReviewPrompter::daysBetween(start, start.addSecs(48 * 3600)), 2);
        // -47 hours is -1.96 days and gives -1: the count is cut towards zero, where rounding down
        // would give -2.
        QCOMPARE(ReviewPrompter::daysBetween(start.addSecs(47 * 3600), start), -1);
        QCOMPARE(ReviewPrompter::daysBetween(start, start.addSecs(3600)), 0);
    }
};

LIRABEL_TEST(ReviewPrompterTests);
#include "tst_ReviewPrompter.moc"
