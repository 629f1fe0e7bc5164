// Adding one highlight to a 100 MB PDF and saving it (atomically, with the
// changes), target under one second.
#include "LirabelPlatform/pdf/PdfDocument.h"
#include "bench/reader/BenchSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

// One page that carries (without drawing it) a 100 MB image stream.
bool writeLargePdf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const qint64 imageBytes = 100LL * 1024 * 1024;
    const QByteArray content = "BT /F1 12 Tf 72 720 Td (A large document) Tj ET";
    QList<qint64> offsets;
    auto object = [&](const QByteArray &body) {
        offsets.append(file.pos());
        file.write(QByteArray::number(offsets.size()) + " 0 obj\n" + body + "\nendobj\n");
    };
    file.write("%PDF-1.6\n");
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> "
           "/XObject << /Im1 6 0 R >> >> >>");
    object("<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream");
    object("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    offsets.append(file.pos());
    file.write("6 0 obj\n<< /Type /XObject /Subtype /Image /Width 5120 /Height 6826 /ColorSpace /DeviceRGB "
               "/BitsPerComponent 8 /Length " + QByteArray::number(imageBytes) + " >>\nstream\n");
    QByteArray chunk(1024 * 1024, Qt::Uninitialized);
    for (qint64 written = 0; written < imageBytes; written += chunk.size()) {
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(chunk.data()), chunk.size() / 4);
        file.write(chunk);
    }
    file.write("\nendstream\nendobj\n");
    const qint64 xref = file.pos();
    file.write("xref\n0 7\n0000000000 65535 f \n");
    for (qint64 offset : offsets)
        file.write(QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n");
    file.write("trailer\n<< /Size 7 /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n");
    return file.error() == QFile::NoError;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("large.pdf"));
    if (!writeLargePdf(path))
        return 1;
    auto document = PdfDocument::open(path);
    if (!document)
        return 1;
    constexpr int runs = 5;
    int round = 0;
    bool saved = true;
    const double ms = BenchSupport::medianMs(runs, [&] {
        document->addHighlight(0, {QRectF(72, 60 + 20 * round, 200, 14), QColor(255, 204, 0, 115),
                                   QStringLiteral("A large document"), QStringLiteral("lirabel.highlight.bench%1").arg(round)});
        ++round;
        saved = document->save() && saved;
    });
    auto reopened = PdfDocument::open(path);
    const int highlights = reopened ? int(reopened->annotations(0).size()) : -1;
    QTextStream(stdout) << "highlight + save of a " << QFileInfo(path).size() / (1024 * 1024) << " MB PDF: median "
                        << QString::number(ms, 'f', 1) << " ms over " << runs << " saves (target < 1000 ms); "
                        << highlights << " highlights read back\n";
    return saved && highlights == runs ? 0 : 1;
}
