// Opening a generated 1,000-page PDF and rendering its first page at 150 dpi,
// against poppler's own pdftoppm doing the same in the same run.
#include "LirabelPlatform/pdf/PdfDocument.h"
#include "bench/reader/BenchSupport.h"

#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTextStream>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("thousand.pdf"));
    const bool written = BenchSupport::writeNumberedLinesPdf(path, 1000);
    if (!written)
        return 1;
    constexpr int runs = 15;
    int width = 0;
    const double ours = BenchSupport::medianMs(runs, [&] {
        auto document = PdfDocument::open(path);
        width = document ? document->render(0, 150).width() : 0;
    });
    const double theirs = BenchSupport::medianCommandMs(
        runs, QStringLiteral("pdftoppm"),
        {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-r"),
         QStringLiteral("150"), path, dir.filePath(QStringLiteral("out"))});
    QTextStream(stdout) << "first page image width " << width << " px\n";
    BenchSupport::compare("open + first page of 1000 at 150 dpi vs pdftoppm", ours, theirs, 1.2);
    return width > 0 ? 0 : 1;
}
