#include "tests/app/AppTestSupport.h"
#include "tests/app/PlacesSchedule.h"
#include "tests/app/PlacesScheduleRun.h"
#include "tests/app/ScheduledComputer.h"
#include "tests/app/ServerThatGoesAway.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestRegistry.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <memory>

namespace {

// Steps after the computers' first start (LIRABEL_PLACES_STEPS): CI's are
// short, each Lirabel started costing about a second of processor;
// bench/places-schedules.sh runs longer ones.
int stepsPerSchedule()
{
    bool given = false;
    const int steps = qEnvironmentVariableIntValue("LIRABEL_PLACES_STEPS", &given);
    return given ? steps : 10;
}

// The schedules of a run: LIRABEL_PLACES_SEED alone when set (a failure
// run again), else LIRABEL_PLACES_SCHEDULES of them (20) from
// LIRABEL_PLACES_FIRST_SEED (1); bench/places-schedules.sh runs hundreds.
// LIRABEL_PLACES_LOG prints every schedule's steps, not only a failure's.
QList<quint64> seeds()
{
    bool given = false;
    const quint64 replayed = qEnvironmentVariable("LIRABEL_PLACES_SEED").toULongLong(&given);
    if (given)
        return { replayed };
    bool counted = false;
    const int count = qEnvironmentVariableIntValue("LIRABEL_PLACES_SCHEDULES", &counted);
    bool started = false;
    const quint64 first = qEnvironmentVariable("LIRABEL_PLACES_FIRST_SEED").toULongLong(&started);
    QList<quint64> seeds;
    for (int n = 0; n < (counted ? count : 20); ++n)
        seeds << (started ? first : 1) + quint64(n);
    return seeds;
}

} // namespace

// Two or three computers read the two libraries' book 1 (the same book
// number, another book in each) of one calibre-server account while the
// schedule quits, ends and kills their Lirabel, stops and starts the
// server, cuts their network, sets their clocks a day off, puts them to
// sleep and damages their files. Once everything is back online, every
// computer opens each book at the latest reading of it in its library,
// whoever read it and whatever their clocks said; a reading is lost only
// when SIGKILL came before it was written, or with a damaged file the user
// was told of.
class JourneyPlacesUnderRandomSchedulesTests : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestEnvironment> env;
    std::unique_ptr<ScheduleClock> clock;
    std::unique_ptr<ServerThatGoesAway> server;
    std::unique_ptr<PlacesScheduleRun> schedules;
    int run = 0;
    QStringList failures;

private slots:
    void initTestCase()
    {
        env = std::make_unique<TestEnvironment>();
        clock = std::make_unique<ScheduleClock>(env->root());
        QVERIFY(clock->startAt(QDateTime::currentMSecsSinceEpoch(), {}));
        server = std::make_unique<ServerThatGoesAway>();
        QVERIFY2(
            server->setUp(clock->serverFile()), "a calibre-server of the journey's own (run through ctest)");
        const QString child
            = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("places_computer_child"));
        QVERIFY2(QFile::exists(child), qPrintable(child));
        schedules = std::make_unique<PlacesScheduleRun>(*server, *clock, server->description(), child);
    }

    void cleanupTestCase()
    {
        schedules.reset();
        server.reset();
        std::printf("%d schedules, %lld lost\n", run, qlonglong(failures.size()));
        for (const QString &failure : std::as_const(failures))
            std::printf("%s\n", qPrintable(failure));
        if (!failures.isEmpty())
            std::printf("Run one again, step by step: bench/places-schedules.sh --seed SEED %d\n",
                stepsPerSchedule());
        std::fflush(stdout);
    }

    void everyComputerOpensEachBookAtItsLatestReading_data()
    {
        QTest::addColumn<quint64>("seed");
        for (const quint64 seed : seeds())
            QTest::addRow("seed %llu", seed) << seed;
    }

    void everyComputerOpensEachBookAtItsLatestReading()
    {
        QFETCH(quint64, seed);
        const PlacesSchedule::Plan plan = PlacesSchedule::make(seed, stepsPerSchedule());
        const PlacesScheduleRun::Outcome outcome = schedules->run(plan);
        ++run;
        const bool failed = !outcome.broken.isEmpty() || !outcome.lost.isEmpty();
        // What happened, step by step: for a failure, and for a schedule run again.
        if (failed || qEnvironmentVariableIsSet("LIRABEL_PLACES_LOG")) {
            std::printf(
                "Schedule of seed %llu:\n%s\n", seed, qPrintable(outcome.log.join(QLatin1Char('\n'))));
            std::fflush(stdout);
        }
        // A long run says how far it is.
        if (run % 25 == 0) {
            std::printf(
                "%d schedules, %lld lost so far\n", run, qlonglong(failures.size() + (failed ? 1 : 0)));
            std::fflush(stdout);
        }
        if (!failed)
            return;
        const QString what = outcome.broken.isEmpty() ? outcome.lost.join(QLatin1Char('\n'))
                                                      : QStringLiteral("could not run: ") + outcome.broken;
        failures << QStringLiteral("seed %1: %2").arg(seed).arg(what);
        QVERIFY2(outcome.broken.isEmpty(), qPrintable(outcome.broken));
        QVERIFY2(outcome.lost.isEmpty(), qPrintable(what));
    }
};

LIRABEL_TEST(JourneyPlacesUnderRandomSchedulesTests);
#include "tst_JourneyPlacesUnderRandomSchedules.moc"
