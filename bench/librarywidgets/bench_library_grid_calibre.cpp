// The library grid over a loopback calibre-server with 5000 books, each with
// a cover (the library is generated once and kept under the bench build
// folder): the screen loads the first page on show, then the grid scrolls
// from top to bottom in paced 16 ms frames while pages of 60 books and the
// covers arrive; every GUI-thread event is timed. Last, the progression
// lookups of the visible cards.
#include "CalibreKit/URLSessionTransport.h"
#include "GridBenchSupport.h"
#include "LirabelUI/core/ReadingLocationStore.h"
#include "LirabelUI/library/CoverProvider.h"
#include "LirabelUI/library/DownloadedBookStore.h"
#include "LirabelUI/library/LibraryStore.h"
#include "LirabelUI/library/LocalLibraryStore.h"
#include "LirabelUI/library/UnifiedLibrary.h"
#include "LirabelUI/library/widgets/LibraryGridModel.h"
#include "LirabelUI/library/widgets/LibraryGridView.h"
#include "LirabelUI/library/widgets/LibraryView.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMainWindow>
#include <QProcess>
#include <QTemporaryDir>
#include <QThreadPool>

#include <cstdio>

using namespace GridBench;

namespace {

// Sets the number of books asked of the server script, the name of the kept library folder and the
// range of ids given positions. The label printed after the scroll spells out 5000 and has to be
// changed with it.
constexpr int bookCount = 5000;
constexpr int distinctCovers = 200;

// Blocks until the script ends, for at most an hour, with its output going to the benchmark's own
// console. A script that cannot be started, crashes, overruns or exits with a code other than 0
// gives false. LIRABEL_GRID_SERVER must be defined as a quoted string for QStringLiteral to accept
// it.
bool runServerScript(const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(QStringLiteral("python3"), QStringList { QStringLiteral(LIRABEL_GRID_SERVER) } + arguments);
    return process.waitForFinished(3'600'000) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
}

// Needs the application object to exist already, because the default folder is derived from the
// executable's directory.
QString dataFolder()
{
    const QString data = qEnvironmentVariableIsSet("LIRABEL_BENCH_DATA")
        ? qEnvironmentVariable("LIRABEL_BENCH_DATA")
        : QCoreApplication::applicationDirPath() + QStringLiteral("/../bench-data");
    return QDir(data).absolutePath();
}

// The covers the library builder takes in turn.
QString coverFolder(const QString &data)
{
    const QString folder = data + QStringLiteral("/calibre-covers");
    // The file count is the only sign of a finished set: a run broken off after 120 covers leaves
    // 120 files, and the next one writes them again from number 1.
    if (QDir(folder).entryList(QDir::Files).size() == distinctCovers)
        return folder;
    QDir().mkpath(folder);
    for (int i = 1; i <= distinctCovers; ++i) {
        // Padding to three digits makes name order match number order: cover-007.jpg comes before
        // cover-010.jpg.
        QFile file(QStringLiteral("%1/cover-%2.jpg").arg(folder).arg(i, 3, 10, QLatin1Char('0')));
        if (!file.open(QIODevice::WriteOnly) || file.write(coverJpeg(i)) < 0)
            qFatal("cannot write covers");
    }
    return folder;
}

// Looks up servers, then none, then url in the state folder's JSON. A missing file or key ends in
// an empty URL rather than an error.
QUrl serverURL(const QString &state)
{
    QFile file(state + QStringLiteral("/servers.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonObject servers = QJsonDocument::fromJson(file.readAll()).object().value("servers").toObject();
    return QUrl(servers.value("none").toObject().value("url").toString());
}

void run(WatchedApplication &app, const QUrl &url, const QString &scratch)
{
    CalibreKit::CalibreClient client(CalibreKit::CalibreServer { url, std::nullopt, std::nullopt },
        std::make_shared<CalibreKit::URLSessionTransport>(30.0));
    LibraryStore catalogue(client, std::nullopt, 60);
    LocalLibraryStore local(
        scratch + QStringLiteral("/LocalLibrary"), nullptr, scratch + QStringLiteral("/Positions"));
    DownloadedBookStore downloads(
        BookFileStore(scratch + QStringLiteral("/Books")), scratch + QStringLiteral("/Downloaded"));
    UnifiedLibrary library(&local, &downloads, &catalogue);
    // Must be the same folder that main() filled, or the lookups at the end find no positions.
    const QString positions = scratch + QStringLiteral("/Positions");
    ReadingLocationStore locations(client, ServerCapabilities {}, std::nullopt, positions);
    const auto covers = std::make_shared<CoverProvider>(
        client, std::nullopt, local.coversDirectory(), 300, scratch + QStringLiteral("/Cache"));

    // Declared after the stores, so it is destroyed before them, and with it the view that was
    // given their addresses.
    QMainWindow window;
    auto *view = new LibraryView(&library, &locations, nullptr, {});
    view->setCovers(covers);
    window.setCentralWidget(view);
    window.resize(1280, 800);
    // Started before the window is shown, so the printed time includes showing and painting it as
    // well as the request.
    QElapsedTimer firstPage;
    firstPage.start();
    showUntilPainted(&window, view->grid()->viewport());
    // The screen asks for the first page when it is shown.
    while (catalogue.books().isEmpty() && !catalogue.errorMessage() && firstPage.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // The wait ends on books, on an error or after 60 s; only the first lets the benchmark go on.
    if (catalogue.books().isEmpty())
        qFatal("no first page: %s", qPrintable(catalogue.errorMessage().value_or(QString())));
    std::printf("first page of %lld books (of %lld) in %.0f ms\n",
        static_cast<long long>(catalogue.books().size()), static_cast<long long>(catalogue.total()),
        firstPage.nsecsElapsed() / 1e6);

    // Being at the bottom is not enough: with 60 books loaded and more to come, the grid can stand
    // at its maximum while the next page is under way. The two loading flags cover a request that
    // is still running.
    const auto finished
        = [&] { return !catalogue.hasMore() && !catalogue.isLoading() && !catalogue.isLoadingMore(); };
    const ScrollResult result = scrollToEnd(app, view->grid(), 120, finished, 600'000);
    printFrames("scrolling 5000 server books, 120 px per frame, pages and covers loading", result);
    std::printf("  %lld books loaded in pages of 60, %d cover requests, error: %s\n",
        static_cast<long long>(catalogue.books().size()), view->gridModel()->coverRequests(),
        qPrintable(catalogue.errorMessage().value_or(QStringLiteral("none"))));
    // Work left on the global thread pool would compete for the processor with the lookups timed
    // next.
    QThreadPool::globalInstance()->waitForDone();

    printProgressionLookups(view, locations, positions);
}

} // namespace

// The order matters: the application comes first for the folder lookup, the positions are written
// and their store closed, then the script starts the server, and only then is its address read.
int main(int argc, char **argv)
{
    WatchedApplication app(argc, argv);
    const QString data = dataFolder();
    QTemporaryDir scratch;
    {
        // Written before the server starts: at a real start the folder has
        // been at rest for a while (see PositionFolderIndex).
        ReadingLocationStore writer(
            ServerCapabilities {}, std::nullopt, scratch.filePath(QStringLiteral("Positions")));
        // Takes ids 1, 4, 7 and so on up to 4999, which makes 1667 positions.
        for (int id = 1; id <= bookCount; id += 3)
            writer.save(ReadingLocation { "1", 0.4, QDateTime::currentDateTimeUtc() }, id, "TXT");
    }
    const QString state = scratch.filePath(QStringLiteral("server"));
    // The covers are made while the arguments are built, so they exist before the script runs. The
    // library goes to the kept data folder, the server's state to the temporary one.
    if (!runServerScript(
            { QStringLiteral("setup"), state, data + QStringLiteral("/calibre-%1").arg(bookCount),
                QString::number(bookCount), coverFolder(data) })) {
        std::fprintf(stderr, "calibre-server did not start\n");
        return 1;
    }
    run(app, serverURL(state), scratch.path());
    // Runs after run() has destroyed the window and the client, and before scratch goes out of
    // scope and deletes the state folder the script is given.
    runServerScript({ QStringLiteral("teardown"), state });
    return 0;
}
