#include "LirabelUI/library/DownloadedBookStore.h"

#include "LirabelUI/core/JsonFile.h"
#include "LirabelUI/core/StoragePaths.h"

#include <QDir>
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
    m_catalogNeedsMovingAside = read.status != JsonFile::ReadStatus::Missing && !decoded;

    const QList<DownloadedBook> stored = decoded.value_or(QList<DownloadedBook>{});
    QList<DownloadedBook> kept;
    for (const DownloadedBook &book : stored) {
        if (m_files.existingURL(book.id, book.format))
            kept.append(book);
    }
    sortNewestFirst(kept);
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
        m_catalogNeedsMovingAside = false;
    }
    return JsonFile::writeAtomically(catalogPath(), QJsonDocument(array).toJson(QJsonDocument::Compact));
}

bool DownloadedBookStore::contains(qint64 id) const
{
    return std::any_of(m_books.cbegin(), m_books.cend(),
                       [id](const DownloadedBook &book) { return book.id == id; });
}

std::optional<DownloadedBook> DownloadedBookStore::book(qint64 id) const
{
    for (const DownloadedBook &book : m_books) {
        if (book.id == id)
            return book;
    }
    return std::nullopt;
}

std::optional<QString> DownloadedBookStore::fileURL(qint64 id) const
{
    const auto entry = book(id);
    if (!entry)
        return std::nullopt;
    return m_files.existingURL(entry->id, entry->format);
}

std::optional<qint64> DownloadedBookStore::fileSize(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return std::nullopt;
    return info.size();
}

void DownloadedBookStore::record(const LibraryBook &book, const QString &format)
{
    const QString upperFormat = format.toUpper();
    std::optional<qint64> byteCount;
    if (const auto file = m_files.existingURL(book.id, format))
        byteCount = fileSize(*file);
    if (!byteCount && book.formatSizes.contains(upperFormat))
        byteCount = book.formatSizes.value(upperFormat);

    DownloadedBook entry(book.id, book.title, book.authors, upperFormat, byteCount.value_or(0),
                         QDateTime::currentDateTimeUtc());
    QList<DownloadedBook> others = m_books;
    others.removeIf([&](const DownloadedBook &existing) { return existing.id == book.id; });
    if (others.size() != m_books.size()) {
        m_books = others;
        emit booksChanged();
    }
    m_books.prepend(std::move(entry));
    emit booksChanged();
    save();
}

void DownloadedBookStore::remove(qint64 id)
{
    const auto entry = book(id);
    if (!entry)
        return;
    try {
        m_files.remove(entry->id, entry->format);
    } catch (const std::exception &) {
        // A file already gone, or one that cannot be deleted, still loses its entry.
    }
    m_books.removeIf([id](const DownloadedBook &existing) { return existing.id == id; });
    emit booksChanged();
    save();
}

void DownloadedBookStore::adoptExistingFiles(const QList<LibraryBook> &books)
{
    if (books.isEmpty())
        return;
    bool recorded = false;
    for (const LibraryBook &book : books) {
        if (contains(book.id))
            continue;
        for (const QString &format : book.readableFormats()) {
            if (m_files.existingURL(book.id, format)) {
                record(book, format);
                recorded = true;
                break;
            }
        }
    }
    if (recorded) {
        QList<DownloadedBook> sorted = m_books;
        sortNewestFirst(sorted);
        m_books = std::move(sorted);
        emit booksChanged();
    }
}

QList<LibraryBook> DownloadedBookStore::libraryBooks() const
{
    QList<LibraryBook> result;
    result.reserve(m_books.size());
    for (const DownloadedBook &book : m_books)
        result.append(LibraryBook(book));
    return result;
}

void DownloadedBookStore::setBooks(QList<DownloadedBook> books)
{
    if (books == m_books)
        return;
    m_books = std::move(books);
    emit booksChanged();
}

void DownloadedBookStore::sortNewestFirst(QList<DownloadedBook> &books)
{
    std::stable_sort(books.begin(), books.end(), [](const DownloadedBook &a, const DownloadedBook &b) {
        return a.downloadedOn > b.downloadedOn;
    });
}
