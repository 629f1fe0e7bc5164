#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <optional>

// The names of a positions folder grouped by book, so that the library grid
// can ask for a book's positions without listing thousands of files per
// card. One index per folder in the process, shared by every store on it.
// The listing is reused only while the folder's change stamp is unchanged
// and the folder had been at rest for a second when it was listed, so a
// write landing within the file system's timestamp granularity of the
// listing is never missed; a write by a store here also drops it.
class PositionFolderIndex
{
public:
    // The process-wide index of a folder.
    static std::shared_ptr<PositionFolderIndex> forFolder(const QString &folder);

    // The "<bookID>-<FORMAT>.json" names of one book, as the folder holds them now.
    QStringList namesFor(qint64 bookID);

    // Forgets the listing; the next lookup lists the folder again.
    void invalidate();

private:
    explicit PositionFolderIndex(QString folder);
    struct Stamp {
        qint64 seconds = 0;
        qint64 nanoseconds = 0;
        quint64 inode = 0;
        qint64 size = 0;
        bool operator==(const Stamp &) const = default;
    };
    // The folder's modification time, inode and size; nothing when it is gone.
    std::optional<Stamp> stamp() const;
    void rebuild(const Stamp &now);

    const QString m_folder;
    std::mutex m_mutex;
    bool m_reusable = false;
    Stamp m_stamp;
    QHash<qint64, QStringList> m_names;
};
