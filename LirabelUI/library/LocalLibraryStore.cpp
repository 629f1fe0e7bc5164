#include "LirabelUI/library/LocalLibraryStore.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelPlatform/concurrency/Cancellation.h"
#include "LirabelPlatform/files/FileErrorText.h"
#include "LirabelUI/core/FileWriteQueue.h"
#include "LirabelUI/core/JsonFile.h"
#include "LirabelUI/core/StoragePaths.h"
#include "LirabelUI/core/StoreNotices.h"
#include "LirabelUI/library/Audiobook.h"
#include "LirabelUI/library/AudiobookImport.h"
#include "LirabelUI/library/LibraryBook.h"
#include "LirabelUI/library/ListIdentity.h"
#include "LirabelUI/library/LocalCatalogueFile.h"
#include "LirabelUI/library/LocalCatalogueRebuild.h"
#include "LirabelUI/library/LocalFileImport.h"
#include "LirabelUI/library/LocalImportError.h"
#include "LirabelUI/library/LocalImportQueue.h"
#include "LirabelUI/library/LocalLibraryFiles.h"
#include "LirabelUI/library/LocalLibraryWriteError.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QPointer>
#include <QPromise>
#include <QThreadPool>
#include <QtConcurrent>

#include <algorithm>
#include <cerrno>

namespace {

template <typename Error> QFuture<LocalBook> failedImport(const Error &error)
{
    QPromise<LocalBook> promise;
    promise.start();
    promise.setException(std::make_exception_ptr(error));
    promise.finish();
    return promise.future();
}

// The entries as library books, in the same order. For thousands of books
// this costs as much as decoding the catalogue, which the window waits for:
// slices of the list are converted on other workers meanwhile.
QList<LibraryBook> asLibraryBooks(const QList<LocalBook> &books)
{
    constexpr qsizetype slice = 1000;
    QList<LibraryBook> converted(books.size());
    LibraryBook *target = converted.data();
    const auto convert = [&books, target](qsizetype from, qsizetype to) {
        for (qsizetype i = from; i < to; ++i)
            target[i] = LibraryBook(std::as_const(books)[i]);
    };
    QList<QFuture<void>> others;
    for (qsizetype from = slice; from < books.size(); from += slice)
        others.append(QtConcurrent::run(convert, from, std::min(from + slice, books.size())));
    convert(0, std::min(slice, books.size()));
    // A slice no worker has taken yet runs here.
    for (QFuture<void> &other : others)
        other.waitForFinished();
    return converted;
}

} // namespace

LocalLibraryStore::LocalLibraryStore(const QString &root, QObject *parent, const QString &positionsFolder)
    : QObject(parent)
    , m_root(root.isEmpty() ? StoragePaths::applicationSupportFolder(QStringLiteral("LocalLibrary")) : root)
    , m_coversDirectory(QDir(m_root).filePath(QStringLiteral("Covers")))
    , m_filesDirectory(QDir(m_root).filePath(QStringLiteral("Files")))
    , m_positionsFolder(positionsFolder.isEmpty()
              ? StoragePaths::applicationSupportFolder(QStringLiteral("Positions"))
              : positionsFolder)
    , m_imports(new LocalImportQueue([this] { return importContext(); },
          [this](PreparedLocalImport prepared) { return record(std::move(prepared)); }, m_stop.get_token(),
          this))
{
    // The store's observers see the queue's book as the store's.
    connect(
        m_imports, &LocalImportQueue::importingBookChanged, this, &LocalLibraryStore::importingBookChanged);
    connect(
        m_imports, &LocalImportQueue::importProgressChanged, this, &LocalLibraryStore::importProgressChanged);
    QDir().mkpath(m_root);
    QDir().mkpath(m_coversDirectory);
    QDir().mkpath(m_filesDirectory);
    // The file is read here, so the catalogue is the one of this moment; a
    // worker decodes it while the window is built, and loaded() takes the
    // values in on this thread. The worker touches nothing of the store.
    const QString path = QDir(m_root).filePath(LocalCatalogueFile::name());
    // Listing thousands of book files for the leftovers of a crashed import
    // would delay the catalogue the window waits for: another worker does it,
    // and imports wait for it instead (the rebuild skips those hidden names).
    m_clearingUnfinishedImports = QtConcurrent::run(
        [files = m_filesDirectory] { LocalLibraryFiles::removeUnfinishedImports(files); });
    // The rebuild a damaged catalogue calls for starts from that worker too,
    // whoever uses the store first.
    m_loading = QtConcurrent::run([file = JsonFile::readBytes(path), root = m_root, files = m_filesDirectory,
                                      self = QPointer<LocalLibraryStore>(this), stop = m_stop.get_token()] {
        Catalogue catalogue { LocalCatalogueFile::settle(file, root, files), {} };
        if (catalogue.contents.rebuild)
            startRebuild(self, files, stop);
        catalogue.libraryBooks = asLibraryBooks(catalogue.contents.books);
        return catalogue;
    });
}

