// Not a test: Lirabel started as main.cpp starts it (its process end, the
// application and its window) in the throw-away home of its parent, the
// process-end journey:
//   process_end_child book.pdf defaults.ini [slow-disk]
// It opens the book from the desktop, reads it, turns two pages as the user
// does, prints "turned <page>" and goes on running until the process is
// asked to end. Any other outcome ends it with a message and status 2. On a
// slow disk, a write that takes seconds holds the place files' writer from
// before the pages turn.
#include "Lirabel/LirabelApplication.h"
#include "Lirabel/MainWindow.h"
#include "Lirabel/ProcessEnd.h"
#include "LirabelUI/core/FileWriteQueue.h"
#include "LirabelUI/reader/widgets/pdfview/PdfView.h"
#include "LirabelUI/reader/widgets/PDFController.h"
#include "LirabelUI/reader/widgets/PDFReaderView.h"
#include "LirabelUI/reader/widgets/ReaderView.h"

#include "tests/app/AppTestSupport.h"
#include "tests/app/ReaderJourney.h"

#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

[[noreturn]] void fail(const char *why)
{
    std::fprintf(stderr, "process_end_child: %s\n", why);
    std::fflush(stderr);
    std::_Exit(2);
}

void readAndTurnTwoPages(MainWindow &window, const QString &book, bool slowDisk)
{
    if (!AppTestSupport::showStarted(window))
        fail("the window did not start");
    window.openFiles({ book });
    ReaderView *reader = AppTestSupport::openOnlyBook(window);
    if (!reader)
        fail("the book did not open");
    if (slowDisk) {
        FileWriteQueue::shared().submit(QDir(QDir::tempPath()).filePath(QStringLiteral("slow-disk")),
            [] { std::this_thread::sleep_for(std::chrono::seconds(3)); });
    }
    PdfView *view = reader->pdfReader()->pdfView();
    PDFController *pdf = reader->pdfReader()->controller();
    for (int page = 1; page <= 2; ++page) {
        QTest::keyClick(view, Qt::Key_PageDown);
        if (!QTest::qWaitFor([&] { return pdf->currentPage() == page; }, 20000))
            fail("the page did not turn");
    }
    std::printf("turned %d\n", pdf->currentPage());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    ProcessEnd::catchSignalsFromNow();
    QApplication app(argc, argv);
    const bool slowDisk = argc == 4 && qstrcmp(argv[3], "slow-disk") == 0;
    if (argc != 3 && !slowDisk)
        fail("usage: process_end_child book.pdf defaults.ini [slow-disk]");
    QApplication::setOrganizationName(QStringLiteral("Lirabel"));
    QApplication::setApplicationName(QStringLiteral("Lirabel"));
    // The parent's home, as its fixture sees it.
    QStandardPaths::setTestModeEnabled(true);
    const QString book = QString::fromLocal8Bit(argv[1]);

    ProcessEnd end;
    LirabelApplication lirabel(
        std::make_unique<QSettings>(QString::fromLocal8Bit(argv[2]), QSettings::IniFormat));
    lirabel.settings()->setHasCompletedWelcome(true);
    MainWindow window(&lirabel, AppTestSupport::quietWindow());
    window.resize(1280, 800);
    end.follow(&window);
    QTimer::singleShot(0, &window, [&window, book, slowDisk] { readAndTurnTwoPages(window, book, slowDisk); });
    return app.exec();
}
