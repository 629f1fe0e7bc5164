/*
 * Keeps the entries of downloaded books in memory and mirrors them to a JSON catalogue. load()
 * reads it and drops entries whose file is gone; record(), remove() and adoptExistingFiles()
 * change m_books, emit booksChanged and write the list with save(). File lookups go through
 * m_files.forSource(), so an entry's source decides where its file is sought. load() and save()
 * share m_catalogNeedsMovingAside, which keeps a catalogue that could not be read or decoded from
 * being overwritten.
 */
#include "LirabelUI/library/DownloadedBookStore.h"

#include "LirabelUI/core/JsonFile.h"
#include "LirabelUI/core/StoragePaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace {

// Decodes the whole catalogue; one bad entry makes it undecodable.
std::optional<QList<DownloadedBook>> decodeCatalog(const QJsonDocument &document)
{
    if (!document.isArray())
        return std::nullopt;
    QList<DownloadedBook> books;
    for (const QJsonValue &value : document.array()) {
        if (!value.isObject())
            return std::nullopt;
        auto book = DownloadedBook::fromJson(value.toObject());
        if (!book)
            return std::nullopt;
        books.append(std::move(*book));
    }
    return books;
}

} // namespace

DownloadedBookStore::DownloadedBookStore(BookFileStore files, const QString &root, QObject *parent)
    : QObject(parent),
      m_files(std::move(files)),
      m_root(root.isEmpty() ? StoragePaths::applicationSupportFolder(QStringLiteral("Downloaded"))
                            : root)
{
    // The folder has to exist before load(), which may already save a shortened catalogue into it.
    QDir().mkpath(m_root);
    load();
}

QString DownloadedBookStore::catalogPath() const
{
    return QDir(m_root).filePath(QStringLiteral("catalog.json"));
}

void DownloadedBookStore::load()
{
    const JsonFile::ReadResult read = JsonFile::read(catalogPath());
    std::optional<QList<DownloadedBook>> decoded;
    if (read.status == JsonFile::ReadStatus::Ok)
        decoded = decodeCatalog(read.document);
    // A missing file leaves nothing to preserve; one that is there but failed to read or decode
    // sets the flag, and the list in memory becomes empty.
    m_catalogNeedsMovingAside = read.status != JsonFile::ReadStatus::Missing && !decoded;

    const QList<DownloadedBook> stored = decoded.value_or(QList<DownloadedBook>{});
    QList<DownloadedBook> kept;
    for (const DownloadedBook &book : stored) {
        if (existingFile(book))
            kept.append(book);
    }
    sortNewestFirst(kept);
    // Counted before kept is moved from. Entries can only drop out of a decoded catalogue, so the
    // save below never replaces one that failed to decode; it writes m_books, hence setBooks()
    // first.
    const bool dropped = kept.size() < stored.size();
    setBooks(std::move(kept));
    if (dropped)
        save();
}

bool DownloadedBookStore::save()
{
    QJsonArray array;
    for (const DownloadedBook &book : std::as_const(m_books))
        array.append(book.toJson());
    if (m_catalogNeedsMovingAside) {
        // Keep the undecodable catalogue for the user instead of overwriting
        // it; while it cannot be moved, nothing is written over it.
        if (QFileInfo::exists(catalogPath()) && JsonFile::moveAside(catalogPath()).isEmpty())
            return false;
        // Reached once the old file is moved or already gone; later saves then write straight to
        // the path.
        m_catalogNeedsMovingAside = false;
    }
    return JsonFile::writeAtomically(catalogPath(), QJsonDocument(array).toJson(QJsonDocument::Compact));
}

bool DownloadedBookStore::contains(qint64 id, const LibrarySource &source) const
{
    return book(id, source).has_value();
}

// Returns a copy, which stays valid when the list changes. Should two entries match, the first in
// list order is taken.
std::optional<DownloadedBook> DownloadedBookStore::book(qint64 id, const LibrarySource &source) const
{
    for (const DownloadedBook &book : m_books) {
        if (book.id == id && book.source == source)
            return book;
    }
    return std::nullopt;
}

std::optional<QString> DownloadedBookStore::fileURL(qint64 id, const LibrarySource &source) const
{
    const auto entry = book(id, source);
    if (!entry)
        return std::nullopt;
    return existingFile(*entry);
}

std::optional<QString> DownloadedBookStore::existingFile(const DownloadedBook &entry) const
{
    return m_files.forSource(entry.source).existingURL(entry.id, entry.format);
}

std::optional<qint64> DownloadedBookStore::fileSize(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return std::nullopt;
    return info.size();
}

