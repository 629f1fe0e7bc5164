// Imports a generated audiobook folder of 300 tracks (about 1 MB each) and
// compares the time with `cp -r` of the same folder plus an FFmpeg probe of
// each file, in the same run; also reports the longest time the GUI thread
// was busy while the import ran.
#include "LirabelPlatform/mediainfo/MediaProbe.h"
#include "LirabelUI/library/LocalLibraryStore.h"
#include "tests/mediainfo/AudioFixtures.h"

#include "bench/BenchProcess.h"
#include "bench/BenchReport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

// Each round times three jobs on the same source folder, one after the other: the command
// baseline, the in-process baseline and the store's import, each writing to a folder of its own.
// main builds the source once, gathers one figure per round in lists and compares their medians at
// the end. The exit code is 0 when the import takes at most 1.5 times the command baseline and the
// median stall stays under 50 ms; the ratio to the in-process baseline is only printed. A failed
// command or import ends the run through qFatal.
constexpr int trackCount = 300;
constexpr int rounds = 3;

// Looks only at the folder's top level and returns full paths sorted by name. A folder that does
// not exist gives an empty list, so the probe loops would then do nothing.
QStringList tracksOf(const QString &folder)
{
    QStringList paths;
    for (const QString &name : QDir(folder).entryList({ "*.mp3" }, QDir::Files, QDir::Name))
        paths.append(QDir(folder).filePath(name));
    return paths;
}

// cp -r, then one ffprobe process per copied file.
double copyAndProbeWithCommands(const QString &source, const QString &destination)
{
    QElapsedTimer timer;
    timer.start();
    // The destination must not exist yet: cp -r then makes it the copy itself. Into an existing
    // folder it would put the source one level deeper, where tracksOf(destination) finds no track
    // to probe.
    if (!BenchProcess::run(QStringLiteral("cp"), { QStringLiteral("-r"), source, destination }))
        qFatal("cp failed");
    for (const QString &track : tracksOf(destination)) {
        if (!BenchProcess::run(QStringLiteral("ffprobe"),
                { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_format"),
                    QStringLiteral("-show_chapters"), QStringLiteral("-of"), QStringLiteral("json"), track }))
            qFatal("ffprobe failed");
    }
    return timer.nsecsElapsed() / 1e6;
}

// cp -r, then libavformat in this process for each copied file (no process start-up).
double copyAndProbeInProcess(const QString &source, const QString &destination)
{
    QElapsedTimer timer;
    timer.start();
    if (!BenchProcess::run(QStringLiteral("cp"), { QStringLiteral("-r"), source, destination }))
        qFatal("cp failed");
    for (const QString &track : tracksOf(destination))
        MediaProbe::probe(track, false);
    return timer.nsecsElapsed() / 1e6;
}

// Both values are in milliseconds. longestStall is the largest of the import call itself and the
// gaps between heartbeat ticks.
struct ImportTiming {
    double milliseconds = 0;
    double longestStall = 0;
};

ImportTiming importOnce(const QString &source, const QString &libraryRoot)
{
    // The positions folder lies inside the library root, so removing the root after the round
    // removes it as well.
    LocalLibraryStore store(libraryRoot, nullptr, libraryRoot + QStringLiteral("/Positions"));
    ImportTiming timing;
    QElapsedTimer sinceLastTurn;
    QTimer heartbeat;
    // An interval of 0 makes the timer fire on each turn of the event loop, so the gap between two
    // ticks is how long one turn kept this thread.
    heartbeat.setInterval(0);
    // The captured locals are declared before the timer and so outlive it, which matters because
    // the connection has no context object to end it sooner.
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        timing.longestStall = std::max(timing.longestStall, sinceLastTurn.nsecsElapsed() / 1e6);
        sinceLastTurn.restart();
    });
    heartbeat.start();

    QElapsedTimer timer;
    timer.start();
    sinceLastTurn.start();
    const QFuture<LocalBook> future = store.importAudiobook({ source });
    // The part of importAudiobook that runs before it returns blocks this thread without a tick,
    // so it is counted here as a stall of its own. The restart keeps it out of the next gap.
    timing.longestStall = std::max(timing.longestStall, sinceLastTurn.nsecsElapsed() / 1e6);
    sinceLastTurn.restart();
    while (!future.isFinished())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    QCoreApplication::processEvents(); // the result's own turn on the GUI thread
    timing.milliseconds = timer.nsecsElapsed() / 1e6;
    heartbeat.stop();
    // A future that failed or was cancelled is finished too; only the presence of a result shows
    // that the book was imported.
    if (future.resultCount() == 0)
        qFatal("import failed");
    return timing;
}