LocalLibraryStore::~LocalLibraryStore()
{
    // Workers still copying give up; their results have no store to reach.
    m_stop.request_stop();
    // The catalogue read holds nothing of the store; it is not waited for.
}

QList<LocalBook> &LocalLibraryStore::loaded() const
{
    if (m_loading) {
        // At worst this waits for the rest of a read that would otherwise
        // have run whole on this thread, in the constructor.
        Catalogue catalogue = m_loading->result();
        m_loading.reset();
        m_books = std::move(catalogue.contents.books);
        m_catalogueCorrupt = catalogue.contents.corrupt;
        m_catalogueUnreadable = catalogue.contents.unreadable;
        m_libraryBooks = std::move(catalogue.libraryBooks);
        m_libraryBooksSource = m_books;
        m_rebuilding = catalogue.contents.rebuild;
    }
    return m_books;
}

void LocalLibraryStore::setBooks(const QList<LocalBook> &books)
{
    if (books == loaded())
        return;
    m_books = books;
    emit booksChanged();
}

void LocalLibraryStore::startRebuild(
    const QPointer<LocalLibraryStore> &self, const QString &filesDirectory, std::stop_token stop)
{
    // Reading and hashing every book file takes long with a large library:
    // the window shows the books as they come back instead of waiting.
    const auto onGuiThread = [](auto work) {
        // The store may be destroyed at any moment: it is looked at only
        // there, through the application object, which outlives it.
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
    };
    QThreadPool::globalInstance()->start(
        [self, onGuiThread, files = filesDirectory, stop] {
            QList<LocalBook> batch;
            bool anySent = false;
            QElapsedTimer sinceSent;
            sinceSent.start();
            const auto send = [&] {
                anySent = true;
                onGuiThread([self, batch] {
                    if (self)
                        self->takeInRebuilt(batch);
                });
                batch.clear();
                sinceSent.restart();
            };
            const QList<LocalBook> books
                = LocalCatalogueRebuild::fromFiles(files, stop, [&](const LocalBook &book) {
                      batch.append(book);
                      // The first book at once, then a few at a time: the list is not redrawn for each.
                      if (!anySent || sinceSent.elapsed() >= 200)
                          send();
                  });
            if (!batch.isEmpty())
                send();
            onGuiThread([self, count = books.size(), stopped = stop.stop_requested()] {
                if (self)
                    self->finishRebuild(stopped ? 0 : count);
            });
        });
}

bool LocalLibraryStore::isRebuilding() const
{
    loaded();
    return m_rebuilding;
}

void LocalLibraryStore::takeInRebuilt(const QList<LocalBook> &found)
{
    QList<LocalBook> &books = loaded();
    for (const LocalBook &book : found) {
        // Removed meanwhile: its copy is gone since the worker read it.
        if (!this->book(book.id) && QFileInfo::exists(fileURL(book)))
            books.append(book);
    }
    LocalCatalogueFile::sortByAddedOn(books);
    emit booksChanged();
}

void LocalLibraryStore::finishRebuild(qsizetype count)
{
    loaded();
    m_rebuilding = false;
    // The whole list, once: what is owed is settled only when it is on disk.
    if (save())
        LocalCatalogueFile::rebuildWritten(m_root);
    if (count > 0) {
        const QString folder = QDir::toNativeSeparators(m_filesDirectory);
        StoreNotices::post(count == 1
                ? L10n::string(
                    QStringLiteral("%1$@ : un livre retrouvé dans « %2$@ » est de nouveau dans la liste."),
                    LocalCatalogueFile::dataName(), folder)
                : L10n::string(QStringLiteral("%1$@ : %2$lld livres retrouvés dans « %3$@ » sont de nouveau "
                                              "dans la liste."),
                    LocalCatalogueFile::dataName(), qint64(count), folder));
    }
    m_imports->resume();
}

