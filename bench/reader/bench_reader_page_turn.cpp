// Turning pages in the reader's PDF view of a generated 1,000-page PDF, once
// the reader has been open a second: the time from a page-turn key to the
// new page painted (target one frame, 16 ms), the time from a jump to a
// random page to that page painted against pdftoppm rendering the same page
// at the same size in the same run, and the longest stall of the GUI thread
// while paging.
#include "LirabelPlatform/pdf/PdfDocument.h"
#include "LirabelUI/reader/widgets/pdfview/PdfView.h"
#include "LirabelUI/reader/widgets/PDFController.h"
#include "LirabelUI/reader/widgets/PDFReaderView.h"
#include "bench/BenchReport.h"
#include "bench/reader/BenchSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

// Runs act and returns the milliseconds until every visible tile of the
// page it shows has been painted; negative when that never happens.
double untilPainted(PdfView *view, const std::function<void()> &act)
{
    QElapsedTimer clock;
    clock.start();
    act();
    bool complete = false;
    const auto connection = QObject::connect(view, &PdfView::renderingComplete, [&] { complete = true; });
    view->viewport()->repaint();
    while (!complete && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    QObject::disconnect(connection);
    return complete ? double(clock.nsecsElapsed()) / 1e6 : -1;
}

double turn(PdfView *view, Qt::Key key)
{
    return untilPainted(view, [&] {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(view, &press);
    });
}

// Lets the view work as a reader reading the page would: until the pages
// around it are rendered, at most a second.
void read(PdfView *view)
{
    QElapsedTimer clock;
    clock.start();
    const int page = view->currentPage();
    auto ready = [&](int p) { return p < 0 || p >= view->document()->pageCount() || view->isPageReady(p); };
    while (!(ready(page - 1) && ready(page + 1)) && clock.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double percentile90(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() * 9 / 10];
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("thousand.pdf"));
    const bool written = BenchSupport::writeNumberedLinesPdf(path, 1000);
    if (!written)
        return 1;

    PDFReaderView reader({ 1, QUrl::fromLocalFile(path), QStringLiteral("PDF"), QStringLiteral("Mille") },
        nullptr, nullptr, true, {});
    reader.resize(900, 1100);
    reader.show();
    PdfView *view = reader.pdfView();
    if (untilPainted(view, [] {}) < 0)
        return 1;
    // The reader has been open a second.
    QElapsedTimer opened;
    opened.start();
    while (opened.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);

    // The longest gap between ticks of a 1 ms timer is the longest stall.
    QElapsedTimer sinceTick;
    sinceTick.start();
    double longestStall = 0;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestStall = std::max(longestStall, double(sinceTick.nsecsElapsed()) / 1e6);
        sinceTick.restart();
    });
    std::vector<double> forward;
    std::vector<double> backward;
    ticker.start();
    sinceTick.restart();
    for (int i = 0; i < 100; ++i) {
        read(view);
        const double ms = turn(view, i < 60 ? Qt::Key_PageDown : Qt::Key_PageUp);
        if (ms < 0)
            return 1;
        (i < 60 ? forward : backward).push_back(ms);
    }
    ticker.stop();

    // Jumps to random pages, each once the pages around the current one are
    // rendered, against pdftoppm of the same pages at the same size.
    QRandomGenerator random(27);
    std::vector<double> jumps;
    std::vector<double> references;
    const QSizeF size = view->layout().pageRect(view->currentPage()).size() * view->devicePixelRatioF();
    for (int i = 0; i < 15; ++i) {
        read(view);
        const int page = 100 + int(random.bounded(800));
        const double ms = untilPainted(view, [&] { reader.controller()->goTo(page); });
        if (ms < 0 || view->currentPage() != page)
            return 1;
        jumps.push_back(ms);
        const QString number = QString::number(page + 1);
        references.push_back(BenchSupport::medianCommandMs(1, QStringLiteral("pdftoppm"),
            { QStringLiteral("-f"), number, QStringLiteral("-l"), number, QStringLiteral("-scale-to-x"),
                QString::number(qRound(size.width())), QStringLiteral("-scale-to-y"),
                QString::number(qRound(size.height())), path, dir.filePath(QStringLiteral("out")) }));
    }

    using namespace BenchReport;
    std::printf("page %d×%d px; 90th percentile of turns: next %.1f ms, previous %.1f ms\n",
        qRound(size.width()), qRound(size.height()), percentile90(forward), percentile90(backward));
    bool pass = line("next page, key to page painted", number(median(forward), 1, "ms"), "<= 16 ms",
        median(forward) <= 16);
    pass = line("previous page, key to page painted", number(median(backward), 1, "ms"), "<= 16 ms",
               median(backward) <= 16)
        && pass;
    pass = line("random page, jump to page painted vs pdftoppm of that page",
               ratio(median(jumps), median(references)), "<= 1.0×", median(jumps) <= median(references))
        && pass;
    pass = line("longest GUI-thread stall over 100 page turns", number(longestStall, 1, "ms"), "< 50 ms",
               longestStall < 50)
        && pass;
    return pass ? 0 : 1;
}
