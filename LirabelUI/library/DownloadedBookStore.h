#pragma once

#include "LirabelUI/core/BookFileStore.h"
#include "LirabelUI/library/DownloadedBook.h"
#include "LirabelUI/library/LibraryBook.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

// Remembers which Calibre books have a file on the device, in the catalogue
// "Downloaded/catalog.json". The book files themselves belong to the book
// file store; this store never writes one.
class DownloadedBookStore : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QList<DownloadedBook> books READ books NOTIFY booksChanged)

public:
    // A store over files, keeping its catalogue in root (by default
    // "Lirabel/Downloaded" under Application Support); the catalogue is loaded at once.
    explicit DownloadedBookStore(BookFileStore files, const QString &root = {},
                                 QObject *parent = nullptr);

    // The entries, newest first after a load or an adoption.
    const QList<DownloadedBook> &books() const { return m_books; }

    // The store's folder, fixed at creation.
    QString root() const { return m_root; }

    // The book file store holding the files.
    const BookFileStore &files() const { return m_files; }

    // The catalogue's path inside root().
    QString catalogPath() const;

    // Replaces the entries with the stored catalogue, less those whose file is gone.
    void load();

    // Writes the entries to the catalogue; false when they did not reach it.
    // An undecodable catalogue that cannot be moved aside is never written over.
    bool save();

    // An entry is named by its source and identifier together: two libraries
    // (or two servers) number their books on their own. The source defaults
    // to the unknown one, that of files downloaded before sources were kept.

    // True when some entry of this source has this identifier.
    bool contains(qint64 id, const LibrarySource &source = {}) const;

    // The entry of this source with this identifier.
    std::optional<DownloadedBook> book(qint64 id, const LibrarySource &source = {}) const;

    // The existing file of the entry of this source with this identifier.
    std::optional<QString> fileURL(qint64 id, const LibrarySource &source = {}) const;

    // Records the book's file of this source in this format (upper-cased),
    // at the front of the list.
    void record(const LibraryBook &book, const QString &format, const LibrarySource &source = {});

    // The size in bytes of a file, or nothing when it cannot be read.
    static std::optional<qint64> fileSize(const QString &path);

    // Deletes the book's file and its entry; an unknown entry changes nothing.
    void remove(qint64 id, const LibrarySource &source = {});

    // Records those books of source whose file of a readable format already
    // lies in the source's book files. For a known source it also claims the
    // entries kept from before sources were recorded: an entry of the same
    // identifier, title and one of the book's formats moves its file into the
    // source's folder and takes the source; any other stays as it is.
    void adoptExistingFiles(const QList<LibraryBook> &books, const LibrarySource &source = {});

    // The entries as library books, in list order.
    QList<LibraryBook> libraryBooks() const;

signals:
    void booksChanged();

private:
    void setBooks(QList<DownloadedBook> books);
    // The existing file of an entry, in its source's folder.
    std::optional<QString> existingFile(const DownloadedBook &entry) const;
    // Moves the file of an entry of unknown source into source's folder and
    // gives the entry that source; false, changing nothing, when it cannot.
    bool claim(DownloadedBook &entry, const LibrarySource &source) const;
    static void sortNewestFirst(QList<DownloadedBook> &books);

    BookFileStore m_files;
    QString m_root;
    QList<DownloadedBook> m_books;
    // A catalogue that did not decode stays on disk until a save would replace it.
    bool m_catalogNeedsMovingAside = false;
};
