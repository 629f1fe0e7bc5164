#pragma once

#include "LirabelUI/core/LibrarySource.h"
#include "LirabelUI/core/ReadingLocationStore.h"

#include <QJsonDocument>
#include <QList>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>

// The position slots whose latest save the server may not have: saved while
// the server could not be reached, or whose push failed (at quit too). Each
// is listed with its server and library, the only place it is ever sent to.
// Kept in a small file beside the positions, so they survive a restart until
// a store bound to that library sends them. Safe from any thread: pushes are
// settled on the sender's worker.
class UnsentPositions
{
public:
    using Key = ReadingLocationStore::Key;

    // The longest the list grows: past it, the oldest slot leaves it (its
    // file keeps the position, and its next save lists it again).
    static constexpr int maximumCount = 500;

    // The list of the positions folder ("unsent.json" inside it), read now.
    static std::shared_ptr<UnsentPositions> inFolder(const QString &positionsFolder);

    explicit UnsentPositions(QString path);

    QString path() const { return m_path; }
    // The slots listed for one library, oldest first.
    QList<Key> keys(const LibrarySource &source) const;
    bool contains(const LibrarySource &source, const Key &key) const;
    int count() const;

    // Adds a slot; the file is rewritten only when the list changes.
    void note(const LibrarySource &source, const Key &key);
    // Removes a slot once the server holds its position, or refuses it for good.
    void forget(const LibrarySource &source, const Key &key);

private:
    struct Entry {
        LibrarySource source;
        Key key;
        bool operator==(const Entry &) const = default;
    };
    void load();
    static std::optional<QList<Entry>> decode(const QJsonDocument &document);
    void write();

    QString m_path;
    mutable std::mutex m_mutex;
    QList<Entry> m_entries;
    // A file that could not be read is never written over.
    bool m_readOnly = false;
};
