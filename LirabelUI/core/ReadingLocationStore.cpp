#include "LirabelUI/core/ReadingLocationStore.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelUI/core/JsonFile.h"
#include "LirabelUI/core/PositionFolderIndex.h"
#include "LirabelUI/core/ServerPositionMarks.h"
#include "LirabelUI/core/StoragePaths.h"
#include "LirabelUI/core/UnsentPositions.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {
// What a position file holds, as the user is told about it.
QString positionData()
{
    return L10n::string(QStringLiteral("Position de lecture"));
}

bool decodesAsLocation(const JsonFile::ReadResult &read)
{
    return read.status == JsonFile::ReadStatus::Ok && read.document.isObject()
        && ReadingLocation::fromJson(read.document.object());
}
} // namespace

// Without a client the store never syncs, whatever the capabilities say.
ReadingLocationStore::ReadingLocationStore(const ServerCapabilities &,
    const std::optional<QString> &libraryID, const QString &root, std::chrono::milliseconds debounce,
    QObject *parent)
    : QObject(parent)
    , m_root(root.isEmpty() ? StoragePaths::applicationSupportFolder(QStringLiteral("Positions")) : root)
    , m_libraryID(libraryID)
    , m_debounce(debounce)
{
    QDir().mkpath(m_root);
}

void ReadingLocationStore::standInFor(const LibrarySource &source)
{
    if (!source.isKnown())
        return;
    m_source = source;
    m_standsIn = true;
    QDir().mkpath(sourceFolder());
}

QString ReadingLocationStore::sourceFolder() const
{
    return m_source ? QDir(m_root).filePath(m_source->folderName()) : m_root;
}

bool ReadingLocationStore::listsUnsent(qint64 bookID) const
{
    // On-device books (negative identifiers) are unknown to every server,
    // and a server without an account never gives a position back.
    return bookID > 0 && m_source && (m_canSync || m_standsIn);
}

ReadingLocationStore::~ReadingLocationStore()
{
    // A store replaced by a new connection still owes its server these.
    handOverPending();
}

QString ReadingLocationStore::normalizedFormat(const QString &format)
{
    return format.toUpper();
}

bool ReadingLocationStore::isAcceptedFormat(const QString &normalizedFormat)
{
    // Digest formats carry a hyphenated plan key, so hyphens are allowed;
    // anything that could leave the folder or reshape a server path is not.
    return StoragePaths::isSafeKeyName(normalizedFormat);
}

QString ReadingLocationStore::fileName(qint64 bookID, const QString &normalizedFormat)
{
    return QString::number(bookID) + QLatin1Char('-') + normalizedFormat + QStringLiteral(".json");
}

QString ReadingLocationStore::filePath(qint64 bookID, const QString &normalizedFormat) const
{
    return QDir(bookID > 0 ? sourceFolder() : m_root).filePath(fileName(bookID, normalizedFormat));
}

std::optional<ReadingLocation> ReadingLocationStore::location(qint64 bookID, const QString &format) const
{
    const QString normalized = normalizedFormat(format);
    if (!isAcceptedFormat(normalized))
        return std::nullopt;
    const auto queued = m_pending.constFind(Key { bookID, normalized });
    if (queued != m_pending.cend())
        return *queued;
    const QString path = filePath(bookID, normalized);
    if (const auto own = readFile(path))
        return own;
    // Saved before positions were kept per library: still this computer's place.
    const QString older = QDir(m_root).filePath(QFileInfo(path).fileName());
    return older == path ? std::nullopt : readFile(older);
}

bool ReadingLocationStore::save(const ReadingLocation &location, qint64 bookID, const QString &format)
{
    const QString normalized = normalizedFormat(format);
    if (!isAcceptedFormat(normalized))
        return false;
    const bool written = writeFile(filePath(bookID, normalized), location);
    if (written && m_unsent && listsUnsent(bookID))
        m_unsent->note(*m_source, Key { bookID, normalized });
    // Only server books have a place on the server: a book of this computer
    // (a negative identifier) would be sent to a book the server never had.
    if (m_canSync && bookID > 0)
        queueForPush(Key { bookID, normalized }, location);
    return written;
}

