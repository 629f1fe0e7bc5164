// Imports a generated image PDF of about 102 MB into a fresh on-device
// library and compares the time with `cp` of the same file, `sync --data` of
// the copy (the import flushes its copy too) and `sha256sum`, round by round
// in the same process so both see the same machine load. Also reports when
// the book was known (its card can show) and the longest time the GUI thread
// was busy meanwhile.
//
// Usage: bench_file_import [pdf]   (without one, the PDF is generated)
//        bench_file_import --write-pdf <path> [pages [RRGGBB...]]   (writes the
//        PDF and exits: its first page magenta, or with colours, every page
//        near one of them in turn, as the on-screen comparisons tell pages apart)
#include "LirabelUI/library/LocalImportError.h"
#include "LirabelUI/library/LocalLibraryStore.h"

#include "bench/BenchImagePdf.h"
#include "bench/BenchProcess.h"
#include "bench/BenchReport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <limits>

namespace {

constexpr int rounds = 5;
// 55 pages of noise come to about 102 MB; the first one magenta, which the
// on-screen comparison looks for.
constexpr int pageCount = 55;

// The times of cp, sync --data of the copy and sha256sum, one after the other.
struct Commands {
    double copy = 0;
    double flush = 0;
    double hash = 0;
    double total() const { return copy + flush + hash; }
};

double timed(const QString &program, const QStringList &args)
{
    QElapsedTimer timer;
    timer.start();
    if (!BenchProcess::run(program, args))
        qFatal("%s failed", qPrintable(program));
    return timer.nsecsElapsed() / 1e6;
}

Commands copyAndHashWithCommands(const QString &source, const QString &destination)
{
    Commands commands;
    commands.copy = timed(QStringLiteral("cp"), { source, destination });
    // The import's copy reaches the disk before it counts as done (fdatasync):
    // so does this one.
    commands.flush = timed(QStringLiteral("sync"), { QStringLiteral("--data"), destination });
    commands.hash = timed(QStringLiteral("sha256sum"), { source });
    return commands;
}

struct Imported {
    double total = 0; // until the book is recorded
    double known = -1; // until its card can show
    double written = -1; // until its last byte was handed to the copy, before the flush to disk
    double longestStall = 0; // the GUI thread's longest busy stretch
    double toldHeld = -1; // the same file opened again: until the library says it holds it
    qint64 writtenAgain = -1; // bytes this process wrote meanwhile
};

// The bytes this process has handed to write() so far.
qint64 bytesWritten()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : io.readAll().split('\n')) {
        if (line.startsWith("wchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return -1;
}

Imported importThroughTheStore(const QString &source, const QString &root)
{
    LocalLibraryStore store(root, nullptr, QDir(root).filePath(QStringLiteral("Positions")));
    store.books(); // the catalogue is read before the clock starts, as at a window's start
    Imported imported;
    QElapsedTimer timer;
    QObject::connect(&store, &LocalLibraryStore::importingBookChanged, &store, [&] {
        if (store.importingBook() && imported.known < 0)
            imported.known = timer.nsecsElapsed() / 1e6;
    });
    QObject::connect(&store, &LocalLibraryStore::importProgressChanged, &store, [&] {
        const auto &importing = store.importingBook();
        if (importing && importing->total > 0 && importing->copied == importing->total
            && imported.written < 0)
            imported.written = timer.nsecsElapsed() / 1e6;
    });
    // A 1 ms timer: a late tick is the GUI thread busy.
    QElapsedTimer sinceTick;
    QTimer ticks;
    ticks.setInterval(1);
    QObject::connect(&ticks, &QTimer::timeout, &store, [&] {
        imported.longestStall = std::max(imported.longestStall, sinceTick.nsecsElapsed() / 1e6);
        sinceTick.restart();
    });
    timer.start();
    sinceTick.start();
    ticks.start();
    const QFuture<LocalBook> future = store.importFile(source);
    while (!future.isFinished())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    imported.total = timer.nsecsElapsed() / 1e6;
    if (future.resultCount() == 0)
        qFatal("the import failed");

    // Opened again from the desktop: told it is there, with nothing written.
    const qint64 before = bytesWritten();
    timer.restart();
    QFuture<LocalBook> again = store.importFile(source);
    while (!again.isFinished())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    const double told = timer.nsecsElapsed() / 1e6;
    try {
        again.waitForFinished();
    } catch (const LocalImportError &error) {
        if (error.kind() == LocalImportError::Case::alreadyImported) {
            imported.toldHeld = told;
            imported.writtenAgain = bytesWritten() - before;
        }
    } catch (...) {
    }
    return imported;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly)
        ? QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2)
        : QStringLiteral("?");
}

} // namespace

