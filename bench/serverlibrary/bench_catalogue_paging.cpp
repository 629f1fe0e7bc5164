// Pages through a 1,000-book library on a throw-away loopback calibre-server
// with the catalogue store (pages of 60), in each order, and prints the time
// and the number of requests of each page.
#include "CalibreKit/URLSessionTransport.h"
#include "LirabelUI/library/LibraryStore.h"
#include "bench/BenchReport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cstdio>

namespace {

// Counts the exchanges that reach the network.
class CountingTransport : public CalibreKit::HTTPTransport
{
public:
    CalibreKit::HTTPResponse send(const CalibreKit::HTTPRequest &request, std::stop_token stop) override
    {
        // Counted before sending, so an exchange that fails is included.
        ++exchanges;
        return m_inner.send(request, stop);
    }
    // Atomic, so the count stays right whichever thread calls send while main reads it. It only
    // grows; callers take differences.
    std::atomic<int> exchanges{0};

private:
    CalibreKit::URLSessionTransport m_inner{30.0};
};

// Runs the fixture script to its end, for at most ten minutes, with its output passed through to
// this program's own. True only for a normal exit with code 0.
bool runFixture(const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(QStringLiteral("python3"), QStringList{QStringLiteral(LIRABEL_CALIBRE_FIXTURE)} + arguments);
    return process.waitForFinished(600000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QUrl serverURL(const QString &state)
{
    QFile file(state + QStringLiteral("/servers.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The address sits at servers, then none, then url. A missing key yields an empty object or
    // string, hence an empty URL rather than a failure here.
    const QJsonObject servers = QJsonDocument::fromJson(file.readAll()).object().value("servers").toObject();
    return QUrl(servers.value("none").toObject().value("url").toString());
}

// Runs one load and waits for its end; returns milliseconds.
double timeLoad(LibraryStore &store, const std::function<void()> &start)
{
    QEventLoop loop;
    // Connected before the load starts so its end can't be missed. The signal must still arrive
    // after exec() begins: a quit on a loop that is not yet running has no effect, and nothing
    // else ends the wait.
    QObject::connect(&store, &LibraryStore::loadFinished, &loop, &QEventLoop::quit);
    QElapsedTimer timer;
    timer.start();
    start();
    loop.exec();
    return timer.nsecsElapsed() / 1e6;
}

// Sorts its own copy, so the caller's list stays in page order and its first element is still the
// first page. With 17 values it picks index 8, the middle one; an empty list gives 0.
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString state = dir.filePath(QStringLiteral("server"));
    // The mode "none" asked for here is the key serverURL looks up in the file the fixture leaves
    // in the state folder.
    if (!runFixture({QStringLiteral("setup"), state, QStringLiteral("--bulk"), QStringLiteral("1000"),
                     QStringLiteral("--modes"), QStringLiteral("none")})) {
        std::fprintf(stderr, "calibre-server fixture did not start\n");
        return 1;
    }
    // Failures below set this instead of returning, so the teardown at the end still runs.
    int status = 0;
    {
        // Shared with the client, so main can read the count of the very transport the requests go
        // through. The enclosing block destroys client and transport before the server is torn
        // down.
        auto transport = std::make_shared<CountingTransport>();
        CalibreKit::CalibreClient client(CalibreKit::CalibreServer{serverURL(state), std::nullopt, std::nullopt},
                                         transport);
        for (LibraryStore::Sort sort : LibraryStore::allSorts()) {
            // A new store for each order starts again from an empty list and the first page.
            LibraryStore store(client, std::nullopt, 60);
            store.setSort(sort);
            QList<double> times;
            QList<int> requests;
            int before = transport->exchanges;
            times << timeLoad(store, [&] { store.reload(); });
            requests << transport->exchanges - before;
            // 1,000 books in pages of 60 make 17 loads: the reload, then 16 more, the last
            // bringing 40 books. An error also ends the loop, since more pages could still be
            // announced after it.
            while (store.hasMore() && !store.errorMessage()) {
                before = transport->exchanges;
                times << timeLoad(store, [&] { store.loadMore(); });
                requests << transport->exchanges - before;
            }
            // Paging that ends without an error but with too few or too many books is a failure as
            // well.
            if (store.errorMessage() || store.books().size() != 1000) {
                std::fprintf(stderr, "paging failed: %s (%lld books)\n",
                             qPrintable(store.errorMessage().value_or(QString())),
                             static_cast<long long>(store.books().size()));
                status = 1;
                break;
            }
            double total = 0;
            for (double t : times)
                total += t;
            std::printf("%-14s %2lld pages of 60: first %.1f ms, median %.1f ms, max %.1f ms, total %.0f ms; "
                        "requests per page: %d to %d\n",
                        qPrintable(LibraryStore::rawValue(sort)), static_cast<long long>(times.size()), times.first(),
                        median(times), *std::max_element(times.cbegin(), times.cend()), total,
                        *std::min_element(requests.cbegin(), requests.cend()),
                        *std::max_element(requests.cbegin(), requests.cend()));
            // A page is one search and one metadata request, however deep.
            const int most = *std::max_element(requests.cbegin(), requests.cend());
            BenchReport::line("requests per page of 60, sorted by " + LibraryStore::rawValue(sort).toStdString(),
                std::to_string(most), "<= 2", most <= 2);
        }
    }
    // Needs the state folder, so it must run before dir goes out of scope and deletes it.
    runFixture({QStringLiteral("teardown"), state});
    return status;
}
