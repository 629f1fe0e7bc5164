// The library grid over an on-device library of 5000 books with covers and
// 1667 reading positions (generated once, kept under the bench build folder):
// (1) cold start to the first painted grid against an empty QMainWindow
//     shown and painted plus reading the catalogue file: in this process
//     (warm: libraries, fonts and styles already loaded) and in fresh
//     processes, where the real main window of the application is timed too;
// (2) scrolling from top to bottom with covers loading, one paced frame every
//     16 ms, with every GUI-thread event timed;
// (3) the progression lookups of the visible cards, against one listing of
//     the positions folder.
#include "GridBenchSupport.h"
#include "Lirabel/LirabelApplication.h"
#include "Lirabel/MainWindow.h"
#include "LirabelUI/core/ReadingLocationStore.h"
#include "LirabelUI/library/CoverProvider.h"
#include "LirabelUI/library/DownloadedBookStore.h"
#include "LirabelUI/library/LocalLibraryFiles.h"
#include "LirabelUI/library/LocalLibraryStore.h"
#include "LirabelUI/library/UnifiedLibrary.h"
#include "LirabelUI/library/widgets/LibraryGridModel.h"
#include "LirabelUI/library/widgets/LibraryGridView.h"
#include "LirabelUI/library/widgets/LibraryView.h"
#include "bench/BenchReport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QMainWindow>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <cstdio>
#include <cstring>

using namespace GridBench;

namespace {

constexpr int bookCount = 5000;
constexpr int coverCount = 5000;
constexpr int rounds = 21;

void write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// The generated library, kept between runs: "<data>/LocalLibrary" and "<data>/Positions".
QString libraryData()
{
    const QString data = qEnvironmentVariableIsSet("LIRABEL_BENCH_DATA")
        ? qEnvironmentVariable("LIRABEL_BENCH_DATA")
        : QCoreApplication::applicationDirPath() + QStringLiteral("/../bench-data");
    const QString folder = QDir(data).absoluteFilePath(QStringLiteral("ondevice-%1").arg(bookCount));
    if (QFileInfo::exists(folder + QStringLiteral("/complete")))
        return folder;
    std::printf("generating %d books with covers and positions in %s…\n", bookCount, qPrintable(folder));
    QDir(folder).removeRecursively();
    const QString root = folder + QStringLiteral("/LocalLibrary");
    QJsonArray array;
    const QDateTime base = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    // Newest first, as the store writes its catalogue.
    for (int i = bookCount; i >= 1; --i) {
        const QString file = QStringLiteral("%1.pdf").arg(i);
        array.append(
            LocalBook(-i, QStringLiteral("Livre %1").arg(i), { QStringLiteral("Auteur %1").arg(i % 97) },
                "PDF", file, 9, QStringLiteral("%1").arg(i, 64, 10, QLatin1Char('0')), base.addSecs(i))
                .toJson());
        write(QDir(root).filePath("Files/" + file), "%PDF-1.4\n");
        if (i <= coverCount)
            write(LocalLibraryFiles::coverPath(QDir(root).filePath("Covers"), -i), coverJpeg(i));
    }
    write(QDir(root).filePath("catalog.json"), QJsonDocument(array).toJson(QJsonDocument::Compact));
    ReadingLocationStore locations(
        ServerCapabilities {}, std::nullopt, folder + QStringLiteral("/Positions"));
    for (int i = 1; i <= bookCount; i += 3)
        locations.save(ReadingLocation { "1", 0.3, QDateTime::currentDateTimeUtc() }, -i, "PDF");
    write(folder + QStringLiteral("/complete"), "");
    // At start-up the positions folder has been at rest for a while; its
    // index is only trusted once it has been (see PositionFolderIndex).
    QThread::sleep(2);
    return folder;
}

double sinceMs(const QElapsedTimer &timer)
{
    return timer.nsecsElapsed() / 1e6;
}

// An empty window shown and painted, plus reading the catalogue; with
// withText, the window shows one line of text (what any screen with text
// pays first in a fresh process: the font system).
double baselineStart(const QString &data, const QElapsedTimer &clock, bool withText = false)
{
    QFile file(data + QStringLiteral("/LocalLibrary/catalog.json"));
    if (!file.open(QIODevice::ReadOnly) || !QJsonDocument::fromJson(file.readAll()).isArray())
        qFatal("catalogue");
    QMainWindow window;
    if (withText)
        window.setCentralWidget(new QLabel(QStringLiteral("Bibliothèque")));
    window.resize(1280, 800);
    showUntilPainted(&window, &window);
    return sinceMs(clock);
}

// The library screen over the on-device stores, in a window; split(what)
// is told as each part is made.
struct OnDeviceScreen {
    OnDeviceScreen(
        const QString &data, const QString &scratch, const std::function<void(const char *)> &split)
    {
        local = std::make_unique<LocalLibraryStore>(
            data + QStringLiteral("/LocalLibrary"), nullptr, data + QStringLiteral("/Positions"));
        split("on-device store");
        downloads = std::make_unique<DownloadedBookStore>(
            BookFileStore(scratch + QStringLiteral("/Books")), scratch + QStringLiteral("/Downloaded"));
        library = std::make_unique<UnifiedLibrary>(local.get(), downloads.get());
        locations = std::make_unique<ReadingLocationStore>(
            ServerCapabilities {}, std::nullopt, data + QStringLiteral("/Positions"));
        covers = std::make_shared<CoverProvider>(
            std::nullopt, std::nullopt, local->coversDirectory(), 300, scratch + QStringLiteral("/Cache"));
        split("other stores");
        window = std::make_unique<QMainWindow>();
        view = new LibraryView(library.get(), locations.get(), nullptr, {});
        view->setCovers(covers);
        window->setCentralWidget(view);
        window->resize(1280, 800);
        split("screen built");
    }
    ~OnDeviceScreen()
    {
        window.reset();
        QThreadPool::globalInstance()->waitForDone();
    }

