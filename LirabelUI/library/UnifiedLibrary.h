#pragma once

#include "LirabelUI/library/LibraryBook.h"
#include "LirabelUI/library/LibraryStore.h"
#include "LirabelUI/library/OnDeviceBookCache.h"
#include "LirabelUI/library/ServerBookCache.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class DownloadedBookStore;
class LocalLibraryStore;

// The library as the user sees it: the books on the device (imported and
// downloaded) or the connected server's catalogue, behind one switch. Lives
// on the GUI thread; the lists are kept between reads and built again only
// where a store's list changed.
class UnifiedLibrary : public QObject
{
    Q_OBJECT
    Q_PROPERTY(LibraryStore *calibre READ calibre WRITE setCalibre NOTIFY calibreChanged)
    Q_PROPERTY(Source source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(std::optional<QString> importFailure READ importFailure NOTIFY importFailureChanged)
    Q_PROPERTY(QList<LibraryBook> books READ books NOTIFY contentChanged)
    Q_PROPERTY(qint64 totalCount READ totalCount NOTIFY contentChanged)

public:
    enum class Source { onDevice, calibre };
    Q_ENUM(Source)

    // Both sources, in picker order.
    static QList<Source> allSources();
    // "onDevice" or "calibre".
    static QString rawValue(Source source);
    // The source of a raw text, or none.
    static std::optional<Source> sourceFromRawValue(const QString &text);
    // The picker's title: "Sur l'appareil" localized, or "Calibre".
    static QString title(Source source);

    // A library over the two on-device stores (kept by the caller) and an
    // optional server side; starts on the server only when it is given and
    // both on-device stores are empty.
    UnifiedLibrary(LocalLibraryStore *local, DownloadedBookStore *downloads, LibraryStore *calibre = nullptr,
        QObject *parent = nullptr);
    ~UnifiedLibrary() override;

    LocalLibraryStore *local() const { return m_local; }
    DownloadedBookStore *downloads() const { return m_downloads; }
    LibraryStore *calibre() const { return m_calibre.data(); }
    Source source() const { return m_source; }
    QString searchText() const { return m_searchText; }
    std::optional<QString> importFailure() const { return m_importFailure; }
    // The book of the last failure that was already in the library, so the
    // user can be led to it; none without such a failure.
    std::optional<LibraryBook> alreadyImportedBook() const;
    // The book file being imported, shown before its copy is complete (it
    // is not in books until then); none otherwise.
    std::optional<LibraryBook> importingBook() const;
    // How far the importing book's copy is, from 0 to 1.
    double importProgress() const;

    // Installs or removes the server side (always notifies); leaving the
    // server source when it goes, then adopting the downloaded files.
    void setCalibre(LibraryStore *calibre);
    // Changes the source; turning to an empty server side loads its first page.
    void setSource(Source source);
    // Stores the search text; the server hears it only through refresh().
    void setSearchText(const QString &text);

    // The sources the picker offers.
    QList<Source> availableSources() const;
    // The current source's list.
    QList<LibraryBook> books() const;
    // Imported then downloaded books, newest first, filtered by the search text.
    QList<LibraryBook> onDeviceBooks() const;
    // Nothing imported and nothing downloaded: the server's catalogue is all there is.
    bool isDeviceEmpty() const;
    // The number of books of the current source (the server's total for the server).
    qint64 totalCount() const;
    bool isLoading() const;
    bool isLoadingMore() const;
    // Files are being imported: a book may come before anything says so.
    bool isImporting() const { return m_runningImports > 0; }
    std::optional<QString> errorMessage() const;
    // The server side's order, "recentlyAdded" without one.
    LibraryStore::Sort sort() const;

    // True for an imported book, and for a server book the download store
    // has from the book's source.
    bool isOnDevice(const LibraryBook &book) const;
    // The book's file or audiobook folder on the device, if any.
    std::optional<QString> fileURL(const LibraryBook &book) const;
    // Where a server book comes from: its recorded source, else the server
    // side's library; nothing for a catalogue book without a server side.
    std::optional<LibrarySource> sourceOf(const LibraryBook &book) const;

    // Re-reads the current source (the server's first page, then adoption).
    QFuture<void> reload();
    // Sends the search text to the server and reloads (server source only).
    QFuture<void> refresh();
    // Loads the next server page when book is among the last ones shown.
    void loadMoreIfNeeded(const LibraryBook &book);
    // After a format was added: the on-device catalogue for a negative id,
    // else the download store and the server's record of the book.
    QFuture<void> reloadOnDevice(qint64 refreshingID);
    // Sets the server's order and reloads (server source only).
    QFuture<void> setSort(LibraryStore::Sort sort);
    // Imports files and folders one after the other: each folder as an
    // audiobook, every other file alone, the loose audio files together at
    // the end; failures are gathered in importFailure, one per line.
    QFuture<void> importFiles(const QStringList &locations);

    void clearImportFailure();
    // Removes the book from the device (its file, cover and record), from
    // the book's source only.
    void remove(const LibraryBook &book);
    // Lets the download store record the catalogue books whose file is
    // here, for the server side's library.
    void adoptDownloadedFiles();

signals:
    void calibreChanged();
    void sourceChanged();
    void searchTextChanged();
    void importFailureChanged();
    // A list or a counter of the views may have changed.
    void contentChanged();
    // The copy of the importing book went on.
    void importProgressChanged();
    // An importFiles() run has ended: the locations it was given and the
    // books it added, in their order (none when every file failed).
    void importFinished(const QStringList &locations, const QList<LibraryBook> &books);

private:
    struct ImportRun;
    void continueImport(const std::shared_ptr<ImportRun> &run);
    void awaitImport(const std::shared_ptr<ImportRun> &run, QFuture<LocalBook> future);
    void setImportFailure(
        const std::optional<QString> &failure, std::optional<qint64> alreadyImportedID = {});
    // Follows the server side's changes, forgetting the previous one's.
    void attachCalibre(LibraryStore *calibre);
    QFuture<void> reloadCatalogue();
    bool onCalibreSide() const { return m_source == Source::calibre && m_calibre; }

    LocalLibraryStore *m_local;
    DownloadedBookStore *m_downloads;
    QPointer<LibraryStore> m_calibre;
    QList<QMetaObject::Connection> m_calibreConnections;
    Source m_source = Source::onDevice;
    QString m_searchText;
    std::optional<QString> m_importFailure;
    std::optional<qint64> m_alreadyImportedID;
    int m_runningImports = 0;
    mutable OnDeviceBookCache m_onDevice;
    mutable ServerBookCache m_serverBooks;
};