// Takes a copy, so sorting leaves the caller's list in round order. The list must not be empty.
// Three values 9, 4, 6 sort to 4, 6, 9 and index 1 gives 6; an even count gives the upper of the
// two middle values.
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (!AudioFixtures::available())
        qFatal("ffmpeg is needed to make the audiobook");
    QTemporaryDir work;
    const QString source = work.filePath(QStringLiteral("Auteur - Livre de 300 pistes"));
    QDir().mkpath(source);

    // One track of about 1 MB (65 s at 128 kbit/s), copied under 300 names.
    const QString model = work.filePath(QStringLiteral("model.mp3"));
    AudioFixtures::Recipe recipe;
    recipe.seconds = 65;
    recipe.bitrate = QStringLiteral("128k");
    recipe.tags = { { "title", "Piste" }, { "album", "Livre de 300 pistes" }, { "album_artist", "Auteur" } };
    recipe.coverPng = AudioFixtures::png(64);
    const QString failure = AudioFixtures::make(model, recipe);
    if (!failure.isEmpty())
        qFatal("%s", qPrintable(failure));
    for (int i = 1; i <= trackCount; ++i) {
        // The number is padded to three digits, 7 becoming "007 - Piste.mp3", so that sorting by
        // name keeps the tracks in numeric order.
        if (!QFile::copy(model,
                QDir(source).filePath(QStringLiteral("%1 - Piste.mp3").arg(i, 3, 10, QLatin1Char('0')))))
            qFatal("cannot build the folder");
    }
    const double megabytes = QFileInfo(model).size() * double(trackCount) / 1e6;

    // "quick" skips the slow ffprobe-per-file baseline (while tuning).
    const bool quick = app.arguments().contains(QStringLiteral("quick"));
    // The single 0 gives median(commands) a value to work on in a quick run. A full run clears it
    // so that only measured rounds count.
    QList<double> commands { 0 }, inProcess, imports, stalls;
    if (!quick)
        commands.clear();
    for (int round = 0; round < rounds; ++round) {
        const QString target = work.filePath(QStringLiteral("round%1").arg(round));
        if (!quick)
            commands.append(copyAndProbeWithCommands(source, target + QStringLiteral("-cp1")));
        inProcess.append(copyAndProbeInProcess(source, target + QStringLiteral("-cp2")));
        const ImportTiming timing = importOnce(source, target + QStringLiteral("-library"));
        imports.append(timing.milliseconds);
        stalls.append(timing.longestStall);
        // Removal happens outside the timed stretches and keeps at most one round's copies on
        // disk. In a quick run the -cp1 folder was never made, and removing it does nothing.
        for (const QString &suffix :
            { QStringLiteral("-cp1"), QStringLiteral("-cp2"), QStringLiteral("-library") })
            QDir(target + suffix).removeRecursively();
    }

    std::printf("audiobook of %d tracks, %.0f MB, median of %d rounds\n", trackCount, megabytes, rounds);
    std::printf("  cp -r + ffprobe per file:        %8.0f ms\n", median(commands));
    std::printf("  cp -r + libavformat per file:    %8.0f ms\n", median(inProcess));
    std::printf("  import (copy, tags, chapters):   %8.0f ms\n", median(imports));
    std::printf("  ratio to cp -r + libavformat:    %8.2f\n", median(imports) / median(inProcess));
    // The worst round is shown here, while the check below uses the median: stalls of 12, 60 and
    // 20 ms print 60 but are judged as 20.
    std::printf("  longest GUI-thread stall, worst round: %.1f ms\n",
        *std::max_element(stalls.cbegin(), stalls.cend()));
    bool pass = BenchReport::line("import of a 300-track audiobook vs cp -r + ffprobe per file",
        BenchReport::ratio(median(imports), median(commands)), "<= 1.5×",
        median(imports) <= 1.5 * median(commands));
    // The call stands to the left of && so that this line is reported even when the first check
    // failed.
    pass = BenchReport::line("longest GUI-thread stall while importing an audiobook, median of rounds",
               BenchReport::number(median(stalls), 1, "ms"), "< 50 ms", median(stalls) < 50)
        && pass;
    return pass ? 0 : 1;
}