    std::unique_ptr<LocalLibraryStore> local;
    std::unique_ptr<DownloadedBookStore> downloads;
    std::unique_ptr<UnifiedLibrary> library;
    std::unique_ptr<ReadingLocationStore> locations;
    std::shared_ptr<CoverProvider> covers;
    std::unique_ptr<QMainWindow> window;
    LibraryView *view = nullptr;
};

// The screen until the grid's first paint; prepared tells whether the first
// frame had the cards' progress.
double gridStart(
    const QString &data, const QString &scratch, const QElapsedTimer &clock, bool *prepared = nullptr)
{
    const bool splits = qEnvironmentVariableIsSet("LIRABEL_BENCH_SPLITS");
    const auto split = [&](const char *what) {
        if (splits)
            std::fprintf(stderr, "  %s %.1f ms\n", what, sinceMs(clock));
    };
    split("application");
    OnDeviceScreen screen(data, scratch, split);
    showUntilPainted(screen.window.get(), screen.view->grid()->viewport());
    const double ms = sinceMs(clock);
    split("first paint");
    if (prepared)
        *prepared = screen.view->gridModel()->progression(0).has_value();
    return ms;
}

// The application's own window over the library, as a user starts it.
double appStart(const QString &scratch, const QElapsedTimer &clock)
{
    auto settings
        = std::make_unique<QSettings>(scratch + QStringLiteral("/settings.ini"), QSettings::IniFormat);
    settings->setValue(QStringLiteral("lirabel.welcome.completed"), true);
    const bool splits = qEnvironmentVariableIsSet("LIRABEL_BENCH_SPLITS");
    const auto split = [&](const char *what) {
        if (splits)
            std::fprintf(stderr, "  %s %.1f ms\n", what, sinceMs(clock));
    };
    split("application");
    LirabelApplication lirabel(std::move(settings));
    split("composition root");
    MainWindow window(&lirabel, { nullptr, false });
    split("main window built");
    showUntilPainted(&window, window.libraryView()->grid()->viewport());
    const double ms = sinceMs(clock);
    split("first paint");
    if (window.libraryView()->gridModel()->rowCount() != bookCount)
        qFatal("the window shows %d books", window.libraryView()->gridModel()->rowCount());
    QThreadPool::globalInstance()->waitForDone();
    return ms;
}

// One start in a fresh process: "<kind> <ms>" on stdout.
int runChild(int argc, char **argv, const QElapsedTimer &clock)
{
    const QString kind = QString::fromLocal8Bit(argv[2]);
    const QString data = QString::fromLocal8Bit(argv[3]);
    const QString scratch = QString::fromLocal8Bit(argv[4]);
    QApplication app(argc, argv);
    double ms = 0;
    if (kind == QLatin1String("baseline"))
        ms = baselineStart(data, clock);
    else if (kind == QLatin1String("text"))
        ms = baselineStart(data, clock, true);
    else if (kind == QLatin1String("grid"))
        ms = gridStart(data, scratch, clock);
    else
        ms = appStart(scratch, clock);
    std::printf("%s %.3f\n", qPrintable(kind), ms);
    return 0;
}

// The median start of a kind over fresh processes.
double freshStart(const QString &kind, const QString &data)
{
    QList<double> times;
    for (int round = 0; round < 7; ++round) {
        QTemporaryDir scratch;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (kind == QLatin1String("app")) {
            // The application finds the library where it keeps it.
            const QString share = scratch.filePath(QStringLiteral("data/Lirabel"));
            QDir().mkpath(share);
            QFile::link(data + QStringLiteral("/LocalLibrary"), share + QStringLiteral("/LocalLibrary"));
            QFile::link(data + QStringLiteral("/Positions"), share + QStringLiteral("/Positions"));
            environment.insert(QStringLiteral("HOME"), scratch.path());
            environment.insert(QStringLiteral("XDG_DATA_HOME"), scratch.filePath(QStringLiteral("data")));
            environment.insert(QStringLiteral("XDG_CACHE_HOME"), scratch.filePath(QStringLiteral("cache")));
            environment.insert(QStringLiteral("XDG_CONFIG_HOME"), scratch.filePath(QStringLiteral("config")));
        }
        QProcess child;
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start(QCoreApplication::applicationFilePath(),
            { QStringLiteral("--child"), kind, data, scratch.path() });
        if (!child.waitForFinished(60000) || child.exitCode() != 0)
            qFatal("child %s failed: %s", qPrintable(kind), child.readAllStandardError().constData());
        const QList<QByteArray> words = child.readAllStandardOutput().trimmed().split(' ');
        times.append(words.value(1).toDouble());
    }
    return median(times);
}

// Lets the covers and deferred deletions of a round end before the next.
void settle()
{
    QThreadPool::globalInstance()->waitForDone();
    QElapsedTimer rest;
    rest.start();
    while (rest.elapsed() < 150)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void coldStart(const QString &data)
{
    QList<double> baseline;
    QList<double> grid;
    bool prepared = false;
    for (int round = 0; round < rounds; ++round) {
        QTemporaryDir scratch;
        QElapsedTimer clock;
        clock.start();
        baseline.append(baselineStart(data, clock));
        settle();
        clock.start();
        grid.append(gridStart(data, scratch.path(), clock, &prepared));
        settle();
    }
    std::printf("cold start in this process (median of %d); progress bars in the first frame: %s\n", rounds,
        prepared ? "yes" : "no");
    BenchReport::line("cold start to the first painted grid vs empty window + catalogue read",
        BenchReport::ratio(median(grid), median(baseline)), "<= 1.5×",
        median(grid) <= 1.5 * median(baseline));

    const double freshBaseline = freshStart(QStringLiteral("baseline"), data);
    const double freshText = freshStart(QStringLiteral("text"), data);
    const double freshGrid = freshStart(QStringLiteral("grid"), data);
    const double freshApp = freshStart(QStringLiteral("app"), data);
    std::printf(
        "cold start in fresh processes (from main(), median of 7): empty window + catalogue read %.1f ms "
        "(with one line of text: %.1f ms), first painted grid %.1f ms (ratio %.2f), the application's "
        "main window %.1f ms (ratio %.2f)\n",
        freshBaseline, freshText, freshGrid, freshGrid / freshBaseline, freshApp, freshApp / freshBaseline);
}

void scrolling(WatchedApplication &app, const QString &data, const QString &scratch)
{
    OnDeviceScreen screen(data, scratch, [](const char *) {});
    showUntilPainted(screen.window.get(), screen.view->grid()->viewport());
    const ScrollResult result = scrollToEnd(
        app, screen.view->grid(), 120, [] { return true; }, 120000);
    printFrames("scrolling 5000 on-device books, 120 px per frame, covers loading", result);
    std::printf("  %d cover requests\n", screen.view->gridModel()->coverRequests());
    QThreadPool::globalInstance()->waitForDone();
    printProgressionLookups(screen.view, *screen.locations, data + QStringLiteral("/Positions"));
}

} // namespace

int main(int argc, char **argv)
{
    QElapsedTimer clock;
    clock.start();
    if (argc >= 5 && std::strcmp(argv[1], "--child") == 0)
        return runChild(argc, argv, clock);
    WatchedApplication app(argc, argv);
    const QString data = libraryData();
    QTemporaryDir scratch;
    // LIRABEL_BENCH_ONLY=cold or =scroll runs one part alone.
    const QString only = qEnvironmentVariable("LIRABEL_BENCH_ONLY");
    if (only != QLatin1String("scroll"))
        coldStart(data);
    if (only != QLatin1String("cold"))
        scrolling(app, data, scratch.path());
    return 0;
}
