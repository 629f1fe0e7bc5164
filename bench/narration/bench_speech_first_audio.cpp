// Time from SystemNarrator::start() to the first synthesised PCM buffer for a
// 30-word French sentence, against `espeak-ng -w` writing the same sentence
// to a file, measured in the same run.
#include "LirabelPlatform/speech/EspeakSpeechSynthesizer.h"
#include "LirabelUI/narration/SystemNarrator.h"
#include "bench/BenchReport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace {

// Each measurement builds a new synthesizer and narrator, starts it and runs an event loop until
// the first audio signal or a time-out. main takes one cold measurement, which is only printed,
// then alternates nine narrator runs with nine runs of the command, so both meet a similar machine
// load. The exit code is 0 when the narrator's median is at most 1.1 times the command's.
const QString sentence = QStringLiteral(
    "Ce matin, le vieux pêcheur est descendu jusqu'au port pour réparer ses filets avant que la tempête annoncée "
    "par la radio ne vienne frapper la côte et les maisons du village.");

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Returns -1 when no audio came before the time-out. Building the objects is not timed, as the
// clock starts just before start().
double firstAudioMilliseconds()
{
    auto synthesizer = std::make_unique<EspeakSpeechSynthesizer>();
    // Kept because ownership moves to the narrator below, while the signal still has to be
    // connected.
    EspeakSpeechSynthesizer *raw = synthesizer.get();
    NarrationSegment segment;
    segment.text = sentence;
    SystemNarrator narrator({segment}, "fr-FR", std::move(synthesizer));
    QEventLoop loop;
    QElapsedTimer clock;
    double elapsed = -1;
    // With the loop as context, the connection ends when the loop is destroyed, which happens
    // before the narrator goes, so a late signal cannot reach locals that are gone.
    QObject::connect(raw, &SpeechSynthesizer::firstAudio, &loop, [&] {
        elapsed = clock.nsecsElapsed() / 1e6;
        loop.quit();
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    clock.start();
    narrator.start(std::nullopt);
    loop.exec();
    narrator.stop();
    return elapsed;
}

// Covers launching the process and writing the whole sentence, not just its first buffer.
double espeakCommandMilliseconds(const QString &wavPath)
{
    QElapsedTimer clock;
    clock.start();
    QProcess process;
    process.start(QStringLiteral("espeak-ng"), {QStringLiteral("-v"), QStringLiteral("fr"), QStringLiteral("-w"), wavPath, sentence});
    process.waitForFinished(20000);
    return clock.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("LIRABEL_AUDIO_OUTPUT"))
        qputenv("LIRABEL_AUDIO_OUTPUT", "null");
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTemporaryDir dir;
    out << "sentence words: " << sentence.split(u' ', Qt::SkipEmptyParts).size() << "\n";
    const double cold = firstAudioMilliseconds(); // starts the engine and loads the French voice
    std::vector<double> ours;
    std::vector<double> command;
    for (int i = 0; i < 9; ++i) {
        ours.push_back(firstAudioMilliseconds());
        command.push_back(espeakCommandMilliseconds(dir.filePath(QStringLiteral("out.wav"))));
    }
    const double warm = median(ours);
    const double reference = median(command);
    out << "start() to first PCM buffer, first narrator of the process: " << cold << " ms\n";
    out << "start() to first PCM buffer, median of 9: " << warm << " ms\n";
    out.flush();
    // With a command median of 40 ms, the narrator may take up to 44 ms.
    return BenchReport::line("30-word sentence, start() to first PCM vs espeak-ng -w",
               BenchReport::ratio(warm, reference), "<= 1.1×", warm <= 1.1 * reference)
        ? 0
        : 1;
}
