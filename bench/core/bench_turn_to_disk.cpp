// How long a page turned takes to reach the disk: the store takes the place
// on the GUI thread, its file is written on the write queue's worker. Pages
// turned in bursts (a key held down) and one by one; the longest wait from a
// turn to the file holding its page, over every turn.
#include "bench/BenchReport.h"

#include "LirabelUI/core/ReadingLocationStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>

namespace {
// The page the file holds now, as another program would read it.
QString pageOnDisk(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const auto stored = ReadingLocation::fromJsonBytes(file.readAll());
    return stored ? stored->locator : QString();
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    ReadingLocationStore store({}, std::nullopt, dir.path());
    const QString path = store.filePath(1, QStringLiteral("PDF"));
    qint64 longestNs = 0;
    int page = 0;
    for (int burst = 0; burst < 60; ++burst) {
        // One turn, then bursts of up to ten.
        const int turns = burst % 2 == 0 ? 1 : 10;
        QElapsedTimer sinceLastTurn;
        for (int i = 0; i < turns; ++i) {
            ++page;
            store.save(ReadingLocation { QString::number(page), 0.5, QDateTime::currentDateTimeUtc() }, 1,
                QStringLiteral("PDF"));
            sinceLastTurn.start();
        }
        const QString expected = QString::number(page);
        while (pageOnDisk(path) != expected && sinceLastTurn.elapsed() < 5000) { }
        longestNs = std::max(longestNs, sinceLastTurn.nsecsElapsed());
    }
    const double longestMs = static_cast<double>(longestNs) / 1.0e6;
    const bool pass = BenchReport::line("page turned to the place on disk (longest of 60)",
        BenchReport::number(longestMs, 1, "ms"), "<= 250 ms", longestMs <= 250.0);
    return pass ? 0 : 3;
}
