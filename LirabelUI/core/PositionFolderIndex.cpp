#include "LirabelUI/core/PositionFolderIndex.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <sys/stat.h>

namespace {

// The book of "<bookID>-<FORMAT>.json" ("-7-PDF.json" is book -7).
std::optional<qint64> bookOf(const QString &name)
{
    if (!name.endsWith(QLatin1String(".json")))
        return std::nullopt;
    const qsizetype hyphen = name.indexOf(QLatin1Char('-'), name.startsWith(QLatin1Char('-')) ? 1 : 0);
    if (hyphen <= 0)
        return std::nullopt;
    bool ok = false;
    const qint64 book = name.left(hyphen).toLongLong(&ok);
    // Only the canonical decimal form names a book's file.
    if (!ok || QString::number(book) != name.left(hyphen))
        return std::nullopt;
    return book;
}

} // namespace

std::shared_ptr<PositionFolderIndex> PositionFolderIndex::forFolder(const QString &folder)
{
    static std::mutex registryMutex;
    // A process works on a handful of folders; their indexes live on.
    static QHash<QString, std::shared_ptr<PositionFolderIndex>> registry;
    const QString key = QDir::cleanPath(QDir(folder).absolutePath());
    std::lock_guard lock(registryMutex);
    if (auto existing = registry.value(key))
        return existing;
    std::shared_ptr<PositionFolderIndex> created(new PositionFolderIndex(key));
    registry.insert(key, created);
    return created;
}

PositionFolderIndex::PositionFolderIndex(QString folder)
    : m_folder(std::move(folder))
{
}

std::optional<PositionFolderIndex::Stamp> PositionFolderIndex::stamp() const
{
    struct stat info {
    };
    if (::stat(QFile::encodeName(m_folder).constData(), &info) != 0)
        return std::nullopt;
    return Stamp { static_cast<qint64>(info.st_mtim.tv_sec), static_cast<qint64>(info.st_mtim.tv_nsec),
        static_cast<quint64>(info.st_ino), static_cast<qint64>(info.st_size) };
}

void PositionFolderIndex::rebuild(const Stamp &now)
{
    m_names.clear();
    QDirIterator names(m_folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (names.hasNext()) {
        names.next();
        const QString name = names.fileName();
        if (const auto book = bookOf(name))
            m_names[*book].append(name);
    }
    for (QStringList &list : m_names)
        list.sort();
    m_stamp = now;
    m_listed = true;
    // A folder changed less than a second ago may change again within the
    // same timestamp tick without its stamp moving: list it again next time.
    const qint64 changedAtMs = now.seconds * 1000 + now.nanoseconds / 1000000;
    m_reusable = QDateTime::currentMSecsSinceEpoch() - changedAtMs > 1000;
}

QStringList PositionFolderIndex::namesFor(qint64 bookID)
{
    std::lock_guard lock(m_mutex);
    const std::optional<Stamp> now = stamp();
    if (!now) {
        m_listed = false;
        m_reusable = false;
        m_names.clear();
        return {};
    }
    if (!m_reusable || !(*now == m_stamp))
        rebuild(*now);
    QStringList names = m_names.value(bookID);
    for (const QString &name : m_queued.value(bookID)) {
        if (!names.contains(name))
            names.append(name);
    }
    return names;
}

void PositionFolderIndex::expect(const QString &name)
{
    const auto book = bookOf(name);
    if (!book)
        return;
    std::lock_guard lock(m_mutex);
    QStringList &names = m_queued[*book];
    if (!names.contains(name))
        names.append(name);
}

bool PositionFolderIndex::write(const QString &name, const std::function<bool()> &write)
{
    // The write (and its flush to disk) runs unlocked: a lookup on the GUI
    // thread meanwhile never waits for the disk. A listing made during the
    // write moves the stamp away from before, and the listing is then
    // dropped below rather than trusted.
    std::optional<Stamp> before;
    {
        std::lock_guard lock(m_mutex);
        before = stamp();
    }
    const bool written = write();
    std::lock_guard lock(m_mutex);
    const std::optional<Stamp> after = stamp();
    const auto book = bookOf(name);
    if (book && m_queued.contains(*book)) {
        m_queued[*book].removeAll(name);
        if (m_queued[*book].isEmpty())
            m_queued.remove(*book);
    }
    // The listing plus this name is the folder only when the folder had not
    // changed since the listing. Nothing else in the application writes
    // here; a change from outside within the same clock tick as this write
    // shows at the folder's next change. A name whose file is gone costs a
    // failed read, never a wrong answer.
    if (!m_listed || !before || !after || !book || !(*before == m_stamp)) {
        m_listed = false;
        m_reusable = false;
        return written;
    }
    QStringList &names = m_names[*book];
    if (!names.contains(name)) {
        names.append(name);
        names.sort();
    }
    m_stamp = *after;
    m_reusable = true;
    return written;
}

void PositionFolderIndex::invalidate()
{
    std::lock_guard lock(m_mutex);
    m_reusable = false;
}
