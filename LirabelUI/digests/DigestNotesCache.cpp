/*
 * Keeps the reading notes of each book in one JSON file, as a map from a hash of the source text
 * to the notes made from it. A book's file is read on first use and then served from memory, while
 * each store rewrites the whole file. Public methods take the mutex and then work through
 * loadedBook(), filePath() and saveBook(), which take no lock themselves and rely on their caller
 * holding it.
 */
#include "LirabelUI/digests/DigestNotesCache.h"

#include "LirabelUI/core/JsonFile.h"
#include "LirabelUI/core/StoragePaths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonObject>

DigestNotesCache::DigestNotesCache(const QString &root)
    : m_root(root.isEmpty() ? StoragePaths::applicationSupportFolder(QStringLiteral("DigestNotes")) : root)
{
    QDir().mkpath(m_root);
}

QString DigestNotesCache::notesCacheKey(const QString &sourceText)
{
    // The key is 64 hex digits of the UTF-8 text's hash; a single changed character gives another
    // key and so a miss.
    return QString::fromLatin1(
        QCryptographicHash::hash(sourceText.toUtf8(), QCryptographicHash::Sha256).toHex());
}

std::optional<QString> DigestNotesCache::notes(const QString &sourceText, qint64 bookID)
{
    const QMutexLocker lock(&m_mutex);
    const auto &book = loadedBook(bookID);
    const auto found = book.constFind(notesCacheKey(sourceText));
    // Stored notes that are empty still count as found; only an absent key gives none.
    if (found == book.constEnd())
        return std::nullopt;
    return *found;
}

void DigestNotesCache::store(const QString &notes, const QString &sourceText, qint64 bookID)
{
    const QMutexLocker lock(&m_mutex);
    // Loading before inserting keeps the earlier entries, since saveBook() writes out the whole
    // map. Storing the same source again replaces its notes.
    loadedBook(bookID).insert(notesCacheKey(sourceText), notes);
    saveBook(bookID);
}

void DigestNotesCache::removeAll(qint64 bookID)
{
    const QMutexLocker lock(&m_mutex);
    // Memory and file must go together: with the file left behind, the next access would load the
    // old notes again.
    m_loaded.remove(bookID);
    QFile::remove(filePath(bookID));
}

int DigestNotesCache::count(qint64 bookID)
{
    const QMutexLocker lock(&m_mutex);
    return int(loadedBook(bookID).size());
}

QHash<QString, QString> DigestNotesCache::loadBook(qint64 bookID)
{
    const QMutexLocker lock(&m_mutex);
    return loadedBook(bookID);
}

// The reference points into m_loaded, so it may be used only while the lock is held and the book
// is not removed.
QHash<QString, QString> &DigestNotesCache::loadedBook(qint64 bookID)
{
    const auto found = m_loaded.find(bookID);
    if (found != m_loaded.end())
        return *found;

    QHash<QString, QString> entries;
    const QString path = filePath(bookID);
    const JsonFile::ReadResult read = JsonFile::read(path);
    // A file is taken whole or not at all: one value that is not a string rejects every entry.
    bool decoded = read.status == JsonFile::ReadStatus::Ok && read.document.isObject();
    if (decoded) {
        const QJsonObject object = read.document.object();
        for (auto it = object.begin(); it != object.end() && decoded; ++it) {
            decoded = it.value().isString();
            entries.insert(it.key(), it.value().toString());
        }
    }
    if (!decoded) {
        entries.clear();
        // Keep what could not be read rather than let the next store write over it.
        if (read.status != JsonFile::ReadStatus::Missing)
            JsonFile::moveAside(path);
    }
    // An empty map is remembered too, so a missing file is not looked for again at each call.
    return *m_loaded.insert(bookID, entries);
}

QString DigestNotesCache::filePath(qint64 bookID) const
{
    return QDir(m_root).filePath(QString::number(bookID) + QStringLiteral(".json"));
}

void DigestNotesCache::saveBook(qint64 bookID)
{
    QJsonObject object;
    // The book must already be loaded: value() gives an empty map for an unknown book, and that
    // would overwrite its file.
    const auto &entries = m_loaded.value(bookID);
    for (auto it = entries.begin(); it != entries.end(); ++it)
        object.insert(it.key(), it.value());
    // A failed write leaves the notes in memory: they still serve this attempt.
    JsonFile::writeAtomically(filePath(bookID), QJsonDocument(object).toJson(QJsonDocument::Compact));
}
