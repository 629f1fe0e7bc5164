// Opening a 300-track audiobook in its player screen and pressing play, to the
// first audio the player produces, against libmpv alone opening and starting
// the first track, measured in the same run. Also the longest the GUI thread
// went without serving its event loop while the screen loaded (BENCH_TRACE=1
// prints every stall over 5 ms).
#include "LirabelPlatform/audio/MpvAudioPlayer.h"
#include "LirabelUI/core/AppSettings.h"
#include "LirabelUI/core/ReadingLocationStore.h"
#include "LirabelUI/library/Audiobook.h"
#include "LirabelUI/library/widgets/AudiobookView.h"
#include "LirabelUI/narration/AudioFileNarrator.h"

#include "bench/BenchReport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int trackCount = 300;
constexpr int runs = 15;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// 300 copies of one short mp3 and the sidecar an import writes.
bool makeBook(const QString &folder)
{
    const QString first = QDir(folder).filePath(QStringLiteral("001.mp3"));
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
        { "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=4", "-b:a", "64k", first });
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
        return false;
    Audiobook book;
    for (int i = 0; i < trackCount; ++i) {
        const QString name = QStringLiteral("%1.mp3").arg(i + 1, 3, 10, QLatin1Char('0'));
        if (i > 0 && !QFile::copy(first, QDir(folder).filePath(name)))
            return false;
        book.tracks.append({ name, QStringLiteral("Chapitre %1").arg(i + 1), 4.0, std::nullopt });
    }
    book.write(folder);
    return true;
}

// Spins the event loop until done() holds, polling on every turn, and
// records the longest gap between two turns. done() gives the playback time
// it saw (negative: no audio yet); the audio began that long before the poll
// saw it, so a poll delayed by the screen's own painting is not counted.
struct Watch {
    QElapsedTimer clock;
    double firstAudio = -1;
    double longestGap = 0;

    void run(const std::function<double()> &played)
    {
        QEventLoop loop;
        QTimer poll;
        poll.setInterval(0);
        qint64 last = 0; // building and showing the screen count as a stall too
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            const qint64 now = clock.nsecsElapsed();
            longestGap = std::max(longestGap, (now - last) / 1e6);
            if (qEnvironmentVariableIsSet("BENCH_TRACE") && (now - last) > 5000000)
                std::fprintf(stderr, "gap %.1f ms ending at %.1f ms\n", (now - last) / 1e6, now / 1e6);
            last = now;
            const double seconds = played();
            if (seconds > 0) {
                firstAudio = now / 1e6 - seconds * 1000;
                loop.quit();
            }
        });
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        poll.start();
        loop.exec();
    }
};

double mpvAlone(const QString &folder)
{
    Watch watch;
    watch.clock.start();
    MpvAudioPlayer player;
    player.load(QUrl::fromLocalFile(QDir(folder).filePath(QStringLiteral("001.mp3"))));
    player.play(1.0);
    watch.run([&] { return player.currentTime(); });
    return watch.firstAudio;
}

std::pair<double, double> screen(
    const QString &folder, AppSettings *settings, ReadingLocationStore *locations)
{
    QPointer<MpvAudioPlayer> audio;
    AudiobookPlayback::Services services;
    services.settings = settings;
    services.locations = locations;
    // The default narrator, keeping a look at its libmpv player.
    services.makeNarrator = [&audio](const QList<NarrationSegment> &segments, const QString &) {
        auto player = std::make_unique<MpvAudioPlayer>();
        audio = player.get();
        return std::unique_ptr<Narrator>(std::make_unique<AudioFileNarrator>(segments, std::move(player)));
    };
    bool loaded = false;
    services.routeIntents = [&loaded](const std::optional<VoiceIntentHandlers> &handlers) {
        if (handlers)
            loaded = true;
    };
    LibraryBook book;
    book.id = -1;
    book.title = QStringLiteral("Trois cents pistes");
    Watch watch;
    watch.clock.start();
    AudiobookView view(-1, folder, book, std::move(services));
    view.show();
    bool pressed = false;
    watch.run([&] {
        if (loaded && !pressed) {
            pressed = true;
            view.playback()->togglePlayPause(); // the user's first press on play
        }
        return audio ? audio->currentTime() : -1.0;
    });
    view.reject();
    return { watch.firstAudio, watch.longestGap };
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("LIRABEL_AUDIO_OUTPUT"))
        qputenv("LIRABEL_AUDIO_OUTPUT", "null");
    QApplication app(argc, argv);
    QTextStream out(stdout);
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("book"));
    if (!QDir().mkpath(folder) || !makeBook(folder)) {
        out << "cannot make the audiobook (ffmpeg)\n";
        return 1;
    }
    AppSettings settings(
        std::make_unique<QSettings>(dir.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat));
    ReadingLocationStore locations(
        ServerCapabilities {}, std::nullopt, dir.filePath(QStringLiteral("positions")));

    // One warm-up of each, so that neither pays for the first load of libmpv's decoders.
    mpvAlone(folder);
    screen(folder, &settings, &locations);
    std::vector<double> alone, opened, gaps;
    for (int i = 0; i < runs; ++i) {
        alone.push_back(mpvAlone(folder));
        const auto [first, gap] = screen(folder, &settings, &locations);
        opened.push_back(first);
        gaps.push_back(gap);
    }
    const double ratio = median(opened) / median(alone);
    const double worstGap = *std::max_element(gaps.begin(), gaps.end());
    out.flush();
    const std::string what = "audiobook screen of " + std::to_string(trackCount)
        + " tracks to first audio vs libmpv alone on the first track";
    bool pass = BenchReport::line(
        what, BenchReport::ratio(median(opened), median(alone)), "<= 1.30×", ratio <= 1.3);
    pass = BenchReport::line("longest GUI-thread stall while loading an audiobook",
               BenchReport::number(worstGap, 1, "ms"), "<= 50 ms", worstGap <= 50)
        && pass;
    return pass ? 0 : 1;
}
