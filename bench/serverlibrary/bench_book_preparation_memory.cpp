// Peak memory of preparing a 200 MB book: the file is downloaded from a
// loopback server that streams it, written atomically and recorded. The
// process's peak resident size is compared with the file's size: one copy
// of the body in memory reads as a ratio near 1.
#include "CalibreKit/URLSessionTransport.h"
#include "LirabelUI/library/BookPreparation.h"
#include "LirabelUI/library/DownloadedBookStore.h"
#include "bench/BenchReport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <sys/resource.h>

#include <cstdio>

namespace {

// 200 × 1024 × 1024 is 209,715,200 bytes. The same number tells the server how much to stream and
// is checked against the finished file's size.
constexpr qint64 bookBytes = 200LL * 1024 * 1024;

// The kernel's figure is a high-water mark for the whole life of the process and never falls, so a
// reading covers everything that ran before it.
double peakResidentMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
}

// Takes the number out of the VmRSS line: "VmRSS:  51200 kB" loses its six-character prefix, is
// trimmed to "51200 kB", and its first word divided by 1024 gives 50 MiB. Returns 0 when the file
// can't be opened or has no such line, which would make the growth equal to the whole peak.
double currentResidentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    QProcess server;
    server.start(QStringLiteral("python3"), {QStringLiteral(LIRABEL_STREAM_SERVER), QString::number(bookBytes)});
    // The server's first output line is its port, so waiting for output also waits until the
    // address is known.
    if (!server.waitForReadyRead(20000)) {
        std::fprintf(stderr, "stream server did not start\n");
        return 1;
    }
    const int port = server.readLine().trimmed().toInt();

    CalibreKit::CalibreClient client(
        CalibreKit::CalibreServer{QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)), std::nullopt, std::nullopt},
        std::make_shared<CalibreKit::URLSessionTransport>(30.0));
    const BookFileStore files(dir.filePath(QStringLiteral("Books")));
    DownloadedBookStore downloads(files, dir.filePath(QStringLiteral("Downloaded")));
    LibraryBook book;
    book.id = 1;
    book.title = QStringLiteral("Gros livre");
    book.formats = {QStringLiteral("PDF")};

    // Read once the client and the stores exist, so their memory is not charged to the
    // preparation. The server is a separate process and does not count either.
    const double baseline = currentResidentMiB();
    const double peakBefore = peakResidentMiB();
    BookPreparation preparation(book, client, QStringLiteral("lib"), files, ServerCapabilities::all(), std::nullopt,
                                &downloads);
    QElapsedTimer timer;
    timer.start();
    preparation.start();
    // Leaves only when the phase is no longer busy and no work remains; there is no time limit.
    while (preparation.phase().isBusy() || preparation.hasWork())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const double seconds = timer.nsecsElapsed() / 1e9;
    const double peak = peakResidentMiB();

    // Closing the server's standard input is the only signal to end sent before the wait of at
    // most five seconds.
    server.closeWriteChannel();
    server.waitForFinished(5000);

    if (preparation.phase().kind != BookPreparation::Phase::Kind::ready) {
        std::fprintf(stderr, "preparation failed: %s\n", qPrintable(preparation.phase().message));
        return 1;
    }
    const qint64 written = QFileInfo(preparation.phase().url).size();
    const double bookMiB = double(bookBytes) / (1024.0 * 1024.0);
    std::printf("book file: %.0f MiB (written %lld bytes) in %.2f s (%.0f MiB/s)\n", bookMiB,
                static_cast<long long>(written), seconds, bookMiB / seconds);
    std::printf("resident before: %.1f MiB, peak before: %.1f MiB, peak after: %.1f MiB\n", baseline, peakBefore,
                peak);
    // Growth runs from the current size before the start to the highest peak: from 60 to 80 MiB is
    // 20 MiB, or 0.10 x the book. A peak reached before the baseline counts too.
    std::printf("peak growth: %.1f MiB = %.2f x the book\n", peak - baseline, (peak - baseline) / bookMiB);
    // The body streams to disk: memory must not grow with the book.
    BenchReport::line("peak memory growth while preparing a 200 MiB book",
        BenchReport::number(peak - baseline, 1, "MiB"), "<= 32 MiB", peak - baseline <= 32.0);
    // The exit status depends on the byte count; the memory target is only reported.
    return written == bookBytes ? 0 : 1;
}
