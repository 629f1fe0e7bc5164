#include "LirabelUI/library/CoverProvider.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelUI/core/JsonFile.h"
#include "LirabelUI/core/StoragePaths.h"
#include "LirabelUI/library/LibraryBook.h"
#include "LirabelUI/library/LocalLibraryFiles.h"

#include <QDir>
#include <QHash>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <future>
#include <mutex>
#include <stop_token>

struct CoverProvider::State {
    std::optional<CalibreKit::CalibreClient> client;
    std::optional<QString> libraryID;
    std::optional<QString> localCovers;
    std::optional<QString> diskCache;
    int memoryLimit = 300;

    // Requested when the provider goes: lookups under way end at their
    // transport's next check, those not yet started never begin.
    std::stop_source stop;

    mutable std::mutex mutex;
    QHash<qint64, QByteArray> memory;
    QHash<qint64, std::shared_future<QByteArray>> inFlight;

    std::optional<QByteArray> remembered(qint64 id) const
    {
        std::lock_guard lock(mutex);
        const auto found = memory.constFind(id);
        return found == memory.cend() ? std::nullopt : std::optional<QByteArray>(*found);
    }

    void remember(const QByteArray &bytes, qint64 id)
    {
        std::lock_guard lock(mutex);
        // Any entry will do: no bookkeeping of use, just a bound on memory.
        while (memory.size() >= memoryLimit && !memory.isEmpty() && !memory.contains(id))
            memory.erase(memory.begin());
        memory.insert(id, bytes);
    }

    void writeToDisk(const QByteArray &bytes, qint64 id) const
    {
        if (diskCache)
            JsonFile::writeAtomically(
                QDir(*diskCache).filePath(QString::number(id) + QStringLiteral(".jpg")), bytes);
    }

    // A cover that cannot be read is no cover; what is there is never opened
    // when it is not a regular file (a FIFO would hold the worker for ever).
    static QByteArray readFile(const QString &path)
    {
        JsonFile::BytesResult file
            = JsonFile::readOrReport(path, L10n::string(QStringLiteral("Couverture de livre")));
        return file.status == JsonFile::ReadStatus::Ok ? std::move(file.bytes) : QByteArray();
    }

    QByteArray fetch(qint64 id) const
    {
        try {
            return client->cover(id, libraryID, stop.get_token());
        } catch (...) {
            return QByteArray(); // any failure is simply no cover, and is not remembered
        }
    }

    QByteArray serverCover(qint64 id)
    {
        std::unique_lock lock(mutex);
        const auto running = inFlight.constFind(id);
        if (running != inFlight.cend()) {
            // Join the fetch under way; its starter stores the result.
            const std::shared_future<QByteArray> shared = *running;
            lock.unlock();
            return shared.get();
        }
        std::promise<QByteArray> promise;
        inFlight.insert(id, promise.get_future().share());
        lock.unlock();

        const QByteArray bytes = fetch(id);
        if (!bytes.isEmpty()) {
            remember(bytes, id);
            writeToDisk(bytes, id);
        }
        lock.lock();
        inFlight.remove(id);
        lock.unlock();
        promise.set_value(bytes);
        return bytes;
    }
};

namespace {

// Cover lookups wait on files and the network; keep them off the pool the
// imports and the other stores use.
QThreadPool &coverPool()
{
    static QThreadPool pool;
    static std::once_flag once;
    std::call_once(once, [] { pool.setMaxThreadCount(6); });
    return pool;
}

} // namespace

CoverProvider::CoverProvider(std::optional<CalibreKit::CalibreClient> client,
    std::optional<QString> libraryID, std::optional<QString> localCovers, int memoryLimit,
    std::optional<QString> diskCache)
    : d(std::make_shared<State>())
{
    d->client = std::move(client);
    d->libraryID = std::move(libraryID);
    d->localCovers = std::move(localCovers);
    d->memoryLimit = std::max(memoryLimit, 1);
    d->diskCache = std::move(diskCache);
}

CoverProvider::~CoverProvider()
{
    // A fetch left running would hold the process's end until its server
    // answers, which a server out of reach may never do.
    d->stop.request_stop();
}

std::optional<QString> CoverProvider::defaultDiskCache()
{
    const QString folder = StoragePaths::cachesFolder(QStringLiteral("Covers"));
    return folder.isEmpty() ? std::nullopt : std::optional<QString>(folder);
}

QFuture<QByteArray> CoverProvider::cover(const LibraryBook &book) const
{
    // The state outlives this provider while a lookup runs.
    return QtConcurrent::run(&coverPool(), [state = d, id = book.id, isLocal = book.isLocal()] {
        CoverProvider::State &s = *state;
        if (s.stop.stop_requested())
            return QByteArray();
        if (std::optional<QByteArray> bytes = s.remembered(id))
            return *bytes;
        if (isLocal) {
            if (!s.localCovers)
                return QByteArray();
            const QByteArray bytes = State::readFile(LocalLibraryFiles::coverPath(*s.localCovers, id));
            if (!bytes.isEmpty())
                s.remember(bytes, id);
            return bytes;
        }
        if (s.diskCache) {
            const QByteArray bytes
                = State::readFile(QDir(*s.diskCache).filePath(QString::number(id) + QStringLiteral(".jpg")));
            if (!bytes.isEmpty()) {
                s.remember(bytes, id);
                return bytes;
            }
        }
        if (!s.client)
            return QByteArray();
        return s.serverCover(id);
    });
}

int CoverProvider::memoryCount() const
{
    std::lock_guard lock(d->mutex);
    return int(d->memory.size());
}

std::optional<QString> CoverProvider::diskCache() const
{
    return d->diskCache;
}
