// The application's memory after 100 connection changes, against after the
// first (target: within 10 %). Each connection's cover provider is filled
// with 300 covers of 10 kB, as scrolling a library does, while the main
// window shows the library.
#include "bench/BenchReport.h"

#include "Lirabel/LirabelApplication.h"
#include "Lirabel/MainWindow.h"
#include "LirabelPlatform/desktop/UrlOpener.h"
#include "LirabelUI/library/CoverProvider.h"
#include "LirabelUI/library/LibraryBook.h"
#include "LirabelUI/library/LocalLibraryFiles.h"
#include "LirabelUI/library/LocalLibraryStore.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>

#include <cstdio>
#include <unistd.h>

namespace {

// At 10 kB a cover this is about 3 MB for each connection, so providers whose covers all stayed
// behind would hold about 300 MB after 100 changes, far beyond the 10 % target.
constexpr int coverCount = 300;
constexpr int changes = 100;

// Resident memory in MB.
double residentMB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    // A first reading of 0 is turned by main into 100 % growth, which misses the target.
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    // The second field counts resident pages, so it is multiplied by the page size: 25,600 pages
    // of 4,096 bytes are 100 MB.
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

// Starts all the lookups before waiting for the first, then returns once each has finished, so no
// lookup is still running when main reads the memory.
void fillCovers(CoverProvider &covers)
{
    QList<QFuture<QByteArray>> lookups;
    for (int i = 1; i <= coverCount; ++i) {
        LibraryBook book;
        // The ids run from -1 to -300, the same ones main uses to name the cover files.
        book.id = -i;
        book.origin = LibraryBook::Origin::local;
        lookups.append(covers.cover(book));
    }
    for (QFuture<QByteArray> &lookup : lookups)
        lookup.waitForFinished();
}

} // namespace

int main(int argc, char **argv)
{
    // Declared before the application and the window, so the folder is removed only after both are
    // destroyed.
    QTemporaryDir home;
    // These are set before the application objects exist, so that paths derived from them fall in
    // the temporary folder and not in the user's own.
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/cache")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    QApplication qtApp(argc, argv);
    LirabelApplication app(std::make_unique<QSettings>(home.filePath("defaults.ini"), QSettings::IniFormat));
    MainWindow::Options options;
    options.opener = std::make_shared<FunctionUrlOpener>([](const QUrl &) { return false; });
    options.checkForUpdates = false;
    MainWindow window(&app, options);

    const QString covers = app.localLibrary()->coversDirectory();
    // Opening a file for writing does not create its parent folders.
    QDir().mkpath(covers);
    for (int i = 1; i <= coverCount; ++i) {
        QFile file(LocalLibraryFiles::coverPath(covers, -i));
        QByteArray bytes(10 * 1024, '\0');
        for (char &byte : bytes)
            byte = char(QRandomGenerator::global()->bounded(256));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
            std::printf("FAIL connection changes: cannot write the covers in %s\n", qPrintable(covers));
            return 1;
        }
    }

    double afterFirst = 0;
    for (int change = 1; change <= changes; ++change) {
        // The provider is asked of the application again after each change, since one kept from
        // before the loop would belong to an earlier connection.
        app.applyConnection();
        fillCovers(*app.covers());
        QCoreApplication::processEvents();
        if (change == 1)
            afterFirst = residentMB();
    }
    // Tasks in the global pool may post events to this thread as they end, so the events are
    // processed after the wait and before the last reading.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    const double afterAll = residentMB();
    // From 120 MB to 129 MB is 7.5 % and passes, while 135 MB is 12.5 % and fails. Memory that
    // shrinks gives a negative figure, which passes.
    const double growth = afterFirst > 0 ? (afterAll - afterFirst) / afterFirst * 100.0 : 100.0;
    std::printf("resident memory after the first connection: %.1f MB, after %d: %.1f MB\n", afterFirst,
        changes, afterAll);
    return BenchReport::line("memory after 100 connection changes against after the first",
               BenchReport::number(growth, 1, "%"), "within 10 %", growth <= 10.0)
        ? 0
        : 1;
}