void LocalLibraryStore::reload()
{
    loaded();
    // The books coming back from their files are the list until it is written.
    if (m_rebuilding)
        return;
    const QString path = QDir(m_root).filePath(LocalCatalogueFile::name());
    const LocalCatalogueFile::Contents catalogue
        = LocalCatalogueFile::settle(JsonFile::readBytes(path), m_root, m_filesDirectory);
    m_catalogueCorrupt = catalogue.corrupt;
    m_catalogueUnreadable = catalogue.unreadable;
    setBooks(catalogue.books);
    if (catalogue.rebuild) {
        m_rebuilding = true;
        startRebuild(QPointer<LocalLibraryStore>(this), m_filesDirectory, m_stop.get_token());
    }
}

bool LocalLibraryStore::save(QString *error)
{
    const QString path = QDir(m_root).filePath(LocalCatalogueFile::name());
    loaded();
    QString failure;
    if (!writeCatalogue(path, &failure)) {
        if (error)
            *error = failure;
        else
            JsonFile::reportUnsaved(path, LocalCatalogueFile::dataName(), failure);
        return false;
    }
    return true;
}

bool LocalLibraryStore::writeCatalogue(const QString &path, QString *failure)
{
    if (m_rebuilding) {
        // Only part of the books are back: written now, that part would be
        // read as the whole library at the next start.
        *failure = L10n::string(QStringLiteral("la liste est en train d'être refaite à partir des fichiers"));
        return false;
    }
    if (m_catalogueUnreadable && QFileInfo::exists(path)) {
        // Its books are unknown to us: writing over it would lose them.
        *failure = L10n::string(QStringLiteral("le fichier en place n'a pas pu être lu et reste tel quel"));
        return false;
    }
    m_catalogueUnreadable = false;
    if (m_catalogueCorrupt && QFileInfo::exists(path)
        && JsonFile::keepAside(path, LocalCatalogueFile::dataName()).isEmpty()) {
        *failure = L10n::string(QStringLiteral("le catalogue illisible n'a pas pu être mis de côté"));
        return false;
    }
    m_catalogueCorrupt = false;
    return JsonFile::writeAtomically(path, LocalCatalogueFile::encode(loaded()), failure);
}

LocalImportContext LocalLibraryStore::importContext() const
{
    // A leftover cleared now could be this import's own unfinished copy.
    m_clearingUnfinishedImports.waitForFinished();
    return LocalImportContext::of(loaded(), m_filesDirectory, m_coversDirectory, nextID());
}

LocalBook LocalLibraryStore::record(PreparedLocalImport prepared)
{
    LocalBook book = prepared.book;
    if (this->book(book.id)) {
        // The catalogue was replaced while the worker ran; never share an id.
        LocalImportQueue::discard(prepared);
        throw LocalLibraryWriteError(book.title, QStringLiteral("identifiant déjà utilisé"));
    }
    if (!prepared.stagingPath.isEmpty()) {
        // Never over a file: a name taken meanwhile fails the import.
        errno = 0;
        if (!QFile::rename(prepared.stagingPath, prepared.copyPath)) {
            const QString reason = FileErrorText::describe(errno, QFileDevice::RenameError);
            LocalImportQueue::discard(prepared);
            throw LocalLibraryWriteError(QFileInfo(prepared.copyPath).fileName(), reason);
        }
        prepared.stagingPath.clear();
    }
    book.addedOn = QDateTime::currentDateTimeUtc();
    loaded().prepend(book);
    emit booksChanged();
    QString error;
    if (!save(&error)) {
        m_books.removeIf([&](const LocalBook &entry) { return entry == book; });
        emit booksChanged();
        LocalImportQueue::discard(prepared);
        throw LocalLibraryWriteError(LocalCatalogueFile::name(), error);
    }
    return book;
}

QFuture<LocalBook> LocalLibraryStore::enqueueImport(LocalImportQueue::Work work)
{
    QFuture<LocalBook> future = m_imports->enqueue(std::move(work));
    loaded();
    if (!m_rebuilding)
        m_imports->resume();
    return future;
}

QFuture<LocalBook> LocalLibraryStore::importFile(const QString &path)
{
    const QString extension = LocalFileImport::extensionOf(path);
    if (!supportedExtensions().contains(extension))
        return failedImport(LocalImportError::unsupportedFormat(extension));
    return enqueueImport(
        [path](const LocalImportContext &context, std::stop_token stop, const LocalImportEvents &events) {
            return LocalFileImport::prepare(path, context, stop, events);
        });
}

QFuture<LocalBook> LocalLibraryStore::importAudiobook(const QStringList &locations)
{
    const QString defaultName = L10n::string(QStringLiteral("Livre audio"));
    return enqueueImport([locations, defaultName](const LocalImportContext &context, std::stop_token stop,
                             const LocalImportEvents &) {
        return AudiobookImport::prepare(locations, defaultName, context, stop);
    });
}