void DownloadedBookStore::record(const LibraryBook &book, const QString &format, const LibrarySource &source)
{
    const QString upperFormat = format.toUpper();
    // The size on disk comes first, even when it is 0, then the size listed for the format, then
    // 0. Without a file and with EPUB listed at 1200, the entry gets 1200.
    std::optional<qint64> byteCount;
    if (const auto file = m_files.forSource(source).existingURL(book.id, format))
        byteCount = fileSize(*file);
    if (!byteCount && book.formatSizes.contains(upperFormat))
        byteCount = book.formatSizes.value(upperFormat);

    DownloadedBook entry(book.id, book.title, book.authors, upperFormat, byteCount.value_or(0),
        QDateTime::currentDateTimeUtc(), source);
    QList<DownloadedBook> others = m_books;
    // The format is not compared, so one entry per book and source remains: recording PDF after
    // EPUB replaces the EPUB entry but leaves its file.
    others.removeIf(
        [&](const DownloadedBook &existing) { return existing.id == book.id && existing.source == source; });
    // A replacement is announced twice, first without the old entry and then with the new one in
    // front.
    if (others.size() != m_books.size()) {
        m_books = others;
        emit booksChanged();
    }
    m_books.prepend(std::move(entry));
    emit booksChanged();
    save();
}

void DownloadedBookStore::remove(qint64 id, const LibrarySource &source)
{
    const auto entry = book(id, source);
    if (!entry)
        return;
    try {
        m_files.forSource(source).remove(entry->id, entry->format);
    } catch (const std::exception &) {
        // A file already gone, or one that cannot be deleted, still loses its entry.
    }
    m_books.removeIf(
        [&](const DownloadedBook &existing) { return existing.id == id && existing.source == source; });
    emit booksChanged();
    save();
}

bool DownloadedBookStore::claim(DownloadedBook &entry, const LibrarySource &source) const
{
    // Looked up while the entry still has its old source, which decides the folder searched. The
    // source changes only after the move, so a failed move leaves entry and file in agreement.
    const auto file = existingFile(entry);
    const BookFileStore target = m_files.forSource(source);
    if (!file || !QDir().mkpath(target.root()))
        return false;
    const QString destination = target.fileURL(entry.id, entry.format);
    // rename() never replaces a file: one already there stays the source's own.
    if (QFileInfo::exists(destination) || !QFile::rename(*file, destination))
        return false;
    entry.source = source;
    return true;
}

void DownloadedBookStore::adoptExistingFiles(const QList<LibraryBook> &books, const LibrarySource &source)
{
    if (books.isEmpty())
        return;
    const BookFileStore files = m_files.forSource(source);
    bool recorded = false;
    bool claimed = false;
    for (const LibraryBook &book : books) {
        // Books already entered are skipped, so a repeated call adds no second entry and keeps the
        // download date.
        if (contains(book.id, source))
            continue;
        const auto found = files.firstExisting(book.id, book.readableFormats());
        if (found) {
            record(book, found->format, source);
            recorded = true;
            continue;
        }
        if (!source.isKnown())
            continue;
        // An entry kept from before sources were recorded is this book's only
        // when its title and format say so: a book of another library with
        // the same identifier is never taken for it.
        for (DownloadedBook &entry : m_books) {
            // Formats are compared without case because fromJson() keeps the stored spelling.
            const bool same = !entry.source.isKnown() && entry.id == book.id && entry.title == book.title
                && book.formats.contains(entry.format, Qt::CaseInsensitive);
            // A failed claim lets the search go on to the next entry; a successful one ends it for
            // this book.
            if (same && claim(entry, source)) {
                claimed = true;
                break;
            }
        }
    }
    if (recorded || claimed) {
        QList<DownloadedBook> sorted = m_books;
        sortNewestFirst(sorted);
        m_books = std::move(sorted);
        emit booksChanged();
    }
    // record() has saved its own entries, but claims changed m_books in place. A new order alone
    // needs no write, as load() sorts again.
    if (claimed)
        save();
}

QList<LibraryBook> DownloadedBookStore::libraryBooks() const
{
    QList<LibraryBook> result;
    result.reserve(m_books.size());
    for (const DownloadedBook &book : m_books)
        result.append(LibraryBook(book));
    return result;
}

// An equal list, order included, emits nothing, so reloading an unchanged catalogue is silent.
void DownloadedBookStore::setBooks(QList<DownloadedBook> books)
{
    if (books == m_books)
        return;
    m_books = std::move(books);
    emit booksChanged();
}

void DownloadedBookStore::sortNewestFirst(QList<DownloadedBook> &books)
{
    // Entries of the same date keep their order. The comparison has to stay strict, as
    // std::stable_sort requires.
    std::stable_sort(books.begin(), books.end(), [](const DownloadedBook &a, const DownloadedBook &b) {
        return a.downloadedOn > b.downloadedOn;
    });
}
