/*
 * Keeps the list of position slots still owed to a server, in memory under m_mutex and in a JSON
 * file rewritten through FileWriteQueue. note() and forget() change the list and queue a rewrite,
 * while a count per slot lets a finished push tell whether a newer save came in between. The
 * constructor reads the file; when something is there that does not read, needsRebuild() turns
 * true and rebuildFrom() gathers the slots again from the position files on disk.
 */
#include "LirabelUI/core/UnsentPositions.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelUI/core/FileWriteQueue.h"
#include "LirabelUI/core/JsonFile.h"
#include "LirabelUI/core/StoreNotices.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>

namespace {
const QString serverKey = QStringLiteral("server");
const QString libraryKey = QStringLiteral("library");
const QString bookKey = QStringLiteral("bookID");
const QString formatKey = QStringLiteral("format");
const QString sourceFileName = QStringLiteral("source.json");

QString unsentData()
{
    return L10n::string(QStringLiteral("Positions à envoyer au serveur"));
}

// Key into m_generations. The line breaks keep server and library apart; book 7 in format "EPUB"
// ends the name with "7-EPUB".
QString slotName(const LibrarySource &source, const UnsentPositions::Key &key)
{
    return source.server + QLatin1Char('\n') + source.library + QLatin1Char('\n')
        + QString::number(key.bookID) + QLatin1Char('-') + key.format;
}

} // namespace

// rebuildFrom() applies this to the files it finds; note() does not, so its callers choose what
// they list.
bool UnsentPositions::isSentFormat(const QString &format)
{
    return format != QLatin1String("BOOK") && format != QLatin1String("AUDIOBOOK")
        && !ReadingLocationStore::isDigestFormat(format);
}

std::shared_ptr<UnsentPositions> UnsentPositions::inFolder(const QString &positionsFolder)
{
    auto list
        = std::make_shared<UnsentPositions>(QDir(positionsFolder).filePath(QStringLiteral("unsent.json")));
    // Can only be set once the shared pointer exists, so after the constructor has loaded the
    // file. Without it write() falls back to encoding at once.
    list->m_self = list;
    return list;
}

UnsentPositions::UnsentPositions(QString path)
    : m_path(std::move(path))
{
    load();
}

void UnsentPositions::load()
{
    // Read after every write already asked for, another list's included.
    FileWriteQueue::shared().drain();
    // exists() follows links, so a link to nothing would pass for a missing file: isSymLink()
    // counts it as present. A file that is simply absent, as on a first run, asks for no rebuild.
    const bool present = QFileInfo::exists(m_path) || QFileInfo(m_path).isSymLink();
    const auto entries = JsonFile::loadStoreFile(m_path, unsentData(), decode, &m_readOnly);
    if (entries)
        m_entries = *entries;
    // Told and set aside, or left untouched: what it listed is rebuilt.
    m_needsRebuild = present && !entries;
}

// One malformed entry refuses the whole list, since dropping it alone would lose a slot silently;
// load() then asks for a rebuild. A value that is not an object becomes an empty one and fails on
// its missing book. An empty array is a valid, empty list.
std::optional<QList<UnsentPositions::Entry>> UnsentPositions::decode(const QJsonDocument &document)
{
    if (!document.isArray())
        return std::nullopt;
    QList<Entry> entries;
    for (const QJsonValue &value : document.array()) {
        const QJsonObject entry = value.toObject();
        const QJsonValue book = entry.value(bookKey);
        const QJsonValue format = entry.value(formatKey);
        const QJsonValue server = entry.value(serverKey);
        const QJsonValue library = entry.value(libraryKey);
        if (!book.isDouble() || !format.isString() || !(server.isUndefined() || server.isString())
            || !(library.isUndefined() || library.isString()))
            return std::nullopt;
        // Lists written before slots named their library say only "book 7":
        // such a slot waits for adoptOrphans().
        const Entry read { LibrarySource { server.toString(), library.toString() },
            Key { book.toInteger(), format.toString() } };
        if (!entries.contains(read))
            entries.append(read);
    }
    return entries;
}

int UnsentPositions::count() const
{
    const std::lock_guard lock(m_mutex);
    return static_cast<int>(m_entries.size());
}

