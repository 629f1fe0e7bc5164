// Gathering 2,500 narration segments from page 0 of a generated PDF, against
// pdftotext extracting the text of the pages they cover, in the same run.
#include "LirabelPlatform/pdf/PdfDocument.h"
#include "LirabelUI/narration/NarrationText.h"
#include "LirabelUI/reader/widgets/PDFNarrationSource.h"
#include "bench/reader/BenchSupport.h"

#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTextStream>

// Times the full gathering against pdftotext, then times page text and sentence cutting separately
// to show where the time goes.
int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sentences.pdf"));
    // Twenty short sentences per page, two per line.
    const bool written = BenchSupport::writeTextPdf(path, 200, [](int page) {
        QStringList lines;
        // Line i holds sentences 2i + 1 and 2i + 2, so the last line, i = 9, holds 19 and 20. The
        // 200 pages make 4,000 sentences, more than the 2,500 wanted.
        for (int i = 0; i < 10; ++i)
            lines << QStringLiteral("Voici la phrase %1 de la page %2. Elle est suivie de la phrase %3.")
                         .arg(2 * i + 1)
                         .arg(page + 1)
                         .arg(2 * i + 2);
        return lines;
    });
    if (!written)
        return 1;
    constexpr int runs = 7;
    QList<NarrationSegment> segments;
    const double ours = BenchSupport::medianMs(runs, [&] {
        segments = PDFNarrationSource::pdfNarrationSegments(path, 0, PDFNarrationSource::listeningLimit);
    });
    // last() below needs at least one segment.
    if (segments.isEmpty())
        return 1;
    // The locator holds a page index counted from 0, while pdftotext counts from 1: index 124
    // would become "-l 125", so both sides cover the same pages.
    const int lastPage = segments.last().locator->toInt();
    const double theirs = BenchSupport::medianCommandMs(
        runs, QStringLiteral("pdftotext"),
        {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QString::number(lastPage + 1), path,
         QStringLiteral("-")});
    // Where the time goes: page text with geometry, then sentence cutting.
    QStringList texts;
    // Opening the document is part of this time. Clearing texts in each run leaves one copy of
    // every page for the sentence timing that follows.
    const double textOnly = BenchSupport::medianMs(runs, [&] {
        texts.clear();
        auto document = PdfDocument::open(path);
        for (int page = 0; page <= lastPage; ++page)
            texts << document->text(page);
    });
    const double sentencesOnly = BenchSupport::medianMs(runs, [&] {
        for (const QString &text : texts)
            NarrationText::sentences(text);
    });
    QTextStream(stdout) << "  of which page text " << QString::number(textOnly, 'f', 1) << " ms, sentences "
                        << QString::number(sentencesOnly, 'f', 1) << " ms\n";
    QTextStream(stdout) << segments.size() << " segments from pages 1 to " << lastPage + 1 << "\n";
    // The verdict is not reflected in the exit code, which stays 0 here; 1 means the setup failed.
    BenchSupport::compare("2500 narration segments vs pdftotext of their pages", ours, theirs, 1.5);
    return 0;
}
