// Times the translation cache at its application size (5000 entries of
// sentence length): cold load, lookup, store at the limit, save, and the
// longest lookup made while a save is writing the file.
#include "LirabelUI/translation/TranslationCache.h"
#include "bench/BenchReport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtConcurrent>

#include <cstdio>

namespace {
constexpr int entries = 5000;
const QString engine = QStringLiteral("apple.translation");

QString sentence(int i)
{
    return QStringLiteral("Sentence %1: the old house at the end of the lane had stood empty for years, "
                          "its shutters closed against the wind and the rain.")
        .arg(i);
}

QString translation(int i)
{
    return QStringLiteral("Phrase %1 : la vieille maison au bout du chemin était restée vide pendant des années, "
                          "ses volets fermés contre le vent et la pluie.")
        .arg(i);
}

double ms(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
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
            cache.store(translation(i), sentence(i), QStringLiteral("fr"), engine);
        QElapsedTimer timer;
        timer.start();
        cache.save();
        std::printf("save of %d entries (%.0f KiB): %.2f ms\n", entries,
                    double(QFileInfo(file).size()) / 1024.0, ms(timer));
    }

    TranslationCache cache(file, entries);
    QElapsedTimer timer;
    timer.start();
    const int loaded = cache.count();
    std::printf("cold load of %d entries: %.2f ms\n", loaded, ms(timer));

    timer.restart();
    int hits = 0;
    for (int i = 0; i < entries; ++i)
        hits += cache.entry(sentence(i), QStringLiteral("fr"), engine).has_value();
    std::printf("lookup (hit %d/%d): %.2f us each\n", hits, entries, ms(timer) * 1000.0 / entries);

    timer.restart();
    for (int i = 0; i < entries; ++i)
        cache.store(translation(i), sentence(entries + i), QStringLiteral("fr"), engine);
    std::printf("store at the limit (count stays %d): %.2f us each\n", cache.count(), ms(timer) * 1000.0 / entries);

    timer.restart();
    cache.save();
    std::printf("save after changes: %.2f ms\n", ms(timer));

    // Lookups from another thread while saves run: none should wait on the disk.
    double worstLookup = 0;
    for (int round = 0; round < 5; ++round) {
        cache.store(QStringLiteral("x"), QStringLiteral("round %1").arg(round), QStringLiteral("fr"), engine);
        QFuture<void> saving = QtConcurrent::run([&cache] { cache.save(); });
        while (!saving.isFinished()) {
            QElapsedTimer lookup;
            lookup.start();
            cache.entry(sentence(entries + round), QStringLiteral("fr"), engine);
            worstLookup = std::max(worstLookup, ms(lookup));
        }
    }
    std::printf("longest lookup during a save: %.3f ms\n", worstLookup);

    // The same loop with no save running, to tell scheduling noise from waiting.
    double worstIdle = 0;
    QElapsedTimer span;
    span.start();
    while (span.elapsed() < 300) {
        QElapsedTimer lookup;
        lookup.start();
        cache.entry(sentence(entries), QStringLiteral("fr"), engine);
        worstIdle = std::max(worstIdle, ms(lookup));
    }
    std::printf("longest lookup with no save running: %.3f ms\n", worstIdle);
    // A lookup made while the file is written never waits for the write.
    BenchReport::line("longest lookup while the cache file is saved", BenchReport::number(worstLookup, 3, "ms"),
        "< 16 ms", worstLookup < 16.0);
    return 0;
}
