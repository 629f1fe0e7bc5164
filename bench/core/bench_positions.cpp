// How the position store behaves with 10,000 position files in its folder:
// saving them, reading each back, and latest(bookID) as the library grid
// calls it for every card. Prints one line per measure.
#include "bench/BenchReport.h"

#include "LirabelUI/core/ReadingLocationStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <optional>

namespace {

// With the two formats below this makes 10,000 saved positions.
constexpr int bookCount = 5000;
const QStringList formats { QStringLiteral("PDF"), QStringLiteral("AUDIOBOOK") };

// For example, 10,000 operations in 500 ms print as 50 µs/op. The field width goes back to 0 after
// the label, or the figures would be padded to 44 characters as well.
void report(const char *what, int operations, qint64 nanoseconds)
{
    QTextStream out(stdout);
    const double totalMs = static_cast<double>(nanoseconds) / 1.0e6;
    out << qSetFieldWidth(44) << Qt::left << what << qSetFieldWidth(0) << QString::number(operations)
        << " ops  " << QString::number(totalMs, 'f', 1) << " ms total  "
        << QString::number(static_cast<double>(nanoseconds) / operations / 1000.0, 'f', 1) << " µs/op\n";
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    ReadingLocationStore store({}, std::nullopt, dir.path());
    const QDateTime start = QDateTime::currentDateTimeUtc();

    QElapsedTimer timer;
    timer.start();
    int saved = 0;
    for (int book = 1; book <= bookCount; ++book) {
        for (int f = 0; f < formats.size(); ++f) {
            // Book 301 gets location "1", fraction 0.10 and times 602 s and 603 s after the start.
            // No two of these saves share a time.
            const ReadingLocation location { QString::number(book % 300), (book % 97) / 100.0,
                start.addSecs(book * 2 + f) };
            saved += store.save(location, book, formats.at(f)) ? 1 : 0;
        }
    }
    report("save (new files)", bookCount * 2, timer.nsecsElapsed());
    // The exit codes tell the checks apart: 2 for a failed save, 3 for a position not found again.
    if (saved != bookCount * 2)
        return 2;

    timer.restart();
    // Only the first format is saved again, so the number of positions stays at 10,000, as the
    // count after the next loop requires.
    for (int book = 1; book <= bookCount; ++book)
        store.save(ReadingLocation { QStringLiteral("1"), 0.5, start }, book, formats.first());
    report("save (replacing files)", bookCount, timer.nsecsElapsed());

    timer.restart();
    int found = 0;
    for (int book = 1; book <= bookCount; ++book) {
        for (const QString &format : formats)
            found += store.location(book, format) ? 1 : 0;
    }
    report("location(bookID, format)", bookCount * 2, timer.nsecsElapsed());
    if (found != bookCount * 2)
        return 3;

    // Right after a save the folder listing cannot be reused: each call lists it.
    constexpr int busyLookups = 60;
    // Sums the lookups alone. The outer timer also covers the saves, and only this sum is held
    // against the target.
    qint64 lookupNs = 0;
    timer.restart();
    for (int i = 0; i < busyLookups; ++i) {
        store.save(ReadingLocation { QStringLiteral("2"), 0.5, start }, 1, formats.first());
        QElapsedTimer lookup;
        lookup.start();
        // 7919 shares no factor with 5000, so the lookups jump about the library without repeating
        // a book: 1, 2920, 839 and so on.
        store.latest(1 + (i * 7919) % bookCount);
        lookupNs += lookup.nsecsElapsed();
    }
    report("save + latest(bookID), folder changing", busyLookups, timer.nsecsElapsed());
    // 45 ms over the 60 lookups would be 0.75 ms each, within the target.
    const double afterSaveMs = static_cast<double>(lookupNs) / busyLookups / 1.0e6;
    const bool fast = BenchReport::line("latest(bookID) right after a save, 10,000 files",
        BenchReport::number(afterSaveMs, 3, "ms"), "<= 1 ms", afterSaveMs <= 1.0);

    // The library grid at rest: one page is 60 cards; ten pages for a stable figure.
    QThread::msleep(1100);
    constexpr int lookups = 600;
    // Restarted after the pause, so the sleep is not counted.
    timer.restart();
    int withProgress = 0;
    for (int i = 0; i < lookups; ++i)
        withProgress += store.latest(1 + (i * 7919) % bookCount) ? 1 : 0;
    report("latest(bookID) among 10,000 files, at rest", lookups, timer.nsecsElapsed());
    QTextStream(stdout) << "books with progress: " << withProgress << " of " << lookups << "\n";
    // The figures at rest are printed but not judged. The result depends only on the lookups made
    // right after a save.
    return fast ? 0 : 1;
}
