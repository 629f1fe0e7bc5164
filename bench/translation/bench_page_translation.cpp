// Translating a page of 60 English rows into Spanish with Apertium: our
// whole road (pane controller, driver, session, batch, answers applied to the
// page, cache saved) against one "apertium eng-spa" process over the same 60
// lines joined. Target: ours at most 1.3 times the single process. Rounds
// alternate between the two, and medians are compared.
#include "LirabelUI/translation/BilingualPage.h"
#include "LirabelUI/translation/LanguageDetection.h"
#include "LirabelUI/translation/TranslationPaneController.h"
#include "bench/BenchReport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {
constexpr int rows = 60;
constexpr int rounds = 9;

const QStringList sentences { "The old house at the end of the lane had stood empty for many years.",
    "Every morning the postman walked past the rusty gate without stopping.",
    "One day a light appeared in the attic window.",
    "The children of the village began to tell stories about ghosts.",
    "Mary, who was afraid of nothing, decided to go and see for herself.",
    "She pushed the door, which creaked for a long time in the silence." };

QStringList pageLines(int round)
{
    QStringList lines;
    for (int i = 0; i < rows; ++i)
        lines << QStringLiteral("%1 (%2, %3)").arg(sentences[i % sentences.size()]).arg(round).arg(i);
    return lines;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double timeSingleProcess(const QStringList &lines)
{
    QElapsedTimer timer;
    timer.start();
    QProcess process;
    process.start(QStringLiteral("apertium"), { QStringLiteral("-u"), QStringLiteral("eng-spa") });
    process.waitForStarted();
    process.write(lines.join(QLatin1Char('\n')).toUtf8());
    process.closeWriteChannel();
    process.waitForFinished(120000);
    return double(timer.nsecsElapsed()) / 1e6;
}

double timeOurs(
    const std::shared_ptr<OnDeviceTranslator> &translator, const QStringList &lines, const QString &folder)
{
    auto cache = std::make_shared<TranslationCache>(folder + QStringLiteral("/translations.json"));
    BilingualPage page(cache, QStringLiteral("es"), QStringLiteral("apple.translation"));
    QList<NarrationSegment> segments;
    for (const QString &line : lines) {
        NarrationSegment segment;
        segment.text = line;
        segments << segment;
    }
    QElapsedTimer timer;
    timer.start();
    TranslationPaneController controller(&page, translator);
    controller.shown();
    // Waits without spinning, so the measure leaves the processor to Apertium.
    QEventLoop loop;
    const auto finishedOrFailed = [&] {
        if (page.failure() || (!page.rows().isEmpty() && !page.isWorking() && page.pendingRows().isEmpty()))
            loop.quit();
    };
    QObject::connect(&page, &BilingualPage::isWorkingChanged, &loop, finishedOrFailed);
    QObject::connect(&page, &BilingualPage::failureChanged, &loop, finishedOrFailed);
    page.load(segments);
    loop.exec();
    if (page.failure()) {
        std::printf("failed: %s\n", qPrintable(*page.failure()));
        return -1;
    }
    return double(timer.nsecsElapsed()) / 1e6;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    QList<double> single, ours;
    // One translator for the whole run, as the application keeps one: its list of
    // installed pairs ("apertium -l", read once) is read here, outside the timing.
    const std::shared_ptr<OnDeviceTranslator> translator = makeApplicationTranslator();
    translator->status(QStringLiteral("en"), QStringLiteral("es"));
    timeSingleProcess(pageLines(0)); // warm the disk cache for both
    for (int round = 1; round <= rounds; ++round) {
        single << timeSingleProcess(pageLines(round));
        ours << timeOurs(translator, pageLines(round), dir.filePath(QString::number(round)));
    }
    const double a = median(single), b = median(ours);
    std::printf("one apertium eng-spa over %d lines: median %.1f ms\n", rows, a);
    std::printf("our page of %d rows, translated, applied and saved: median %.1f ms\n", rows, b);
    return BenchReport::line("page of 60 rows translated, applied and saved vs one apertium eng-spa",
               BenchReport::ratio(b, a), "<= 1.30×", b <= 1.3 * a)
        ? 0
        : 1;
}
