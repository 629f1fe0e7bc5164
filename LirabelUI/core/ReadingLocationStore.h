#pragma once

#include "LirabelUI/core/LibrarySource.h"
#include "LirabelUI/core/ReadingLocation.h"
#include "LirabelUI/core/ServerCapabilities.h"
#include "LirabelUI/core/ServerPlace.h"
#include "LirabelUI/core/ThisComputer.h"

#include "CalibreKit/CalibreClient.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

class QTimer;
class UnsentPositions;

// Reading and listening positions, one small JSON file per book and format
// ("<bookID>-<FORMAT>.json") in a folder that every instance shares. A server
// book's positions lie in the folder of its library (LibrarySource), as its
// downloaded file does, since libraries number their books on their own;
// files from before that are still read. A store bound to a server that
// syncs positions also queues each save for the push to that library only.
// Lives on the GUI thread; every call is synchronous.
class ReadingLocationStore : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int pendingCount READ pendingCount NOTIFY pendingChanged)
    Q_PROPERTY(bool pushScheduled READ isPushScheduled NOTIFY pushTaskChanged)

public:
    // One position slot: a book and its upper-cased format.
    struct Key {
        qint64 bookID = 0;
        QString format;
        bool operator==(const Key &) const = default;
    };
    using PendingMap = QHash<Key, ReadingLocation>;

    // What a position file holds: the place, and the place of this computer
    // that a later reading on another one replaced, kept as the way back
    // until the next save of the slot.
    struct StoredPlace {
        ReadingLocation location;
        std::optional<ReadingLocation> replaced;
        bool operator==(const StoredPlace &) const = default;
        QByteArray toJsonBytes() const;
        static std::optional<StoredPlace> fromJson(const QJsonObject &object);
    };

    // What opening a book learnt from the server (resolve()).
    struct ServerAnswer {
        PlaceConflict::Verdict verdict = PlaceConflict::Verdict::localStands;
        // The server's latest record, when it answered in time.
        std::optional<ServerPlace> server;
        // For adoptServer: this computer's place that the server's replaced.
        std::optional<ReadingLocation> replaced;
        // The server's record is this computer's own (ThisComputer::wrote).
        bool fromThisComputer = false;
    };

    static constexpr std::chrono::milliseconds defaultDebounce { 10000 };
    // How long opening a book waits for the server's place before it gives up on it.
    static constexpr std::chrono::milliseconds pullTimeout { 5000 };

    // A store over root ("Lirabel/Positions" under Application Support when
    // empty), creating the folder if it can. Without a server client nothing
    // is ever queued, whatever the capabilities say.
    explicit ReadingLocationStore(const ServerCapabilities &capabilities = {},
        const std::optional<QString> &libraryID = std::nullopt, const QString &root = QString(),
        std::chrono::milliseconds debounce = defaultDebounce, QObject *parent = nullptr);
    // A store bound to a server client; it pushes saved positions when the
    // server syncs them (capabilities.positionSync) and the client has an account.
    ReadingLocationStore(CalibreKit::CalibreClient client, const ServerCapabilities &capabilities,
        const std::optional<QString> &libraryID = std::nullopt, const QString &root = QString(),
        std::chrono::milliseconds debounce = defaultDebounce, QObject *parent = nullptr);
    // Hands the positions still waiting for their push to the process's
    // sender, which pushes them at once (PendingPositionSender).
    ~ReadingLocationStore() override;

    // Who this computer is: the name its records carry and its time line to
    // the servers, on which a server book's saves are dated. Called once,
    // before the store is used; without it, the host's name and the writer's
    // dates.
    void setComputer(const ThisComputer &computer);
    const ThisComputer &computer() const { return m_computer; }

    // How a book is named to the user (its title), for a book of source
    // (none: a book of this computer). Set by the composition root; without
    // it, a book is named by its number.
    using BookNames = std::function<QString(qint64 bookID, const std::optional<LibrarySource> &source)>;
    void setBookNames(BookNames names) { m_bookNames = std::move(names); }

    // Makes a device-only store stand in for source while its server cannot
    // be reached: server books' positions go to that library's folder and
    // are listed as owed to it. Called once, before the store is used.
    void standInFor(const LibrarySource &source);

    // From now on store takes this store's saves: this store stood in for
    // store's library while its server could not be reached, and a reader
    // opened meanwhile still holds it, while the pages it turns are owed to
    // the server that answers again. Called when store replaces this one.
    void handSavesTo(ReadingLocationStore *store);

    // Makes a store that owes no server (driving mode's) keep server books'
    // places in the folder of source's library, as a connected store does;
    // none: in root(), like books of no library.
    void keepBooksOf(const std::optional<LibrarySource> &source);

    // Moves the position files written before places were kept per library
    // (server books' files in root()) into the folder of this store's
    // library, the one configured when they were written; a file the folder
    // already has stays where it is. Called once the library is known.
    void adoptOlderFiles() const;

    // The folder of the position files, fixed at creation.
    QString root() const { return m_root; }
    // The library whose server books this store keeps; none for a store
    // that knows no server (their positions then lie in root()).
    const std::optional<LibrarySource> &source() const { return m_source; }
    std::optional<QString> libraryID() const { return m_libraryID; }
    // True only for a store with a client, with an account, on a server that syncs positions.
    bool canSync() const { return m_canSync; }
    // Why the last push that failed did (pushFailed()); none before one failed.
    std::exception_ptr lastPushFailure() const { return m_lastPushFailure; }
    std::chrono::milliseconds debounce() const { return m_debounce; }

    // Positions saved since the last push, the latest save of each slot.
    const PendingMap &pending() const { return m_pending; }
    int pendingCount() const { return static_cast<int>(m_pending.size()); }

    // The position of a book and format: a queued one first, then the file;
    // nothing when absent, unreadable, undecodable or the format is refused.
    std::optional<ReadingLocation> location(qint64 bookID, const QString &format) const;
    // The file of a book and format as it stands, with the way back it keeps.
    std::optional<StoredPlace> storedPlace(qint64 bookID, const QString &format) const;

    // Stores a position, replacing its file whole and atomically; a server
    // book's position is dated now on its server's time line, and never
    // before the place it replaces. Returns
    // false when the format is refused or the file was not written (a file
    // that does not decode is kept aside first, never overwritten). With
    // sync on, an accepted position is queued even when the write failed.
    bool save(const ReadingLocation &location, qint64 bookID, const QString &format);

    // Asks again for the writes of this store's places that the disk
    // refused (full): it may take them now. Called when quitting.
    void writeUnwritten() const;

    // The progression of the book's most recent position over every format
    // but the digests', capped at 1; nothing when that position has none or
    // it is <= 0.001. A server book of another library than this store's
    // (source) is read from that library's folder.
    std::optional<double> latest(qint64 bookID, const std::optional<LibrarySource> &source = std::nullopt) const;

    // --- push to the server ---

    // The server client, absent for a device-only store.
    const std::optional<CalibreKit::CalibreClient> &client() const { return m_client; }
    // True from the first unsaved change until the push it scheduled is done.
    bool isPushScheduled() const { return m_pushScheduled; }
    // Sends every pending position on the process's sender, one request after
    // another. A flush that is already sending is awaited, then this one runs;
    // entries that fail go back to pending unless a newer save took their
    // slot. flushFinished() tells when nothing is left in flight.
    void flush();
    // Drops the scheduled wait and flushes at once.
    void flushNow();
    // The pull, when a book opens: asks the server for its place (pullTimeout
    // at most) and settles it with this computer's (PlaceConflict): a place
    // read later elsewhere is written to the file, with this computer's as
    // the way back, unless the reader turned pages since asking; a place
    // owed here is sent. done gets the verdict (localStands when the server
    // did not answer in time).
    void resolve(qint64 bookID, const QString &format, std::function<void(const ServerAnswer &)> done);
    // Notes in unsent every server book's position this store writes, until
    // its push is known to have reached the server. A store without one
    // (driving mode's) owes no server anything.
    void setUnsent(std::shared_ptr<UnsentPositions> unsent);
    // Once the store syncs: sends the files' positions that unsent lists for
    // this store's library, saved here while it could not be reached. A slot
    // whose server answer fails stays listed; one the server refuses for good
    // (the book is gone) leaves the list and the user is told.
    void sendUnsent();
    // The name this store's records carry on the server.
    QString deviceName() const { return m_computer.deviceName; }
    // The server form of a queued position of device: the locator and when
    // it was read as "cfi" (ServerPlace), the locator as "pos", the
    // progression (or 0) as "pos_frac", the format as "book_format".
    static CalibreKit::ReadingPosition wirePosition(
        const ReadingLocation &location, const QString &format, const QString &device);

    // The format as keys and file names use it: upper-cased.
    static QString normalizedFormat(const QString &format);
    // Whether an upper-cased format is a digest's ("DIGEST-<plan key>").
    static bool isDigestFormat(const QString &normalizedFormat);

    // True for a normalized format that may name a file and a server path.
    static bool isAcceptedFormat(const QString &normalizedFormat);

    // The file of a book and normalized format: in the library's folder for
    // a server book of a store that has one, else in root().
    QString filePath(qint64 bookID, const QString &normalizedFormat) const;
    // The folder of the library's positions; root() without a library.
    QString sourceFolder() const;
    // "<bookID>-<FORMAT>.json".
    static QString fileName(qint64 bookID, const QString &normalizedFormat);