QList<UnsentPositions::Key> UnsentPositions::keys(const LibrarySource &source) const
{
    const std::lock_guard lock(m_mutex);
    QList<Key> keys;
    // Slots waiting for adoption have an unknown source too: without this test an unknown source
    // would match them.
    if (!source.isKnown())
        return keys;
    for (const Entry &entry : m_entries) {
        if (entry.source == source)
            keys.append(entry.key);
    }
    return keys;
}

bool UnsentPositions::contains(const LibrarySource &source, const Key &key) const
{
    const std::lock_guard lock(m_mutex);
    return source.isKnown() && m_entries.contains(Entry { source, key });
}

bool UnsentPositions::owesServer(const QString &server) const
{
    const std::lock_guard lock(m_mutex);
    return !server.isEmpty()
        && std::any_of(m_entries.cbegin(), m_entries.cend(),
            [&](const Entry &entry) { return entry.source.server == server; });
}

quint64 UnsentPositions::generation(const LibrarySource &source, const Key &key) const
{
    const std::lock_guard lock(m_mutex);
    // 0 for a slot not noted in this run: the counts are not saved with the list.
    return m_generations.value(slotName(source, key));
}

void UnsentPositions::note(const LibrarySource &source, const Key &key)
{
    if (!source.isKnown())
        return;
    const std::lock_guard lock(m_mutex);
    // Counted before the early return: a slot already listed keeps its place and needs no write,
    // but a push under way must still see that a newer save exists.
    ++m_generations[slotName(source, key)];
    if (m_entries.contains(Entry { source, key }))
        return;
    m_entries.append(Entry { source, key });
    while (m_entries.size() > maximumCount)
        m_entries.removeFirst();
    write(FileWriteQueue::Turn::first);
}

// With ifAt, a push made at generation 1 and followed by another note() finds 2 here and leaves
// the slot listed. The count outlives the removal, so a slot listed anew never returns to a number
// an older push holds.
void UnsentPositions::forget(const LibrarySource &source, const Key &key, std::optional<quint64> ifAt)
{
    const std::lock_guard lock(m_mutex);
    // A save since the push was made lists the slot again: it is still owed.
    if (ifAt && m_generations.value(slotName(source, key)) != *ifAt)
        return;
    if (m_entries.removeAll(Entry { source, key }) > 0)
        write();
}

void UnsentPositions::adoptOrphans(const LibrarySource &source)
{
    if (!source.isKnown())
        return;
    const std::lock_guard lock(m_mutex);
    bool changed = false;
    for (Entry &entry : m_entries) {
        if (!entry.source.isKnown()) {
            entry.source = source;
            changed = true;
        }
    }
    if (!changed)
        return;
    // Two orphans of one slot are one slot now.
    QList<Entry> unique;
    // The first of two equal entries stays, which keeps the oldest-first order.
    for (const Entry &entry : std::as_const(m_entries)) {
        if (!unique.contains(entry))
            unique.append(entry);
    }
    m_entries = unique;
    write();
}

bool UnsentPositions::needsRebuild() const
{
    const std::lock_guard lock(m_mutex);
    return m_needsRebuild;
}

// Written once: a description already there is left alone, as the folder's name is tied to its
// source (rebuildFrom() checks that they agree).
void UnsentPositions::describeFolder(const QString &folder, const LibrarySource &source)
{
    const QString path = QDir(folder).filePath(sourceFileName);
    if (!source.isKnown() || QFileInfo::exists(path))
        return;
    const QByteArray bytes
        = QJsonDocument(QJsonObject { { serverKey, source.server }, { libraryKey, source.library } })
              .toJson(QJsonDocument::Compact);
    FileWriteQueue::shared().submit(
        path, [path, bytes] { JsonFile::writeAtomically(path, bytes); }, bytes);
}

