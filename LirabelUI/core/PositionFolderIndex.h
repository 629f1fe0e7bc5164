#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// The names of a positions folder grouped by book, so that the library grid
// can ask for a book's positions without listing thousands of files per
// card. One index per folder in the process, shared by every store on it.
// The listing is reused only while the folder's change stamp is unchanged
// and the folder had been at rest for a second when it was listed, so a
// write landing within the file system's timestamp granularity of the
// listing is never missed. A store's own writes go through the index, which
// notes their names instead of listing the folder again: a save followed by
// a lookup costs no listing, however busy the folder.
class PositionFolderIndex
{
public:
    // The process-wide index of a folder.
    static std::shared_ptr<PositionFolderIndex> forFolder(const QString &folder);

    // The "<bookID>-<FORMAT>.json" names of one book, as the folder holds them now.
    QStringList namesFor(qint64 bookID);

    // A write of name is queued (FileWriteQueue): the name counts from now on,
    // until write() has run for it.
    void expect(const QString &name);

    // Runs write, which (re)writes the file name of this folder, and keeps the
    // listing current with that name when nothing else changed the folder
    // since it was listed; returns write's result.
    bool write(const QString &name, const std::function<bool()> &write);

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
    bool m_listed = false;
    bool m_reusable = false;
    Stamp m_stamp;
    QHash<qint64, QStringList> m_names;
    QHash<qint64, QStringList> m_queued;
};