signals:
    // The pending map changed; a save with sync on always emits it.
    void pendingChanged();
    // A push was scheduled or its task ended.
    void pushTaskChanged();
    // The last flush in flight finished sending (each request may have failed).
    void flushFinished();
    // A push did not reach the server (no answer, or an error that may pass);
    // its positions wait for the next push or connection.
    void pushFailed();
    // A book's place moved to a later reading of another computer, found on
    // the server (not by a save here): what shows it reads it again.
    void placeMoved(qint64 bookID);

private:
    // Queues the place's write (FileWriteQueue); false when the folder is
    // gone or something that is not a file stands in the file's place.
    // beforeQueued runs once the write is sure to be asked for, just before.
    bool writeFile(const QString &path, const StoredPlace &place,
        const std::function<void()> &beforeQueued = {}) const;
    // The write itself, on the queue's worker.
    static void writeNow(const QString &path, const QByteArray &bytes);
    // The file of key, a server book's of source: a file that does not read
    // is set aside, and told as a place lost when it was its only copy.
    std::optional<StoredPlace> readFile(
        const Key &key, const std::optional<LibrarySource> &source, const QString &path) const;
    // The same from any thread; onlyCopyOf gives the book's name when the
    // file is the place's only copy (none: the server has it).
    using OnlyCopyOf = std::function<std::optional<QString>()>;
    static std::optional<StoredPlace> readPlace(const QString &path, const OnlyCopyOf &onlyCopyOf = {});
    // The name of the book whose place of key is kept nowhere but in its
    // file; none when a server keeps it too (a server book of source whose
    // place is not owed to it).
    std::optional<QString> onlyCopyOf(const Key &key, const std::optional<LibrarySource> &source) const;

    // The one road from a save to the server: records the position in the
    // pending map, notifies, then schedules the push.
    void queueForPush(const Key &key, const ReadingLocation &location);
    // Arms the push `debounce` after the first unsaved change (server push).
    void schedulePush();

    using Entries = QList<std::pair<Key, ReadingLocation>>;
    // What the server holds for a slot; answered false when asking failed,
    // refused when the server will never take it (the book is gone).
    struct SlotRecord {
        Key key;
        bool answered = false;
        bool refused = false;
        std::optional<ServerPlace> latest;
        // This computer's file of the slot, read on the worker too.
        std::optional<StoredPlace> local;
    };
    using SlotRecords = QList<SlotRecord>;
    static SlotRecord ask(const CalibreKit::CalibreClient &client, const std::optional<QString> &libraryID,
        const Key &key, std::stop_token stop);
    // Whether a server book's position may go to this store's server.
    bool listsUnsent(qint64 bookID) const;
    // Whether this computer owes the server the slot's place: saved here and
    // not yet known to have reached it.
    bool isOwed(const Key &key) const;
    // Settles a slot's place (local, a queued one first) with the server's
    // latest record; returns the verdict.
    ServerAnswer settle(const Key &key, std::optional<ReadingLocation> local,
        const std::optional<ServerPlace> &server, bool turnedSince);
    // Forgets slots the server refuses for good, telling the user once.
    void dropRefused(const QList<Key> &refused);
    // What the sender does on its worker once the server took a position of
    // batch: the slot off the unsent list unless a save listed it again since.
    std::function<void(const Key &, const ReadingLocation &)> settlement(const Entries &batch) const;
    // Makes the library's folder, and says whose it is (UnsentPositions::describeFolder).
    void makeSourceFolder() const;
    void reconcileUnsent(const SlotRecords &records);
    void startFlush();
    void finishFlush(const Entries &failed);
    void setPushScheduled(bool scheduled);
    void handOverPending();
    void pushTimerFired();

    // Requests stop of the store's pulls when it goes away (its pushes go on).
    struct StopOnDestruction {
        std::stop_source source;
        ~StopOnDestruction() { source.request_stop(); }
    };

    QString m_root;
    BookNames m_bookNames;
    std::optional<LibrarySource> m_source;
    // The store that took this one's place and its saves (handSavesTo()).
    QPointer<ReadingLocationStore> m_successor;
    ThisComputer m_computer;
    // Saves of each slot so far: a pull tells by it that pages were turned meanwhile.
    QHash<Key, quint64> m_saves;
    bool m_standsIn = false;
    std::optional<QString> m_libraryID;
    bool m_canSync = false;
    std::exception_ptr m_lastPushFailure;
    std::chrono::milliseconds m_debounce;
    PendingMap m_pending;

    std::optional<CalibreKit::CalibreClient> m_client;
    std::shared_ptr<UnsentPositions> m_unsent;
    QTimer *m_pushTimer = nullptr;
    bool m_pushScheduled = false;
    quint64 m_pushGeneration = 0;
    std::optional<quint64> m_timerFlushGeneration;
    bool m_sending = false;
    bool m_flushRequested = false;
    bool m_savedWhileSending = false;
    StopOnDestruction m_stop;
};

// Hashes a position slot over both fields.
size_t qHash(const ReadingLocationStore::Key &key, size_t seed = 0) noexcept;
