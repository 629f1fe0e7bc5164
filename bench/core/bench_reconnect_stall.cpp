// The GUI thread while a connection comes back with 500 places owed to the
// server: asking the server, settling each place with its record (a third
// the same, a third read later elsewhere, a third to send), rewriting the
// list of owed places and the adopted files, and the pushes. A timer ticking
// every millisecond on the GUI thread measures its longest stall.
#include "bench/BenchReport.h"

#include "CalibreKit/CalibreClient.h"
#include "LirabelUI/core/FileWriteQueue.h"
#include "LirabelUI/core/ReadingLocationStore.h"
#include "LirabelUI/core/ServerPlace.h"
#include "LirabelUI/core/UnsentPositions.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>

namespace {

constexpr int owedCount = 500;
const QDateTime readHere(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);

// A calibre-server in memory: each book's record says, by the book's number,
// the same place, a place read later elsewhere, or an older one.
class AnsweringServer : public CalibreKit::HTTPTransport
{
public:
    CalibreKit::HTTPResponse send(const CalibreKit::HTTPRequest &request, std::stop_token) override
    {
        static const QRegularExpression asked(
            QStringLiteral("/book-get-last-read-position/[^/]+/([0-9]+):PDF"));
        const auto match = asked.match(request.url.path());
        if (!match.hasMatch())
            return { 200, {}, {} };
        const qint64 book = match.captured(1).toLongLong();
        ReadingLocation place { QString::number(book % 3 == 0 ? 7 : 9), 0.5,
            readHere.addSecs(book % 3 == 1 ? 3600 : -3600) };
        const QJsonObject record { { "device", "ordinateur B" }, { "cfi", ServerPlace::locationText(place) },
            { "pos_frac", 0.5 }, { "epoch", double(readHere.toSecsSinceEpoch()) } };
        const QJsonObject body { { QStringLiteral("%1:PDF").arg(book), QJsonArray { record } } };
        return { 200, {}, QJsonDocument(body).toJson(QJsonDocument::Compact) };
    }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const CalibreKit::CalibreClient client(
        CalibreKit::CalibreServer { QUrl("http://127.0.0.1:9"),
            CalibreKit::CalibreServer::Credentials { "marie", "s" }, QString("lib") },
        std::make_shared<AnsweringServer>());
    ServerCapabilities capabilities;
    capabilities.positionSync = true;
    const LibrarySource source = LibrarySource::of(client, QString("lib"));

    // What a computer offline for a while leaves: 500 places, each owed.
    auto unsent = UnsentPositions::inFolder(dir.path());
    {
        ReadingLocationStore offline(capabilities, std::nullopt, dir.path());
        offline.standInFor(source);
        offline.setUnsent(unsent);
        for (int book = 1; book <= owedCount; ++book)
            offline.save(ReadingLocation { QStringLiteral("7"), 0.4, readHere }, book, QStringLiteral("PDF"));
        FileWriteQueue::shared().drain();
    }
    if (unsent->keys(source).size() != owedCount)
        return 2;

    ReadingLocationStore store(client, capabilities, QString("lib"), dir.path(), std::chrono::hours(1));
    store.setUnsent(unsent);

    QElapsedTimer sinceTick;
    qint64 longestStallNs = 0;
    QTimer heartbeat;
    heartbeat.setInterval(1);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        longestStallNs = std::max(longestStallNs, sinceTick.nsecsElapsed());
        sinceTick.restart();
    });
    heartbeat.start();
    sinceTick.start();

    QElapsedTimer total;
    total.start();
    store.sendUnsent();
    // Until the server holds or settled every place and nothing runs.
    while (total.elapsed() < 60000
        && (!unsent->keys(source).isEmpty() || QThreadPool::globalInstance()->activeThreadCount() > 0
            || store.pendingCount() > 0)) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    heartbeat.stop();
    const bool settled = unsent->keys(source).isEmpty();
    const double stallMs = static_cast<double>(longestStallNs) / 1.0e6;
    // The tick's own period is not a stall.
    const bool pass = BenchReport::line("GUI-thread stall reconnecting with 500 owed places",
        BenchReport::number(stallMs, 1, "ms") + (settled ? "" : " (not all settled)"), "<= 16 ms",
        settled && stallMs <= 16.0);
    FileWriteQueue::shared().drain();
    return pass ? 0 : 3;
}
