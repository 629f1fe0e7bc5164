#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <mutex>
#include <optional>

// The places whose file the disk refused (full, or failing): kept in memory
// as what their file holds, so the run goes on from them and later readings
// are dated after them, until a write of the file succeeds. Safe from any
// thread: the writes fail on the file queue's worker. The application
// clears them when it ends, as the end of its process would.
class UnwrittenPlaces
{
public:
    // The ones of the process.
    static UnwrittenPlaces &shared();

    void keep(const QString &path, const QByteArray &bytes);
    // The file holds what was last asked for.
    void written(const QString &path);
    std::optional<QByteArray> find(const QString &path) const;
    // Those of the files inside folder, to be written again.
    QHash<QString, QByteArray> inside(const QString &folder) const;
    // Forgets them all: the run that kept them ends.
    void clear();

private:
    mutable std::mutex m_mutex;
    QHash<QString, QByteArray> m_places;
};