int main(int argc, char **argv)
{
    // No window is shown: the PDF writer and the covers need no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 3 && args[1] == QStringLiteral("--write-pdf")) {
        const int pages = args.size() > 3 ? args[3].toInt() : pageCount;
        QList<QColor> tints;
        for (const QString &hex : args.mid(4))
            tints.append(QColor(QLatin1Char('#') + hex));
        const bool written = tints.isEmpty() ? BenchImagePdf::write(args[2], pages, QColor(255, 0, 255))
                                             : BenchImagePdf::write(args[2], pages, tints);
        return written ? 0 : 1;
    }

    QTemporaryDir work;
    QString source = args.size() > 1 ? args[1] : work.filePath(QStringLiteral("scanned.pdf"));
    if (args.size() <= 1 && !BenchImagePdf::write(source, pageCount, QColor(255, 0, 255)))
        qFatal("could not write the PDF");
    source = QFileInfo(source).absoluteFilePath();
    std::printf("   image PDF: %.0f MB; load before: %s\n", QFileInfo(source).size() / 1e6,
        qPrintable(loadAverage()));

    std::vector<double> commands;
    std::vector<double> imports;
    std::vector<double> known;
    std::vector<double> toldHeld;
    qint64 writtenAgain = 0;
    double stall = 0;
    for (int round = 0; round < rounds; ++round) {
        const QString destination = work.filePath(QStringLiteral("copy-%1.pdf").arg(round));
        const Commands timed = copyAndHashWithCommands(source, destination);
        commands.push_back(timed.total());
        QFile::remove(destination);
        const QString root = work.filePath(QStringLiteral("library-%1").arg(round));
        const Imported imported = importThroughTheStore(source, root);
        QDir(root).removeRecursively();
        imports.push_back(imported.total);
        known.push_back(imported.known);
        toldHeld.push_back(imported.toldHeld < 0 ? 1e9 : imported.toldHeld);
        writtenAgain = imported.writtenAgain < 0 ? std::numeric_limits<qint64>::max()
                                                 : std::max(writtenAgain, imported.writtenAgain);
        stall = std::max(stall, imported.longestStall);
        std::printf(
            "   round %d: import %.0f ms (book known at %.0f ms, copy written at %.0f ms), cp + sync + "
            "sha256sum %.0f ms (%.0f + %.0f + %.0f); opened again, told it is there at %.0f ms (load %s)\n",
            round + 1, imported.total, imported.known, imported.written, timed.total(), timed.copy,
            timed.flush, timed.hash, imported.toldHeld,
            qPrintable(loadAverage().section(QLatin1Char(' '), 0, 0)));
    }
    std::printf("   load after: %s\n", qPrintable(loadAverage()));
    const double ours = median(imports);
    const double theirs = median(commands);
    const bool pass = BenchReport::line("import of a 102 MB PDF against cp + sync + sha256sum, median",
        BenchReport::ratio(ours, theirs), "<= 1.2×", ours <= 1.2 * theirs);
    std::printf("   book known (card shown) after %.0f ms median; longest GUI thread stall %.1f ms\n",
        median(known), stall);
    const double told = median(toldHeld);
    const bool toldPass = BenchReport::line("a known file opened again, told it is there, median",
        BenchReport::number(told, 0, "ms"), "<= 200 ms", told <= 200);
    // A second copy of the file would be about its size.
    const bool nothingWritten = BenchReport::line("a known file opened again, bytes written",
        BenchReport::number(double(writtenAgain) / 1024.0, 0, "KiB"), "< 1 MiB, no second copy",
        writtenAgain < (qint64(1) << 20));
    return pass && toldPass && nothingWritten ? 0 : 1;
}
