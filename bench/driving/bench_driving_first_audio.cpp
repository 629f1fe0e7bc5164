// Time from DrivingMode::start() to the first synthesised PCM buffer for a
// chunk of 30 segments played translated with every translation already in
// the cache, against the same chunk's translated text played as a book in
// its own language, measured in the same run (target: ratio <= 1.2).
#include "LirabelPlatform/speech/EspeakSpeechSynthesizer.h"
#include "LirabelUI/driving/DrivingChunkTranslation.h"
#include "LirabelUI/driving/DrivingMode.h"
#include "LirabelUI/library/LibraryBook.h"
#include "LirabelUI/narration/NarrationPlayer.h"
#include "LirabelUI/narration/Narrator.h"
#include "LirabelUI/narration/SystemNarrator.h"
#include "LirabelUI/translation/TranslationCache.h"

#include "bench/BenchReport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace {

QString english(int i)
{
    return QStringLiteral("Sentence %1: the old fisherman walked down to the harbour to mend his nets.")
        .arg(i);
}

QString french(int i)
{
    return QStringLiteral("Phrase %1 : le vieux pêcheur est descendu au port pour réparer ses filets.")
        .arg(i);
}

// Both variants end in the same spoken French. With true the segments hold the English sentences,
// whose French is looked up in the cache; with false they hold that French directly. Segment 4 is
// thus english(4) or french(4), with locator "4" either way.
QList<NarrationSegment> segments(bool translatedSource)
{
    QList<NarrationSegment> list;
    for (int i = 0; i < 30; ++i) {
        NarrationSegment s;
        s.text = translatedSource ? english(i) : french(i);
        s.locator = QString::number(i);
        list.append(s);
    }
    return list;
}

// Takes a copy, so sorting leaves the caller's order alone. Nine timings give index 4, the fifth
// smallest; an empty list has no middle element and must not be passed.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// One run: a fresh mode over dir, the book started, timed to its first PCM buffer.
double firstAudioMilliseconds(
    const QTemporaryDir &dir, bool translated, const std::shared_ptr<TranslationCache> &cache)
{
    AppSettings settings(std::make_unique<QSettings>(dir.filePath("defaults.ini"), QSettings::IniFormat));
    // Every run over dir shares one settings file, so the untranslated run has to clear the
    // language explicitly or it would inherit fr-FR from the translated run before it.
    settings.setDrivingLanguage(translated ? std::optional(QStringLiteral("fr-FR")) : std::nullopt);
    ReadingLocationStore locations({}, std::nullopt, dir.filePath("Positions"));
    DigestStore digests(dir.filePath("Digests"));
    QEventLoop loop;
    QElapsedTimer clock;
    // Negative means no buffer yet, and is what the caller gets if the timeout ends the loop
    // first. The loop, the clock and this value are declared before the player because the
    // narrator's callback refers to them and they must outlive it.
    double elapsed = -1;
    NarrationPlayer player(
        &locations, &settings, [&](const QList<NarrationSegment> &list, const QString &language) {
            auto synthesizer = std::make_unique<EspeakSpeechSynthesizer>();
            // Connected before the synthesizer is moved into the narrator, while the pointer is
            // still held here.
            QObject::connect(synthesizer.get(), &SpeechSynthesizer::firstAudio, &loop, [&] {
                // Keeps the first buffer's time should the signal come again.
                if (elapsed < 0)
                    elapsed = clock.nsecsElapsed() / 1e6;
                loop.quit();
            });
            return std::make_unique<SystemNarrator>(list, language, std::move(synthesizer));
        });
    DrivingMode mode(&locations, &digests, &settings, &player, cache);
    LibraryBook book;
    book.id = 1;
    book.title = QStringLiteral("Livre");
    const QList<NarrationSegment> list = segments(translated);
    // The callback holds its own copy of the segments, so it doesn't depend on when the mode calls
    // it.
    mode.prepare(
        book, [list] { return DrivingItem::readySegments(list); },
        translated ? QStringLiteral("en-US") : QStringLiteral("fr-FR"), false);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    // Started after prepare(), so building the queue stays outside the measured time.
    clock.start();
    mode.start();
    loop.exec();
    mode.stop();
    return elapsed;
}

} // namespace

int main(int argc, char **argv)
{
    // A value set by the caller wins, so the benchmark can still be run on a real output.
    if (qEnvironmentVariableIsEmpty("LIRABEL_AUDIO_OUTPUT"))
        qputenv("LIRABEL_AUDIO_OUTPUT", "null");
    QCoreApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    QTextStream out(stdout);
    QTemporaryDir dir;
    auto cache = std::make_shared<TranslationCache>(dir.filePath("translations.json"));
    // The keys must be exactly the texts segments(true) produces, with the same target language
    // and engine, or the translated runs would measure misses.
    for (int i = 0; i < 30; ++i)
        cache->store(french(i), english(i), QStringLiteral("fr-FR"), DrivingChunkTranslation::engine());

    firstAudioMilliseconds(dir, false, cache); // starts the engine and loads the voice
    std::vector<double> plain;
    std::vector<double> translated;
    // The two kinds alternate so that a slow spell of the machine weighs on both medians alike.
    for (int i = 0; i < 9; ++i) {
        plain.push_back(firstAudioMilliseconds(dir, false, cache));
        translated.push_back(firstAudioMilliseconds(dir, true, cache));
    }
    const double reference = median(plain);
    const double ours = median(translated);
    out << "chunk of 30 segments, start() to first PCM buffer\n";
    out.flush();
    // With a reference of 50 ms, the translated chunk may take up to 60 ms.
    return BenchReport::line("chunk of 30 segments to first PCM, translated from the cache vs untranslated",
               BenchReport::ratio(ours, reference), "<= 1.2×", ours <= 1.2 * reference)
        ? 0
        : 1;
}
