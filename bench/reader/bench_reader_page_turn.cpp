// Turning pages in the reader's PDF view of a generated 1,000-page PDF: the
// time from a page-turn key to the new page painted, against pdftoppm
// rendering that page at the same size in the same run, and the longest
// stall of the GUI thread while paging through 100 pages.
#include "LirabelPlatform/pdf/PdfDocument.h"
#include "LirabelPlatform/pdf/view/PdfView.h"
#include "LirabelUI/reader/widgets/PDFController.h"
#include "LirabelUI/reader/widgets/PDFReaderView.h"
#include "bench/reader/BenchSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace {

// Turns one page with the keyboard and returns the milliseconds until every
// visible tile of the new page has been painted.
double turnPage(PdfView *view, bool &painted)
{
    QElapsedTimer clock;
    clock.start();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
    QApplication::sendEvent(view, &press);
    painted = false;
    bool complete = false;
    const auto connection = QObject::connect(view, &PdfView::renderingComplete, [&] { complete = true; });
    view->viewport()->repaint();
    while (!complete && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    QObject::disconnect(connection);
    painted = complete;
    return double(clock.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("thousand.pdf"));
    const bool written = BenchSupport::writeTextPdf(path, 1000, [](int page) {
        QStringList lines;
        for (int i = 0; i < 45; ++i)
            lines << QStringLiteral(
                "Page %1, ligne %2 : un texte assez long pour remplir la largeur de la page.")
                         .arg(page + 1)
                         .arg(i + 1);
        return lines;
    });
    if (!written)
        return 1;

    PDFReaderView reader({ 1, QUrl::fromLocalFile(path), QStringLiteral("PDF"), QStringLiteral("Mille") },
        nullptr, nullptr, true, {});
    reader.resize(900, 1100);
    reader.show();
    PdfView *view = reader.pdfView();
    bool painted = false;
    turnPage(view, painted); // the first page's renderer warms up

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
    std::vector<double> turns;
    ticker.start();
    sinceTick.restart();
    for (int i = 0; i < 100; ++i) {
        turns.push_back(turnPage(view, painted));
        if (!painted)
            return 1;
    }
    ticker.stop();
    std::sort(turns.begin(), turns.end());
    const double ours = turns[turns.size() / 2];

    const QSizeF size = view->layout().pageRect(view->currentPage()).size() * view->devicePixelRatioF();
    const QString page = QString::number(view->currentPage() + 1);
    const double theirs = BenchSupport::medianCommandMs(15, QStringLiteral("pdftoppm"),
        { QStringLiteral("-f"), page, QStringLiteral("-l"), page, QStringLiteral("-scale-to-x"),
            QString::number(qRound(size.width())), QStringLiteral("-scale-to-y"),
            QString::number(qRound(size.height())), path, dir.filePath(QStringLiteral("out")) });
    QTextStream(stdout) << "page " << qRound(size.width()) << "×" << qRound(size.height()) << " px\n";
    BenchSupport::compare("page-turn key to page painted vs pdftoppm of that page", ours, theirs, 1.5);
    QTextStream(stdout) << "longest GUI-thread stall over 100 page turns: " << longestStall
                        << " ms (target < 50 ms) " << (longestStall < 50 ? "PASS" : "FAIL") << "\n";
    return 0;
}
