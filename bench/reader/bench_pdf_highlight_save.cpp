// Adding one highlight to a 100 MB PDF and saving it (atomically, with the
// changes), target under one second; and the longest stall of the reader's
// GUI thread while it highlights and saves that PDF in the background (the
// reader on screen with its page drawn, the window asking the document for
// its annotations every millisecond), target under one frame.
#include "LirabelPlatform/pdf/PdfDocument.h"
#include "LirabelUI/reader/widgets/pdfview/PdfView.h"
#include "LirabelUI/reader/widgets/PDFController.h"
#include "LirabelUI/reader/widgets/PDFReaderView.h"
#include "bench/BenchReport.h"
#include "bench/reader/BenchSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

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
    // Writes one numbered PDF object and records where it starts. The offset is appended before
    // the number is taken, so the first object is number 1; the calls below must keep their order,
    // since references such as "4 0 R" are written out by hand.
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
    // Object 6 bypasses the lambda so that its 100 MB body can be written in pieces; its offset
    // must therefore be recorded here, or the cross-reference table would lack an entry.
    offsets.append(file.pos());
    file.write("6 0 obj\n<< /Type /XObject /Subtype /Image /Width 5120 /Height 6826 /ColorSpace /DeviceRGB "
               "/BitsPerComponent 8 /Length " + QByteArray::number(imageBytes) + " >>\nstream\n");
    // One 1 MiB buffer is refilled 100 times, 262,144 random 32-bit words each time, so the whole
    // stream is never held in memory.
    QByteArray chunk(1024 * 1024, Qt::Uninitialized);
    for (qint64 written = 0; written < imageBytes; written += chunk.size()) {
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(chunk.data()), chunk.size() / 4);
        file.write(chunk);
    }
    file.write("\nendstream\nendobj\n");
    const qint64 xref = file.pos();
    // Seven entries: the free entry 0 that the format requires, then the six objects. Each entry
    // must be exactly 20 bytes, which is why offsets are padded to ten digits and a space precedes
    // the newline.
    file.write("xref\n0 7\n0000000000 65535 f \n");
    for (qint64 offset : offsets)
        file.write(QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n");
    file.write("trailer\n<< /Size 7 /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n");
    return file.error() == QFile::NoError;
}

} // namespace

// The longest GUI-thread stall (ms) while the reader highlights the page's
// text and saves it in the background; negative when a save failed.
double stallWhileSaving(PDFReaderView &reader, int round)
{
    // Selects all the text of page 0, highlights it through the controller and keeps the event
    // loop turning until the save reports back, while a timer on this same thread measures how
    // long the loop was held up.
    PdfView *view = reader.pdfView();
    PDFController *controller = reader.controller();
    QElapsedTimer waited;
    waited.start();
    // The page text may not be there yet, so events are processed for up to 10 s until it is.
    // Without text there is nothing to select, and the round counts as failed.
    while (!view->document()->hasPageText(0) && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    const int length = int(view->document()->pageText(0).text.size());
    if (length == 0)
        return -1;
    view->setSelection(PdfSelection::between(*view->document(), { 0, 0 }, { 0, length }));
    bool finished = false;
    bool written = false;
    // Connected before the highlight is requested, so an early report is not missed. The lambda
    // refers to locals of this function, hence the disconnect before returning.
    const auto connection = QObject::connect(controller, &PDFController::saveFinished, [&](bool ok) {
        finished = true;
        written = ok;
    });
    QElapsedTimer sinceTick;
    double longest = 0;
    // The timer is due every millisecond, so a late tick reveals a blocked thread: if something
    // holds the loop for 20 ms, the gap read at the next tick is about 20 ms.
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longest = std::max(longest, double(sinceTick.nsecsElapsed()) / 1e6);
        view->document()->annotations(0);
        sinceTick.restart();
    });
    sinceTick.start();
    ticker.start();
    controller->highlightSelection(round % 2 ? BookAnnotation::Tint::green : BookAnnotation::Tint::yellow);
    // No tick can fire while the call above occupies the thread, so its own duration is taken
    // here, and the clock restarts so that the next tick measures just the background part.
    longest = std::max(longest, double(sinceTick.nsecsElapsed()) / 1e6);
    sinceTick.restart();
    // waited has been running since the function began, so the 60 s include the time spent waiting
    // for the page text.
    while (!finished && waited.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 1);
    ticker.stop();
    QObject::disconnect(connection);
    return finished && written ? longest : -1;
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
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
    // Every run adds to the same open document and saves it again, so the file gains one highlight
    // per run. Round 0 draws at y 60 and round 4 at y 140, each under its own id.
    const double ms = BenchSupport::medianMs(runs, [&] {
        document->addHighlight(0, {QRectF(72, 60 + 20 * round, 200, 14), QColor(255, 204, 0, 115),
                                   QStringLiteral("A large document"), QStringLiteral("lirabel.highlight.bench%1").arg(round)});
        ++round;
        // save() stands first so that it still runs, and is still timed, after an earlier failure;
        // the other order would skip it.
        saved = document->save() && saved;
    });
    // Counts what really reached the file by opening it afresh. A failed open gives -1, which
    // can't equal the five runs expected below.
    auto reopened = PdfDocument::open(path);
    const int highlights = reopened ? int(reopened->annotations(0).size()) : -1;
    document.reset();
    reopened.reset();
    std::printf("%d highlights read back from the %lld MB file\n", highlights,
        QFileInfo(path).size() / (1024 * 1024));

    PDFReaderView reader({ 1, QUrl::fromLocalFile(path), QStringLiteral("PDF"), QStringLiteral("Grand") },
        nullptr, nullptr, true, {});
    reader.resize(900, 1100);
    // Measured from a reader already on screen, its page drawn: the window's
    // first frame is the opening's, not the save's.
    bool drawn = false;
    // Connected before show(), so that the first completed rendering is caught.
    QObject::connect(reader.pdfView(), &PdfView::renderingComplete, [&] { drawn = true; });
    reader.show();
    QElapsedTimer opening;
    opening.start();
    while (!drawn && opening.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    double stall = 0;
    // Keeps the worst of three rounds, tinted yellow, green, yellow. A failed round makes stall
    // negative, which ends the loop and fails the check below.
    for (int round = 0; round < 3 && stall >= 0; ++round) {
        const double longest = stallWhileSaving(reader, round);
        stall = longest < 0 ? longest : std::max(stall, longest);
    }

    using namespace BenchReport;
    bool pass = line("highlight + save of a 100 MB PDF, median of 5", number(ms, 1, "ms"), "< 1000 ms",
        saved && highlights == runs && ms < 1000);
    // pass comes last in the condition so that this line is reported even when the first target
    // was missed.
    pass = line("longest GUI-thread stall while a 100 MB PDF's highlight is saved", number(stall, 1, "ms"),
               "< 16 ms", stall >= 0 && stall < 16)
        && pass;
    return pass ? 0 : 1;
}
