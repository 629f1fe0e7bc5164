// The statistics store with twenty years of reading (7300 days): the cost of
// a save against writing the same bytes with a plain QSaveFile, the figures
// the library toolbar reads on every repaint, and the longest time a tick of
// the reading clock holds the GUI thread. Prints one line per measure and
// whether it is within its target.
#include "LirabelUI/stats/ReadingClock.h"
#include "LirabelUI/stats/ReadingStatsFile.h"
#include "LirabelUI/stats/ReadingStatsStore.h"

#include "bench/BenchReport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <ctime>
#include <vector>

namespace {

constexpr int dayCount = 7300;

QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

// A figure with no target of its own, printed beside the targets for reading them.
void info(const QString &what, const QString &value)
{
    out() << what << ": " << value << Qt::endl;
}

bool allPass = true;

void target(const QString &what, const QString &value, const QString &goal, bool pass)
{
    out().flush();
    allPass = BenchReport::line(what.toStdString(), value.toStdString(), goal.toStdString(), pass) && allPass;
}

// CPU time of the calling thread: what a tick costs the GUI thread itself,
// apart from the time the busy machine hands the core to other processes.
qint64 threadCpuNs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

template <typename F> double microsecondsPerCall(int calls, F &&call)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < calls; ++i)
        call();
    return static_cast<double>(timer.nsecsElapsed()) / calls / 1000.0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const QTimeZone zone = QTimeZone::systemTimeZone();
    QDateTime now = QDateTime::currentDateTime();

    // Twenty years of days, every one meeting the goal (the streak's longest
    // walk), a finished book now and then.
    ReadingStatsSnapshot contents;
    contents.goal = ReadingGoal::make(true, 20, 21, 0);
    const QDate today = now.toTimeZone(zone).date();
    for (int i = 0; i < dayCount; ++i) {
        const QString key = ReadingCalendar::dayKey(today.addDays(-i));
        ReadingDay day { key, 1200 + (i * 37) % 3600, {} };
        if (i % 9 == 0)
            day.finishedBooks.append(i / 9);
        contents.days.insert(key, day);
    }
    const QString path = QDir(dir.path()).filePath(ReadingStatsFile::fileName);
    if (!ReadingStatsFile::write(path, contents))
        return 2;

    // save(): encoding and the atomic write, against the bare write.
    constexpr int saves = 40;
    const QByteArray bytes = ReadingStatsFile::encode(contents);
    const QString plainPath = QDir(dir.path()).filePath(QStringLiteral("plain.json"));
    const double plainUs = microsecondsPerCall(saves, [&] {
        QSaveFile file(plainPath);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            std::abort();
    });
    const double saveUs = microsecondsPerCall(saves, [&] {
        if (!ReadingStatsFile::write(path, contents))
            std::abort();
    });
    int encodedSize = 0;
    const double encodeUs
        = microsecondsPerCall(saves, [&] { encodedSize += int(ReadingStatsFile::encode(contents).size()); });
    info(QStringLiteral("encode only"), QString::number(encodeUs / 1000.0, 'f', 2) + " ms");
    out() << "file of " << dayCount << " days: " << bytes.size() << " bytes" << Qt::endl;
    info(QStringLiteral("plain QSaveFile write"), QString::number(plainUs / 1000.0, 'f', 2) + " ms");
    target(QStringLiteral("statistics save (encode + atomic write) vs a plain QSaveFile write"),
        QString::number(saveUs / plainUs, 'f', 2) + "× (" + QString::number(saveUs / 1000.0, 'f', 2) + " ms)",
        QStringLiteral("<= 5×"), saveUs <= 5.0 * plainUs);

    ReadingStatsStore store(dir.path(), zone, [&now] { return now; });
    if (store.days().size() != dayCount)
        return 3;
    constexpr int calls = 20000;
    int sink = 0;
    // The clock records every 30 s: the first repaint after it walks again.
    double coldUs = 0;
    for (int i = 0; i < 200; ++i) {
        store.record(1);
        coldUs += microsecondsPerCall(1, [&] { sink += store.streak(); });
    }
    store.waitForSaved();
    coldUs /= 200;
    target(QStringLiteral("streak, first call after a recording"), QString::number(coldUs, 'f', 2) + " µs",
        QStringLiteral("<= 50 µs"), coldUs <= 50.0);
    const double streakUs = microsecondsPerCall(calls, [&] { sink += store.streak(); });
    target(QStringLiteral("streak (400-day walk), per call"), QString::number(streakUs, 'f', 2) + " µs",
        QStringLiteral("<= 50 µs"), streakUs <= 50.0);
    const double recentUs = microsecondsPerCall(calls, [&] { sink += int(store.recentDays(15).size()); });
    target(QStringLiteral("recentDays(15), per call"), QString::number(recentUs, 'f', 2) + " µs",
        QStringLiteral("<= 50 µs"), recentUs <= 50.0);
    const double booksUs = microsecondsPerCall(calls, [&] { sink += store.booksFinishedThisYear(); });
    target(QStringLiteral("booksFinishedThisYear, per call"), QString::number(booksUs, 'f', 2) + " µs",
        QStringLiteral("<= 50 µs"), booksUs <= 50.0);

    // The clock's tick on the GUI thread: flush, record and hand the state to
    // the writer; the writes themselves run on the worker meanwhile.
    ReadingClock clock(&store, [&now] { return now; });
    clock.start();
    std::vector<qint64> wall;
    std::vector<qint64> cpu;
    QElapsedTimer timer;
    for (int i = 0; i < 200; ++i) {
        now = now.addSecs(30);
        clock.noteActivity();
        const qint64 cpuStart = threadCpuNs();
        timer.start();
        clock.tick();
        wall.push_back(timer.nsecsElapsed());
        cpu.push_back(threadCpuNs() - cpuStart);
        QCoreApplication::processEvents();
    }
    store.waitForSaved();
    std::sort(wall.begin(), wall.end());
    std::sort(cpu.begin(), cpu.end());
    auto ms = [](qint64 ns) { return QString::number(static_cast<double>(ns) / 1.0e6, 'f', 3); };
    info(QStringLiteral("clock tick, GUI thread CPU median"), ms(cpu[100]) + " ms");
    info(QStringLiteral("clock tick, wall time"),
        "median " + ms(wall[100]) + " ms, longest " + ms(wall.back()) + " ms");
    target(QStringLiteral("clock tick (200, a write often running), longest GUI-thread CPU"),
        ms(cpu.back()) + " ms", QStringLiteral("<= 5 ms"), cpu.back() <= 5'000'000);
    target(QStringLiteral("clock tick (200, a write often running), 99th percentile wall time"),
        ms(wall[197]) + " ms", QStringLiteral("<= 5 ms"), wall[197] <= 5'000'000);
    if (sink == 42)
        return 4;
    return allPass ? 0 : 1;
}
