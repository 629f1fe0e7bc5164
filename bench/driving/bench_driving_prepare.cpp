// GUI-thread time of DrivingMode::prepare for a book with 20 digests of 5000
// words each (target: <= 10 ms).
#include "LirabelUI/driving/DrivingMode.h"
#include "LirabelUI/library/LibraryBook.h"
#include "LirabelUI/narration/NarrationPlayer.h"
#include "LirabelUI/narration/Narrator.h"
#include "LirabelUI/translation/TranslationCache.h"

#include "bench/BenchReport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <vector>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    QTextStream out(stdout);
    QTemporaryDir dir;
    AppSettings settings(std::make_unique<QSettings>(dir.filePath("defaults.ini"), QSettings::IniFormat));
    ReadingLocationStore locations({}, std::nullopt, dir.filePath("Positions"));
    DigestStore digests(dir.filePath("Digests"));

    QStringList words;
    // Only 97 distinct words, mot0 to mot96, repeated until there are 5000.
    for (int i = 0; i < 5000; ++i)
        words << QStringLiteral("mot%1").arg(i % 97);
    int written = 0;
    // One digest for each pairing of format and angle, all saved under the id of the book prepared
    // below, so that the mode finds them.
    for (DigestFormat format : allDigestFormats())
        for (DigestAngle angle : allDigestAngles()) {
            DigestScript script;
            script.bookID = 1;
            script.plan = { DigestScope::wholeBook, format, angle };
            script.text = words.join(QLatin1Char(' '));
            script.model = QStringLiteral("bench");
            script.createdAt = QDateTime::currentDateTimeUtc();
            digests.save(script);
            ++written;
        }

    // No narrator factory is given, since the mode is only prepared and never started.
    NarrationPlayer player(&locations, &settings);
    DrivingMode mode(&locations, &digests, &settings, &player,
        std::make_shared<TranslationCache>(dir.filePath("translations.json")));
    LibraryBook book;
    book.id = 1;
    book.title = QStringLiteral("Livre");
    std::vector<double> times;
    for (int i = 0; i < 21; ++i) {
        QElapsedTimer clock;
        clock.start();
        // The book itself brings no segments, which leaves the digests as the main work being
        // timed. The same mode is prepared again each time, so later calls replace an already
        // prepared state.
        mode.prepare(
            book, [] { return DrivingItem::readySegments({}); }, std::nullopt, false);
        times.push_back(clock.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    // The size of the queue is printed beside the number of digests written, so a reader can see
    // whether they were taken up.
    out << "digests of 5000 words: " << written << " (queue items: " << mode.queue().items.size() << ")\n";
    out << "prepare(), worst of 21: " << times.back() << " ms\n";
    out.flush();
    // The list is sorted by now, so index 10 of 21 is the median. It alone decides the result; the
    // worst time is printed for information, so one slow call doesn't fail the run.
    const double median = times[times.size() / 2];
    return BenchReport::line("driving mode prepare() of 20 digests, median of 21",
               BenchReport::number(median, 1, "ms"), "<= 10 ms", median <= 10)
        ? 0
        : 1;
}