// Scans the disk without the lock, so saves and pushes on other threads do not wait for it, then
// merges under the lock with whatever was noted meanwhile. The configured library goes in first
// and needs no "source.json".
void UnsentPositions::rebuildFrom(
    const QString &positionsFolder, const std::optional<LibrarySource> &configured)
{
    QHash<QString, LibrarySource> folders;
    if (configured && configured->isKnown())
        folders.insert(configured->folderName(), *configured);
    const QDir root(positionsFolder);
    for (const QString &name : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (!LibrarySource::isFolderName(name) || folders.contains(name))
            continue;
        const JsonFile::ReadResult described
            = JsonFile::read(QDir(root.filePath(name)).filePath(sourceFileName));
        const QJsonObject object = described.document.object();
        const LibrarySource source { object.value(serverKey).toString(),
            object.value(libraryKey).toString() };
        // The described source must give back the folder's own name: a description copied from
        // another library would send these positions to the wrong place.
        if (described.status == JsonFile::ReadStatus::Ok && source.isKnown() && source.folderName() == name)
            folders.insert(name, source);
    }
    // At most 18 digits always fit a qint64, so the conversion below cannot overflow.
    // "12-EPUB.json" gives book 12 and format "EPUB"; "source.json" does not match.
    static const QRegularExpression slotFile(
        QStringLiteral("\\A([1-9][0-9]{0,17})-([A-Za-z0-9_-]{1,96})\\.json\\z"));
    QList<Entry> found;
    for (auto it = folders.cbegin(); it != folders.cend(); ++it) {
        const QStringList names
            = QDir(root.filePath(it.key())).entryList({ QStringLiteral("*.json") }, QDir::Files);
        for (const QString &name : names) {
            const auto match = slotFile.match(name);
            if (match.hasMatch() && isSentFormat(match.captured(2)))
                found.append(Entry { it.value(), Key { match.captured(1).toLongLong(), match.captured(2) } });
        }
    }
    {
        const std::lock_guard lock(m_mutex);
        // Cleared even when nothing was found, so the rebuild is not asked for again in this run.
        // With a read-only file write() does nothing and the merged list serves in memory.
        m_needsRebuild = false;
        for (const Entry &entry : std::as_const(found)) {
            if (!m_entries.contains(entry))
                m_entries.append(entry);
        }
        while (m_entries.size() > maximumCount)
            m_entries.removeFirst();
        write();
    }
    StoreNotices::post(L10n::string(QStringLiteral(
        "Les positions de lecture qui n'avaient pas encore été envoyées au serveur le seront quand même, dès "
        "qu'il répondra.")));
}

// Call with m_mutex held. A slot of unknown source is written without server and library, so it
// reads back as one still to adopt.
QByteArray UnsentPositions::encode() const
{
    QJsonArray entries;
    for (const Entry &entry : std::as_const(m_entries)) {
        QJsonObject object { { bookKey, entry.key.bookID }, { formatKey, entry.key.format } };
        if (entry.source.isKnown()) {
            object.insert(serverKey, entry.source.server);
            object.insert(libraryKey, entry.source.library);
        }
        entries.append(object);
    }
    return QJsonDocument(entries).toJson(QJsonDocument::Compact);
}

// Call with m_mutex held. The queued job takes that same mutex, which is not recursive, so it must
// run after the caller has let go, never inside submit() on the calling thread.
void UnsentPositions::write(FileWriteQueue::Turn turn)
{
    if (m_readOnly)
        return;
    const QString path = m_path;
    // The list is encoded when the write runs: a burst of changes is one write.
    if (const auto self = m_self.lock()) {
        // Held until written: a list dropped meanwhile is still written whole.
        FileWriteQueue::shared().submit(path, [list = self, path] {
            QByteArray bytes;
            {
                // Held only to encode: the disk write below happens unlocked, so a slow disk does
                // not block note() or forget().
                const std::lock_guard lock(list->m_mutex);
                if (list->m_readOnly)
                    return;
                bytes = list->encode();
            }
            JsonFile::writeOrReport(path, bytes, unsentData());
        }, {}, turn);
        return;
    }
    // No shared owner can keep this list alive until the job runs, so the job carries a copy of
    // the bytes as they are now.
    const QByteArray bytes = encode();
    FileWriteQueue::shared().submit(
        path, [path, bytes] { JsonFile::writeOrReport(path, bytes, unsentData()); }, {}, turn);
}
