#pragma once

#include "LirabelUI/library/LibraryBook.h"
#include "LirabelUI/library/LocalBook.h"
#include "LirabelUI/library/LocalCatalogueFile.h"
#include "LirabelUI/library/LocalImportContext.h"
#include "LirabelUI/library/LocalImportQueue.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <stop_token>

// The books imported on the device: "catalog.json", the copies in "Files/"
// and the covers in "Covers/", all in one folder the store owns. Lives on the
// GUI thread. How the catalogue file is read and written is
// LocalCatalogueFile's; imports run one at a time through LocalImportQueue.
class LocalLibraryStore : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QList<LocalBook> books READ books WRITE setBooks NOTIFY booksChanged)

public:
    // A store on root ("Lirabel/LocalLibrary" under Application Support when
    // empty); creates its folders and loads the catalogue. Never fails.
    // Reading positions of removed books are deleted from positionsFolder
    // ("Lirabel/Positions" when empty).
    explicit LocalLibraryStore(const QString &root = QString(), QObject *parent = nullptr,
        const QString &positionsFolder = QString());
    ~LocalLibraryStore() override;

    // The catalogue in memory: newest first after loading, imports in front.
    const QList<LocalBook> &books() const { return loaded(); }

    // Replaces the catalogue in memory; notifies only when it differs.
    void setBooks(const QList<LocalBook> &books);

    QString root() const { return m_root; }
    QString coversDirectory() const { return m_coversDirectory; }
    QString filesDirectory() const { return m_filesDirectory; }

    // Reads "catalog.json" again (empty when missing, unreadable or
    // undecodable; a file that does not decode is kept aside, the user told,
    // and the books come back from their files). Nothing while they do.
    void reload();

    // Writes the catalogue atomically; false when it did not reach the disk,
    // with the reason in *error, or told the user when error is null. An
    // undecodable catalogue is kept aside first; one that could not be read
    // is never written over, and none is written while the books come back
    // from their files (the rebuild writes the whole list at its end).
    bool save(QString *error = nullptr);

    // Imports one book file. The future gives the new entry, already first in
    // books and saved, or fails with LocalImportError or LocalLibraryWriteError.
    QFuture<LocalBook> importFile(const QString &path);

    // Imports one audiobook from one folder or from audio files. The future
    // gives the new entry, or fails with LocalImportError or LocalLibraryWriteError.
    QFuture<LocalBook> importAudiobook(const QStringList &locations);

    // Deletes the book's file or folder, cover and reading positions, forgets
    // every entry with its id and saves. Never fails.
    void remove(const LocalBook &book);

    // The first entry with this id.
    std::optional<LocalBook> book(qint64 id) const;

    // The book's file or audiobook folder, named from its id and format.
    QString fileURL(const LocalBook &book) const;

    // "<|id|>.jpg" in the covers folder.
    QString coverURL(qint64 id) const;

    // One less than the smallest id of the catalogue (-1 when empty).
    qint64 nextID() const;

    // The sum of the entries' byte counts.
    qint64 totalByteCount() const;

    // The entries as library books, newest first; kept until the entries change.
    QList<LibraryBook> libraryBooks() const;

    // True while an import is running or waiting.
    bool isImporting() const { return m_imports->isImporting(); }

    // A book file being imported, known before its copy is complete. It is
    // not in books, nor in the catalogue, until the copy is whole on disk.
    using ImportingBook = LocalImportQueue::ImportingBook;
    const std::optional<ImportingBook> &importingBook() const { return m_imports->importingBook(); }

    // True while a lost catalogue is listed again from the book files: the
    // books come back one by one (booksChanged), imports wait for the end.
    // A rebuild cut short is taken up again by the next store on the folder.
    bool isRebuilding() const;

    // The lower-case extensions of the book files that can be imported.
    static const QSet<QString> &supportedExtensions();

    // "AUDIOBOOK".
    static QString audiobookFormat();

    // The MIME types the file pickers offer: EPUB, PDF, plain text, HTML,
    // audio, folder, then the types known for "cbz", "md" and "htmlz".
    static QStringList importableContentTypes();

signals:
    void booksChanged();
    // A book started or ended being imported (importingBook).
    void importingBookChanged();
    // The copy of the book being imported went on.
    void importProgressChanged();

private:
    // Queues an import; it waits for a rebuild under way.
    QFuture<LocalBook> enqueueImport(LocalImportQueue::Work work);
    LocalImportContext importContext() const;
    LocalBook record(PreparedLocalImport prepared);
    struct Catalogue {
        LocalCatalogueFile::Contents contents;
        QList<LibraryBook> libraryBooks; // the books, as library books
    };
    // Lists the books again from the files on a worker; self takes each one
    // in as it comes, on its thread. Imports wait meanwhile.
    static void startRebuild(
        const QPointer<LocalLibraryStore> &self, const QString &filesDirectory, std::stop_token stop);
    void takeInRebuilt(const QList<LocalBook> &found);
    void finishRebuild(qsizetype count);
    bool writeCatalogue(const QString &path, QString *failure);
    // The entries; the first use waits for the catalogue read at creation.
    QList<LocalBook> &loaded() const;
    void removeReadingPositions(qint64 id) const;

    // The catalogue is read on a worker from the constructor, so the window
    // is built meanwhile; it is taken in at the first use of the entries.
    mutable std::optional<QFuture<Catalogue>> m_loading;
    // Clears what crashed imports left, from the constructor; imports start after it.
    mutable QFuture<void> m_clearingUnfinishedImports;
    mutable QList<LocalBook> m_books;
    mutable QList<LocalBook> m_libraryBooksSource;
    mutable QList<LibraryBook> m_libraryBooks;
    QString m_root;
    QString m_coversDirectory;
    QString m_filesDirectory;
    QString m_positionsFolder;
    mutable bool m_catalogueCorrupt = false;
    mutable bool m_catalogueUnreadable = false;
    // Taken in with the catalogue: a rebuild may be under way from the start.
    mutable bool m_rebuilding = false;
    std::stop_source m_stop;
    LocalImportQueue *m_imports;
};
