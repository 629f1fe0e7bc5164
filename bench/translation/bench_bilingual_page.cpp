// Times loading a bilingual page of 60 rows that the cache holds among 5000
// entries: the call on the GUI thread, the rows in place with the cache file
// read cold on first use, and warm. Also the longest the GUI thread's event
// loop went without turning while the file was read.
#include "LirabelUI/translation/BilingualPage.h"
#include "bench/BenchReport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {
constexpr int entries = 5000;
constexpr int rows = 60;
const QString engine = QStringLiteral("apple.translation");

QString sentence(int i)
{
    return QStringLiteral("Sentence %1: the old house at the end of the lane had stood empty for years.")
        .arg(i);
}

double ms(qint64 ns)
{
    return double(ns) / 1e6;
}

QList<NarrationSegment> passage(int first)
{
    QList<NarrationSegment> segments;
    for (int i = 0; i < rows; ++i) {
        NarrationSegment s;
        s.text = sentence(first + i);
        s.locator = QStringLiteral("3");
        s.sourceRange = TextRange { i * 100, i * 100 + 80 };
        segments << s;
    }
    return segments;
}

// Loads a passage and turns the event loop until its rows are in place;
// gives the call's time, the time to the rows and the longest loop stall.
struct Timing {
    double call = 0, rows = 0, stall = 0;
};

Timing timeLoad(BilingualPage &page, const QList<NarrationSegment> &segments)
{
    Timing timing;
    QElapsedTimer total, tick;
    total.start();
    const QFuture<void> done = page.load(segments);
    timing.call = ms(total.nsecsElapsed());
    tick.start();
    while (!done.isFinished()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        timing.stall = std::max(timing.stall, ms(tick.nsecsElapsed()));
        tick.restart();
    }
    QCoreApplication::processEvents();
    timing.rows = ms(total.nsecsElapsed());
    return timing;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("translations.json"));
    {
        TranslationCache cache(file, entries);
        for (int i = 0; i < entries; ++i)
            cache.store(QStringLiteral("Traducción %1").arg(i), sentence(i), QStringLiteral("es"), engine);
        cache.save();
    }

    auto cache = std::make_shared<TranslationCache>(file, entries);
    BilingualPage page(cache, QStringLiteral("es"), engine);
    const Timing cold = timeLoad(page, passage(0));
    std::printf(
        "cold page of %d rows (cache file of %d entries read on a worker): call %.3f ms, rows %.2f ms, "
        "longest GUI stall %.2f ms, translated %d/%d\n",
        rows, entries, cold.call, cold.rows, cold.stall, page.translatedCount(), int(page.rows().size()));

    QList<double> warm;
    for (int round = 1; round <= 20; ++round)
        warm << timeLoad(page, passage(round * rows)).rows;
    std::sort(warm.begin(), warm.end());
    std::printf("warm page of %d rows: worst %.2f ms\n", rows, warm.last());
    return BenchReport::line("warm bilingual page of 60 rows from a 5000-entry cache, median",
               BenchReport::number(warm[warm.size() / 2], 2, "ms"), "<= 20 ms", warm[warm.size() / 2] <= 20)
        ? 0
        : 1;
}
