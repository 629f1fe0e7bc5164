#pragma once

#include "LirabelUI/core/ReadingLocationStore.h"

#include <QList>
#include <QString>

#include <memory>

// The position slots whose latest save the server may not have: saved while
// no server took positions, or whose push failed (at quit too). Kept in a
// small file beside the positions, so they survive a restart until a store
// bound to a server sends them. Lives on the GUI thread.
class UnsentPositions
{
public:
    using Key = ReadingLocationStore::Key;

    // The list of the positions folder ("unsent.json" inside it), read now.
    static std::shared_ptr<UnsentPositions> inFolder(const QString &positionsFolder);

    explicit UnsentPositions(QString path);

    QString path() const { return m_path; }
    QList<Key> keys() const { return m_keys; }
    bool contains(const Key &key) const { return m_keys.contains(key); }

    // Adds a slot; the file is rewritten only when the list changes.
    void note(const Key &key);
    // Removes a slot once the server holds its position.
    void forget(const Key &key);

private:
    void load();
    void write();

    QString m_path;
    QList<Key> m_keys;
    // A file that could not be read is never written over.
    bool m_readOnly = false;
};
