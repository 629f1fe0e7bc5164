// Time of downloading an 80 MB book through the book preparation (streamed
// to a temporary file, flushed to disk, renamed, recorded) against `curl -o`
// fetching the same file from the same loopback server followed by a flush
// of that file to disk (fsync), since the preparation makes its file durable
// before it calls it ready. Median of five runs each; the target is a
// preparation within 1.2 x of curl and its flush.
#include "CalibreKit/URLSessionTransport.h"
#include "LirabelUI/library/BookPreparation.h"
#include "LirabelUI/library/DownloadedBookStore.h"
#include "bench/BenchReport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

#include <unistd.h>

namespace {

constexpr qint64 bookBytes = 80LL * 1000 * 1000;
constexpr int runs = 5;

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

struct CurlTiming {
    double download = -1; // seconds of `curl -o`, negative when it failed
    double flushed = -1; // the same and then the file flushed to disk
};

CurlTiming timeCurl(const QString &url, const QString &target)
{
    QFile::remove(target);
    QProcess curl;
    QElapsedTimer timer;
    timer.start();
    curl.start(QStringLiteral("curl"), { QStringLiteral("-s"), QStringLiteral("-o"), target, url });
    if (!curl.waitForFinished(60000) || curl.exitCode() != 0 || QFileInfo(target).size() != bookBytes)
        return {};
    CurlTiming timing;
    timing.download = timer.nsecsElapsed() / 1e9;
    QFile file(target);
    if (!file.open(QIODevice::ReadWrite) || ::fsync(file.handle()) != 0)
        return {};
    timing.flushed = timer.nsecsElapsed() / 1e9;
    return timing;
}

// Seconds of one preparation that downloads the book, or a negative number.
double timePreparation(const CalibreKit::CalibreClient &client, const QString &folder)
{
    QDir(folder).removeRecursively();
    const BookFileStore files(folder + QStringLiteral("/Books"));
    DownloadedBookStore downloads(files, folder + QStringLiteral("/Downloaded"));
    LibraryBook book;
    book.id = 1;
    book.title = QStringLiteral("Livre");
    book.formats = { QStringLiteral("PDF") };
    BookPreparation preparation(
        book, client, QStringLiteral("lib"), files, ServerCapabilities::all(), std::nullopt, &downloads);
    QEventLoop loop;
    QObject::connect(&preparation, &BookPreparation::workChanged, &loop, [&] {
        if (!preparation.hasWork())
            loop.quit();
    });
    QElapsedTimer timer;
    timer.start();
    preparation.start();
    if (preparation.hasWork())
        loop.exec();
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (preparation.phase().kind != BookPreparation::Phase::Kind::ready
        || QFileInfo(preparation.phase().url).size() != bookBytes) {
        std::fprintf(stderr, "preparation failed: %s\n", qPrintable(preparation.phase().message));
        return -1;
    }
    return seconds;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    QProcess server;
    server.start(
        QStringLiteral("python3"), { QStringLiteral(LIRABEL_STREAM_SERVER), QString::number(bookBytes) });
    if (!server.waitForReadyRead(20000)) {
        std::fprintf(stderr, "stream server did not start\n");
        return 1;
    }
    const int port = server.readLine().trimmed().toInt();
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);
    const CalibreKit::CalibreClient client(
        CalibreKit::CalibreServer { QUrl(base), std::nullopt, std::nullopt },
        std::make_shared<CalibreKit::URLSessionTransport>(30.0));

    QList<double> curlTimes;
    QList<double> flushedTimes;
    QList<double> preparationTimes;
    for (int run = 0; run < runs; ++run) {
        // Interleaved, so both see the same state of the machine.
        const CurlTiming curl
            = timeCurl(base + QStringLiteral("/get/PDF/1/lib"), dir.filePath(QStringLiteral("curl.pdf")));
        const double preparation = timePreparation(client, dir.filePath(QStringLiteral("run")));
        if (curl.flushed < 0 || preparation < 0) {
            std::fprintf(stderr, "a download failed\n");
            return 1;
        }
        curlTimes << curl.download;
        flushedTimes << curl.flushed;
        preparationTimes << preparation;
    }
    server.closeWriteChannel();
    server.waitForFinished(5000);

    const double curl = median(curlTimes);
    const double flushed = median(flushedTimes);
    const double preparation = median(preparationTimes);
    const double megabytes = double(bookBytes) / 1e6;
    std::printf(
        "80 MB book, median of %d: curl -o %.3f s (%.0f MB/s), curl -o + fsync %.3f s, book preparation "
        "%.3f s (%.0f MB/s); preparation / curl -o alone = %.2f\n",
        runs, curl, megabytes / curl, flushed, preparation, megabytes / preparation, preparation / curl);
    return BenchReport::line("80 MB book prepared from a loopback server vs curl -o + fsync of the file",
               BenchReport::ratio(preparation * 1000, flushed * 1000), "<= 1.2×",
               preparation <= 1.2 * flushed)
        ? 0
        : 1;
}