bool ReadingLocationStore::isDigestFormat(const QString &normalizedFormat)
{
    return normalizedFormat.startsWith(QLatin1String("DIGEST-"));
}

std::optional<double> ReadingLocationStore::latest(qint64 bookID) const
{
    std::optional<ReadingLocation> best;
    const auto consider = [&best](const ReadingLocation &candidate) {
        if (!best || candidate.updatedAt > best->updatedAt)
            best = candidate;
    };
    // A digest's position tells how much of the digest was heard, not how
    // far the book is read, so it never speaks for the book.
    for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it) {
        if (it.key().bookID == bookID && !isDigestFormat(it.key().format))
            consider(it.value());
    }
    // The folder may hold thousands of files; the shared index spares the
    // grid a listing per card and stays true to what is on disk.
    const QString digestPrefix = QString::number(bookID) + QStringLiteral("-DIGEST-");
    QStringList seen;
    // The library's own files first; the older files of the root count for
    // the slots the library has no file of yet.
    QStringList folders { sourceFolder() };
    if (bookID > 0 && m_source)
        folders << m_root;
    for (const QString &folderPath : std::as_const(folders)) {
        const QDir folder(folderPath);
        for (const QString &name : PositionFolderIndex::forFolder(folderPath)->namesFor(bookID)) {
            if (name.startsWith(digestPrefix) || seen.contains(name))
                continue;
            seen << name;
            if (const auto found = readFile(folder.filePath(name)))
                consider(*found);
        }
    }
    if (!best || !best->progression || !(*best->progression > 0.001))
        return std::nullopt;
    return std::min(*best->progression, 1.0);
}

std::optional<ReadingLocation> ReadingLocationStore::readFile(const QString &path) const
{
    const JsonFile::ReadResult result = JsonFile::read(path);
    if (result.status == JsonFile::ReadStatus::Unreadable) {
        JsonFile::reportUnreadable(path, positionData(), result.failure);
        return std::nullopt;
    }
    if (result.status == JsonFile::ReadStatus::Missing)
        return std::nullopt;
    if (!decodesAsLocation(result)) {
        // May be the user's only copy of a position: aside, and said where.
        JsonFile::keepAside(path, positionData());
        PositionFolderIndex::forFolder(QFileInfo(path).path())->invalidate();
        return std::nullopt;
    }
    return ReadingLocation::fromJson(result.document.object());
}

bool ReadingLocationStore::writeFile(const QString &path, const ReadingLocation &location) const
{
    // A folder removed after start stays removed: the save quietly fails.
    const QString folder = QFileInfo(path).path();
    if (!QFileInfo(m_root).isDir() || !QFileInfo(folder).isDir() || !StoragePaths::isInside(m_root, path))
        return false;
    // A file that is there but does not decode may be the user's only copy
    // of a position: keep it aside rather than overwrite it. One that cannot
    // be read at all is left as it is.
    const JsonFile::ReadResult existing = JsonFile::read(path);
    if (existing.status == JsonFile::ReadStatus::Unreadable) {
        JsonFile::reportUnreadable(path, positionData(), existing.failure);
        return false;
    }
    const bool undecodable = existing.status != JsonFile::ReadStatus::Missing && !decodesAsLocation(existing);
    if (undecodable && JsonFile::keepAside(path, positionData()).isEmpty())
        return false;
    QString error;
    const bool written = PositionFolderIndex::forFolder(folder)->write(QFileInfo(path).fileName(),
        [&] { return JsonFile::writeAtomically(path, location.toJsonBytes(), &error); });
    if (!written)
        JsonFile::reportUnsaved(path, positionData(), error);
    return written;
}

void ReadingLocationStore::queueForPush(const Key &key, const ReadingLocation &location)
{
    m_pending.insert(key, location);
    emit pendingChanged();
    schedulePush();
}

size_t qHash(const ReadingLocationStore::Key &key, size_t seed) noexcept
{
    return qHashMulti(seed, key.bookID, key.format);
}
