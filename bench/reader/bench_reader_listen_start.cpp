// Starting to listen on page 500 of a generated 1,000-page PDF: the time from
// the listen request to the first synthesised PCM buffer, against gathering
// that page's sentences plus `espeak-ng -w` of its first sentence, measured in
// the same run.
#include "LirabelPlatform/pdf/PdfDocument.h"
#include "LirabelPlatform/speech/EspeakSpeechSynthesizer.h"
#include "LirabelUI/narration/SystemNarrator.h"
#include "LirabelUI/reader/widgets/PDFController.h"
#include "LirabelUI/reader/widgets/PDFNarrationSource.h"
#include "LirabelUI/reader/widgets/PDFReaderView.h"
#include "LirabelUI/reader/widgets/ReaderListening.h"
#include "bench/reader/BenchSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace {

// Takes a copy, so sorting leaves the caller's order alone. Six values give index 3, the upper of
// the middle two; an empty list is not allowed.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    // An output chosen by the caller is kept; the default is set before the application and any
    // audio object exist.
    if (qEnvironmentVariableIsEmpty("LIRABEL_AUDIO_OUTPUT"))
        qputenv("LIRABEL_AUDIO_OUTPUT", "null");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("thousand.pdf"));
    const bool written = BenchSupport::writeNumberedLinesPdf(path, 1000);
    if (!written)
        return 1;
    const ReadableFile file { 1, QUrl::fromLocalFile(path), QStringLiteral("PDF"), QStringLiteral("Mille") };
    PDFReaderView::NarrationSource source;
    PDFReaderView::Callbacks callbacks;
    // The reader hands over its narration source here, and every run below starts from it, so the
    // reader must outlive the loop.
    callbacks.onNarrationSource = [&](PDFReaderView::NarrationSource s) { source = std::move(s); };
    PDFReaderView reader(file, nullptr, nullptr, true, callbacks);
    reader.show();
    // Pages count from 0, so 499 is page 500, the same index the reference uses below.
    reader.controller()->goTo(499);
    QCoreApplication::processEvents();

    std::vector<double> ours;
    std::vector<double> reference;
    for (int run = 0; run < 7; ++run) {
        ReaderListening listening(file, nullptr, nullptr, nullptr, nullptr);
        QEventLoop loop;
        QElapsedTimer clock;
        double elapsed = -1;
        // Wraps the synthesizer so that its first audio stops the clock. The connection is made
        // before ownership moves to the narrator; it stays valid because the move transfers the
        // pointer, not the object. Using loop as context drops the connection when the run ends.
        listening.setNarratorFactory([&](const QList<NarrationSegment> &segments, const QString &language) {
            auto synthesizer = std::make_unique<EspeakSpeechSynthesizer>();
            QObject::connect(synthesizer.get(), &SpeechSynthesizer::firstAudio, &loop, [&] {
                elapsed = double(clock.nsecsElapsed()) / 1e6;
                loop.quit();
            });
            return std::make_unique<SystemNarrator>(segments, language, std::move(synthesizer));
        });
        // Bounds the wait at 30 s. If no audio came by then, elapsed is still -1 and the benchmark
        // stops with 1. The timer is tied to this loop, so it can't end a later run's.
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        clock.start();
        listening.start(source, ReaderNarration::Language::original);
        loop.exec();
        listening.stop();
        if (elapsed < 0)
            return 1;
        if (run > 0) // the first run loads the voice
            ours.push_back(elapsed);

        QElapsedTimer theirs;
        // The reference includes opening the PDF anew, cutting the page into sentences and letting
        // espeak-ng write the whole first sentence to a file, whereas the other side stops at its
        // first buffer.
        theirs.start();
        const auto document = PdfDocument::open(path);
        const QList<NarrationSegment> page
            = PDFNarrationSource::pdfPageSegments(document->text(499), 499, document->pageCount());
        QProcess espeak;
        espeak.start(QStringLiteral("espeak-ng"),
            { QStringLiteral("-v"), QStringLiteral("fr"), QStringLiteral("-w"),
                dir.filePath(QStringLiteral("out.wav")), page.first().text });
        espeak.waitForFinished(20000);
        // Run 0 is left out here too, so both medians rest on six values.
        if (run > 0)
            reference.push_back(double(theirs.nsecsElapsed()) / 1e6);
    }
    BenchSupport::compare("listen on page 500 to first PCM vs page sentences + espeak-ng -w", median(ours),
        median(reference), 1.5);
    return 0;
}
