#pragma once

#include "LirabelUI/core/FileWriteQueue.h"
#include "LirabelUI/core/LibrarySource.h"
#include "LirabelUI/core/ReadingLocationStore.h"

#include <QHash>
#include <QJsonDocument>
#include <QList>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>

// The position slots whose latest save the server may not have: saved while
// the server could not be reached, or whose push failed (at quit too). Each
// is listed with its server and library, the only place it is ever sent to.
// Kept in a small file beside the positions ("unsent.json"), written off the
// GUI thread (FileWriteQueue), so they survive a restart until a store bound
// to that library sends them. Safe from any thread: pushes are settled on the
// sender's worker.
class UnsentPositions
{
public:
    using Key = ReadingLocationStore::Key;

    // The longest the list grows: past it, the oldest slot leaves it (its
    // file keeps the position, and its next save lists it again).
    static constexpr int maximumCount = 500;

    // The list of the positions folder ("unsent.json" inside it), read now.
    // A list that does not read (damaged, or not a file) is rebuilt from the
    // position files of the folder's libraries (rebuildFrom()).
    static std::shared_ptr<UnsentPositions> inFolder(const QString &positionsFolder);

    explicit UnsentPositions(QString path);

    QString path() const { return m_path; }
    // The slots listed for one library, oldest first.
    QList<Key> keys(const LibrarySource &source) const;
    bool contains(const LibrarySource &source, const Key &key) const;
    // Whether a slot of any library of server (its origin) is listed.
    bool owesServer(const QString &server) const;
    int count() const;
    // How many times the slot was listed: a push settles the slot only when
    // no save listed it again since the push was made.
    quint64 generation(const LibrarySource &source, const Key &key) const;

    // Adds a slot, or lists it again; the file is rewritten only when the
    // list changes, before any position file waiting: called before its
    // place's write is asked for, a kill between the two never leaves a
    // place on disk that the list does not name.
    void note(const LibrarySource &source, const Key &key);
    // Removes a slot once the server holds its position, or refuses it for
    // good; with ifAt, only when the slot was not listed again since that generation.
    void forget(const LibrarySource &source, const Key &key, std::optional<quint64> ifAt = std::nullopt);
    // Slots of lists written before slots named their library go to source,
    // the library configured then.
    void adoptOrphans(const LibrarySource &source);

    // True when the file did not read at start: what it listed is rebuilt
    // from the position files (rebuildFrom()).
    bool needsRebuild() const;
    // Lists every server book's position of each library folder under the
    // positions folder whose source is known (its "source.json"), and of
    // configured: what may still be owed once the list was lost. The server
    // settles what it holds already when a store of the library connects.
    void rebuildFrom(const QString &positionsFolder, const std::optional<LibrarySource> &configured);

    // Whether a connected store sends the places of a format: not car
    // mode's, an audiobook's or a digest's.
    static bool isSentFormat(const QString &normalizedFormat);

    // Writes the source of a library's positions folder beside them, so a
    // lost list can be rebuilt.
    static void describeFolder(const QString &folder, const LibrarySource &source);

private:
    struct Entry {
        LibrarySource source;
        Key key;
        bool operator==(const Entry &) const = default;
    };
    void load();
    static std::optional<QList<Entry>> decode(const QJsonDocument &document);
    // Queues the file's rewrite; the list is read when the write runs.
    void write(FileWriteQueue::Turn turn = FileWriteQueue::Turn::inOrder);
    QByteArray encode() const;

    QString m_path;
    mutable std::mutex m_mutex;
    QList<Entry> m_entries;
    QHash<QString, quint64> m_generations;
    // A file that could not be read is never written over; the list still
    // works for the run.
    bool m_readOnly = false;
    bool m_needsRebuild = false;
    std::weak_ptr<UnsentPositions> m_self;
};