void LocalLibraryStore::remove(const LocalBook &book)
{
    LocalLibraryFiles::removeBookFiles(book.id, book.format, m_filesDirectory, m_coversDirectory);
    loaded().removeIf([&](const LocalBook &entry) { return entry.id == book.id; });
    emit booksChanged();
    // During a rebuild its end writes the list, which no longer finds the files.
    if (!m_rebuilding)
        save();
    removeReadingPositions(book.id);
}

void LocalLibraryStore::removeReadingPositions(qint64 id) const
{
    // A later import may reuse the id; it must start without these positions.
    // Removed after the position writes already queued, which would bring
    // them back otherwise.
    const QString prefix = QString::number(id) + QLatin1Char('-');
    const QString folderPath = m_positionsFolder;
    FileWriteQueue::shared().submit(
        QDir(folderPath).filePath(prefix + QLatin1Char('*')), [folderPath, prefix] {
            const QDir folder(folderPath);
            const QStringList names = folder.entryList({ prefix + QStringLiteral("*.json") }, QDir::Files);
            for (const QString &name : names) {
                if (name.startsWith(prefix))
                    QFile::remove(folder.filePath(name));
            }
        });
}

std::optional<LocalBook> LocalLibraryStore::book(qint64 id) const
{
    for (const LocalBook &entry : std::as_const(loaded())) {
        if (entry.id == id)
            return entry;
    }
    return std::nullopt;
}

QString LocalLibraryStore::fileURL(const LocalBook &book) const
{
    const std::optional<QString> name = LocalLibraryFiles::fileName(book.id, book.format);
    return name ? QDir(m_filesDirectory).filePath(*name) : QString();
}

QString LocalLibraryStore::coverURL(qint64 id) const
{
    return LocalLibraryFiles::coverPath(m_coversDirectory, id);
}

qint64 LocalLibraryStore::nextID() const
{
    qint64 smallest = 0;
    for (const LocalBook &book : std::as_const(loaded()))
        smallest = std::min(smallest, book.id);
    return smallest - 1;
}

qint64 LocalLibraryStore::totalByteCount() const
{
    qint64 total = 0;
    for (const LocalBook &book : std::as_const(loaded()))
        total += book.byteCount;
    return total;
}

QList<LibraryBook> LocalLibraryStore::libraryBooks() const
{
    if (isSameList(m_libraryBooksSource, loaded()))
        return m_libraryBooks;
    QList<LocalBook> sorted = m_books;
    LocalCatalogueFile::sortByAddedOn(sorted);
    m_libraryBooks.clear();
    m_libraryBooks.reserve(sorted.size());
    for (const LocalBook &book : std::as_const(sorted))
        m_libraryBooks.append(LibraryBook(book));
    m_libraryBooksSource = m_books;
    return m_libraryBooks;
}

const QSet<QString> &LocalLibraryStore::supportedExtensions()
{
    static const QSet<QString> extensions { QStringLiteral("epub"), QStringLiteral("pdf"),
        QStringLiteral("cbz"), QStringLiteral("txt"), QStringLiteral("md"), QStringLiteral("html"),
        QStringLiteral("htmlz") };
    return extensions;
}

QString LocalLibraryStore::audiobookFormat()
{
    return QStringLiteral("AUDIOBOOK");
}

QStringList LocalLibraryStore::importableContentTypes()
{
    const QMimeDatabase database;
    QStringList types { QStringLiteral("application/epub+zip"), QStringLiteral("application/pdf"),
        QStringLiteral("text/plain"), QStringLiteral("text/html") };
    QStringList audioExtensions = Audiobook::audioExtensions().values();
    audioExtensions.sort();
    for (const QString &extension : audioExtensions) {
        const QMimeType type
            = database.mimeTypeForFile(QStringLiteral("x.") + extension, QMimeDatabase::MatchExtension);
        if (!type.isDefault() && !types.contains(type.name()))
            types.append(type.name());
    }
    types.append(QStringLiteral("inode/directory"));
    for (const QString &extension :
        { QStringLiteral("cbz"), QStringLiteral("md"), QStringLiteral("htmlz") }) {
        const QMimeType type
            = database.mimeTypeForFile(QStringLiteral("x.") + extension, QMimeDatabase::MatchExtension);
        if (!type.isDefault() && !types.contains(type.name()))
            types.append(type.name());
    }
    return types;
}
