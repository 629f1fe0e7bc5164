#include "LirabelUI/core/ReadingLocationStore.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelPlatform/files/FileErrorText.h"
#include "LirabelUI/core/FileWriteQueue.h"
#include "LirabelUI/core/JsonFile.h"
#include "LirabelUI/core/PositionFolderIndex.h"
#include "LirabelUI/core/StoragePaths.h"
#include "LirabelUI/core/UnsentPositions.h"
#include "LirabelUI/core/UnwrittenPlaces.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <algorithm>
#include <cerrno>

namespace {
// What a position file holds, as the user is told about it.
QString positionData()
{
    return L10n::string(QStringLiteral("Position de lecture"));
}

const QString replacedKey = QStringLiteral("replaced");

bool decodesAsLocation(const JsonFile::ReadResult &read)
{
    return read.status == JsonFile::ReadStatus::Ok && read.document.isObject()
        && ReadingLocationStore::StoredPlace::fromJson(read.document.object());
}
} // namespace

QByteArray ReadingLocationStore::StoredPlace::toJsonBytes() const
{
    QJsonObject object = location.toJson();
    if (replaced)
        object.insert(replacedKey, replaced->toJson());
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<ReadingLocationStore::StoredPlace> ReadingLocationStore::StoredPlace::fromJson(
    const QJsonObject &object)
{
    const auto location = ReadingLocation::fromJson(object);
    if (!location)
        return std::nullopt;
    StoredPlace place { *location, std::nullopt };
    // The way back is a courtesy: one that does not read is left out.
    if (const QJsonValue replaced = object.value(replacedKey); replaced.isObject())
        place.replaced = ReadingLocation::fromJson(replaced.toObject());
    return place;
}

// Without a client the store never syncs, whatever the capabilities say.
ReadingLocationStore::ReadingLocationStore(const ServerCapabilities &,
    const std::optional<QString> &libraryID, const QString &root, std::chrono::milliseconds debounce,
    QObject *parent)
    : QObject(parent)
    , m_root(root.isEmpty() ? StoragePaths::applicationSupportFolder(QStringLiteral("Positions")) : root)
    , m_computer(ThisComputer::host())
    , m_libraryID(libraryID)
    , m_debounce(debounce)
{
    QDir().mkpath(m_root);
}

void ReadingLocationStore::setComputer(const ThisComputer &computer)
{
    m_computer = computer;
}

void ReadingLocationStore::standInFor(const LibrarySource &source)
{
    if (!source.isKnown())
        return;
    m_source = source;
    m_standsIn = true;
    makeSourceFolder();
}

void ReadingLocationStore::handSavesTo(ReadingLocationStore *store)
{
    if (store != this)
        m_successor = store;
}

void ReadingLocationStore::keepBooksOf(const std::optional<LibrarySource> &source)
{
    if (m_standsIn || m_canSync)
        return;
    m_source = source && source->isKnown() ? source : std::nullopt;
    makeSourceFolder();
}

void ReadingLocationStore::adoptOlderFiles() const
{
    if (!m_source)
        return;
    const QDir root(m_root);
    const QDir library(sourceFolder());
    const QStringList names = root.entryList({ QStringLiteral("*.json") }, QDir::Files);
    bool moved = false;
    for (const QString &name : names) {
        const qsizetype dash = name.indexOf(QLatin1Char('-'), 1);
        bool isNumber = false;
        const qint64 bookID = name.left(dash).toLongLong(&isNumber);
        // Books of this computer (negative) belong to no library.
        if (dash < 0 || !isNumber || bookID <= 0 || library.exists(name))
            continue;
        moved = QFile::rename(root.filePath(name), library.filePath(name)) || moved;
    }
    if (moved) {
        PositionFolderIndex::forFolder(m_root)->invalidate();
        PositionFolderIndex::forFolder(sourceFolder())->invalidate();
    }
}

void ReadingLocationStore::makeSourceFolder() const
{
    if (!m_source)
        return;
    QDir().mkpath(sourceFolder());
    UnsentPositions::describeFolder(sourceFolder(), *m_source);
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
    if (const auto stored = storedPlace(bookID, normalized))
        return stored->location;
    return std::nullopt;
}

std::optional<ReadingLocationStore::StoredPlace> ReadingLocationStore::storedPlace(
    qint64 bookID, const QString &format) const
{
    const QString normalized = normalizedFormat(format);
    if (!isAcceptedFormat(normalized))
        return std::nullopt;
    return readFile(
        Key { bookID, normalized }, bookID > 0 ? m_source : std::nullopt, filePath(bookID, normalized));
}

bool ReadingLocationStore::save(const ReadingLocation &given, qint64 bookID, const QString &format)
{
    // Saved here, it would only be listed as owed, and sent at the next start.
    if (m_successor)
        return m_successor->save(given, bookID, format);
    const QString normalized = normalizedFormat(format);
    if (!isAcceptedFormat(normalized))
        return false;
    ReadingLocation location = given;
    // A server book's reading is dated on its server's time line, the one
    // every computer reading it is ordered on, and after the place it
    // replaces, which was read before it: two runs (or the server's record
    // of another computer) may date a little apart on that line.
    if (bookID > 0 && m_source && m_computer.timeLine) {
        location.updatedAt = m_computer.timeLine->now(m_source->server);
        const auto before = this->location(bookID, normalized);
        if (before && before->updatedAt.isValid() && !(location.updatedAt > before->updatedAt))
            location.updatedAt = before->updatedAt.addMSecs(1);
    }
    ++m_saves[Key { bookID, normalized }];
    // Listed as owed before the place is on its way to the disk.
    const bool written = writeFile(filePath(bookID, normalized), StoredPlace { location, std::nullopt }, [&] {
        if (m_unsent && listsUnsent(bookID))
            m_unsent->note(*m_source, Key { bookID, normalized });
    });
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

std::optional<double> ReadingLocationStore::latest(
    qint64 bookID, const std::optional<LibrarySource> &source) const
{
    std::optional<ReadingLocation> best;
    const auto consider = [&best](const ReadingLocation &candidate) {
        if (!best || candidate.updatedAt > best->updatedAt)
            best = candidate;
    };
    // A digest's position tells how much of the digest was heard, not how
    // far the book is read, so it never speaks for the book.
    const bool ownLibrary = !(bookID > 0 && source && source->isKnown() && source != m_source);
    for (auto it = m_pending.cbegin(); ownLibrary && it != m_pending.cend(); ++it) {
        if (it.key().bookID == bookID && !isDigestFormat(it.key().format))
            consider(it.value());
    }
    // The folder may hold thousands of files; the shared index spares the
    // grid a listing per card and stays true to what is on disk.
    const QString digestPrefix = QString::number(bookID) + QStringLiteral("-DIGEST-");
    const QString folderPath
        = !ownLibrary ? QDir(m_root).filePath(source->folderName()) : (bookID > 0 ? sourceFolder() : m_root);
    const QDir folder(folderPath);
    std::optional<LibrarySource> bookSource;
    if (bookID > 0)
        bookSource = ownLibrary ? m_source : source;
    const qsizetype prefix = QString::number(bookID).size() + 1;
    for (const QString &name : PositionFolderIndex::forFolder(folderPath)->namesFor(bookID)) {
        const Key key { bookID, name.mid(prefix, name.size() - prefix - 5) };
        if (!name.startsWith(digestPrefix))
            if (const auto found = readFile(key, bookSource, folder.filePath(name)))
                consider(found->location);
    }
    if (!best || !best->progression || !(*best->progression > 0.001))
        return std::nullopt;
    return std::min(*best->progression, 1.0);
}

std::optional<ReadingLocationStore::StoredPlace> ReadingLocationStore::readFile(
    const Key &key, const std::optional<LibrarySource> &source, const QString &path) const
{
    return readPlace(path, [this, key, source] { return onlyCopyOf(key, source); });
}

std::optional<QString> ReadingLocationStore::onlyCopyOf(
    const Key &key, const std::optional<LibrarySource> &source) const
{
    // A server has every place of its books this computer sent it: all but
    // those waiting to go, and formats it is never sent (car mode's...).
    const bool owed = (source == m_source && m_pending.contains(key))
        || (m_unsent && source && m_unsent->contains(*source, key));
    if (key.bookID > 0 && source && source->isKnown() && UnsentPositions::isSentFormat(key.format) && !owed)
        return std::nullopt;
    const QString name = m_bookNames ? m_bookNames(key.bookID, source) : QString();
    return name.isEmpty() ? L10n::string(QStringLiteral("livre n° %1$lld"), key.bookID) : name;
}

std::optional<ReadingLocationStore::StoredPlace> ReadingLocationStore::readPlace(
    const QString &path, const OnlyCopyOf &onlyCopyOf)
{
    // A save still on its way to the disk is the place already, and so is
    // one the disk refused: the file holds an earlier page.
    std::optional<QByteArray> waiting = FileWriteQueue::shared().waiting(path);
    if (!waiting)
        waiting = UnwrittenPlaces::shared().find(path);
    if (waiting) {
        const QJsonDocument document = QJsonDocument::fromJson(*waiting);
        return document.isObject() ? StoredPlace::fromJson(document.object()) : std::nullopt;
    }
    const JsonFile::ReadResult result = JsonFile::read(path);
    if (result.status == JsonFile::ReadStatus::Unreadable) {
        JsonFile::reportUnreadable(path, positionData(), result.failure);
        return std::nullopt;
    }
    if (result.status == JsonFile::ReadStatus::Missing)
        return std::nullopt;
    if (!decodesAsLocation(result)) {
        // May be the user's only copy of a position: aside, and said where;
        // when it was, the user is told the place is lost, and of which book.
        if (const std::optional<QString> lost = onlyCopyOf ? onlyCopyOf() : std::nullopt) {
            JsonFile::keepAside(path, positionData(), [&](const QString &aside) {
                return L10n::string(
                    QStringLiteral("La position de lecture de « %1$@ » est perdue : son fichier "
                                   "« %2$@ » était endommagé, et elle n'était gardée nulle part "
                                   "ailleurs. Le fichier est gardé sous « %3$@ »."),
                    *lost, QDir::toNativeSeparators(path), QDir::toNativeSeparators(aside));
            });
        } else {
            JsonFile::keepAside(path, positionData());
        }
        PositionFolderIndex::forFolder(QFileInfo(path).path())->invalidate();
        return std::nullopt;
    }
    return StoredPlace::fromJson(result.document.object());
}

bool ReadingLocationStore::writeFile(
    const QString &path, const StoredPlace &place, const std::function<void()> &beforeQueued) const
{
    // A folder removed after start stays removed: the save quietly fails.
    const QString folder = QFileInfo(path).path();
    if (!QFileInfo(m_root).isDir() || !QFileInfo(folder).isDir() || !StoragePaths::isInside(m_root, path))
        return false;
    // What stands in the file's place is judged now, while the save can still
    // say it wrote nothing (a small read; a save already queued for the file
    // is ours). A file that does not decode may be the user's only copy of a
    // position: kept aside rather than overwritten. One that cannot be read
    // at all is left as it is.
    if (!FileWriteQueue::shared().waiting(path)) {
        const JsonFile::ReadResult existing = JsonFile::read(path);
        if (existing.status == JsonFile::ReadStatus::Unreadable) {
            JsonFile::reportUnreadable(path, positionData(), existing.failure);
            return false;
        }
        const bool undecodable
            = existing.status != JsonFile::ReadStatus::Missing && !decodesAsLocation(existing);
        if (undecodable && JsonFile::keepAside(path, positionData()).isEmpty())
            return false;
    }
    // A folder that takes no file fails every write: said now, not later.
    if (!QFileInfo(folder).isWritable()) {
        JsonFile::reportUnsaved(path, positionData(), FileErrorText::describe(EACCES));
        return false;
    }
    // The write itself, and its wait for the disk, off the GUI thread.
    const QByteArray bytes = place.toJsonBytes();
    PositionFolderIndex::forFolder(folder)->expect(QFileInfo(path).fileName());
    if (beforeQueued)
        beforeQueued();
    FileWriteQueue::shared().submit(path, [path, bytes] { writeNow(path, bytes); }, bytes);
    return true;
}

void ReadingLocationStore::writeNow(const QString &path, const QByteArray &bytes)
{
    QString error;
    const bool written = PositionFolderIndex::forFolder(QFileInfo(path).path())
                             ->write(QFileInfo(path).fileName(),
                                 [&] { return JsonFile::writeAtomically(path, bytes, &error); });
    if (!written) {
        UnwrittenPlaces::shared().keep(path, bytes);
        JsonFile::reportUnsaved(path, positionData(), error);
        return;
    }
    UnwrittenPlaces::shared().written(path);
}

void ReadingLocationStore::writeUnwritten() const
{
    const QHash<QString, QByteArray> places = UnwrittenPlaces::shared().inside(m_root);
    for (auto it = places.cbegin(); it != places.cend(); ++it) {
        const QString path = it.key();
        const QByteArray bytes = it.value();
        // A save asked for since is newer, and on its way.
        if (!FileWriteQueue::shared().waiting(path))
            FileWriteQueue::shared().submit(path, [path, bytes] { writeNow(path, bytes); }, bytes);
    }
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
