// Times one catalogue page (search, then the metadata of its 60 books) made
// by CalibreKit and the same two requests made by the curl tool, against a
// throw-away calibre-server on 127.0.0.1 with 1,000 books. Prints medians
// and their ratio.
#include "CalibreKit/CalibreClient.h"
#include "CalibreKit/URLSessionTransport.h"
#include "bench/BenchReport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace CalibreKit;

namespace {

// Starts the fixture's server on construction and always stops it.
class BenchServer
{
public:
    // Blocks until the setup script has ended. Callers must check ok() before url().
    explicit BenchServer(const QString &state) : m_state(state)
    {
        m_ok = run({QStringLiteral("setup"), m_state, QStringLiteral("--bulk"), QStringLiteral("1000"),
                    QStringLiteral("--modes"), QStringLiteral("none")});
    }
    // Runs whatever m_ok says, so a setup that failed halfway is torn down too, as are main's
    // early returns.
    ~BenchServer() { run({QStringLiteral("teardown"), m_state}); }

    bool ok() const { return m_ok; }
    QUrl url() const
    {
        // The key "none" matches the mode passed to setup. A missing file or key gives an empty
        // URL.
        QFile file(m_state + QStringLiteral("/servers.json"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QJsonObject servers = QJsonDocument::fromJson(file.readAll()).object().value("servers").toObject();
        return QUrl(servers.value("none").toObject().value("url").toString());
    }

private:
    static bool run(const QStringList &arguments)
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(QStringLiteral("python3"), QStringList{QStringLiteral(LIRABEL_CALIBRE_FIXTURE)} + arguments);
        // Waits up to five minutes. A timeout, a crash and a non-zero exit code all count as
        // failure.
        return process.waitForFinished(300000) && process.exitStatus() == QProcess::NormalExit
            && process.exitCode() == 0;
    }

    QString m_state;
    bool m_ok = false;
};

// Sorts its own copy, so the caller's list keeps its order. With an even count it takes the upper
// of the two middle values: for 40 times, index 20, the 21st smallest. An empty list gives 0.
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Must outlive the server declared next: locals are destroyed in reverse order, so teardown
    // still finds its state folder.
    QTemporaryDir scratch;
    BenchServer server(scratch.path() + QStringLiteral("/state"));
    if (!server.ok()) {
        std::fprintf(stderr, "could not start calibre-server\n");
        return 1;
    }
    const CalibreClient client(CalibreServer{server.url(), std::nullopt, std::nullopt},
                               std::make_shared<URLSessionTransport>(30.0));
    // The two requests cannot overlap, because the second needs the ids that the first returns.
    const auto page = [&] {
        const SearchResult result = client.search(std::nullopt, 0, 60, "timestamp", "desc");
        return client.books(result.bookIDs).size();
    };
    // This untimed search checks the size of the library and supplies the ids for curl's second
    // URL.
    const SearchResult first = client.search(std::nullopt, 0, 60, "timestamp", "desc");
    if (first.totalNum < 1000 || page() != 60) {
        std::fprintf(stderr, "unexpected library: %lld books\n", static_cast<long long>(first.totalNum));
        return 1;
    }
    QStringList ids;
    for (qint64 id : first.bookIDs)
        ids.append(QString::number(id));
    // The parameters must stay equal to those of client.search above, or the two sides would time
    // different requests.
    const QString searchURL = client.makeURL("/ajax/search", {{"num", "60"}, {"offset", "0"}, {"sort", "timestamp"},
                                                             {"sort_order", "desc"}})
                                  .toString(QUrl::FullyEncoded);
    // The ids are fixed here, so curl's side never has to read them out of a search reply.
    const QString booksURL = client.makeURL("/ajax/books", {{"ids", ids.join(',')}}).toString(QUrl::FullyEncoded);
    const auto curlPage = [&] {
        QProcess curl;
        // One process fetches both URLs, each paired with its own -o, so curl's time includes
        // starting a process once per page.
        curl.start(QStringLiteral("curl"), {QStringLiteral("-sS"), QStringLiteral("--compressed"), QStringLiteral("-o"),
                                            QStringLiteral("/dev/null"), searchURL, QStringLiteral("-o"),
                                            QStringLiteral("/dev/null"), booksURL});
        curl.waitForFinished(60000);
        return curl.exitCode() == 0;
    };

    constexpr int rounds = 40;
    QList<double> clientTimes, curlTimes;
    for (int i = 0; i < 3; ++i) { // warm the server's caches for both
        page();
        curlPage();
    }
    // The two sides take turns within each round, so a slow spell of the machine weighs on both
    // and not on one alone.
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer clock;
        clock.start();
        page();
        clientTimes.append(clock.nsecsElapsed() / 1e6);
        clock.restart();
        // Ends the run, so that the time of a failed fetch never enters the median.
        if (!curlPage()) {
            std::fprintf(stderr, "curl failed\n");
            return 1;
        }
        curlTimes.append(clock.nsecsElapsed() / 1e6);
    }
    const double ours = median(clientTimes);
    const double theirs = median(curlTimes);
    std::printf("catalogue page of 60 over %lld books, median of %d rounds\n", static_cast<long long>(first.totalNum),
                rounds);
    // With a curl median of 20 ms, the client passes up to 24 ms.
    const bool pass = BenchReport::line("catalogue page of 60, CalibreKit vs curl",
        BenchReport::ratio(ours, theirs), "<= 1.2×", ours <= 1.2 * theirs);
    return pass ? 0 : 1;
}
