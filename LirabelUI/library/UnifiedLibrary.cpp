/*
 * Joins the imported books, the downloaded ones and an optional Calibre library behind one source
 * switch, one search text and one contentChanged signal. Reads go to the chosen side: the device
 * list comes from the two stores through m_onDevice, the server list from m_calibre through
 * m_serverBooks. Reloads turn the Calibre store's signals into futures, connecting before the
 * request starts. Each importFiles() call has its own ImportRun, which continueImport() and
 * awaitImport() pass back and forth, one import at a time; the runs share m_runningImports and the
 * failure text.
 */
#include "LirabelUI/library/UnifiedLibrary.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelPlatform/concurrency/WhenFinished.h"
#include "LirabelUI/library/Audiobook.h"
#include "LirabelUI/library/AudiobookImport.h"
#include "LirabelUI/library/DownloadedBookStore.h"
#include "LirabelUI/library/LocalFileImport.h"
#include "LirabelUI/library/LocalImportError.h"
#include "LirabelUI/library/LocalLibraryStore.h"
#include "LirabelUI/library/LocalLibraryWriteError.h"

#include <QFutureWatcher>
#include <QPromise>

#include <algorithm>

namespace {

// A future that ends at the next emission that accept() lets through, or
// when the sender goes away.
template <typename Sender, typename... Args, typename Accept>
QFuture<void> whenEmitted(Sender *sender, void (Sender::*signal)(Args...), Accept accept)
{
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    auto connections = std::make_shared<QList<QMetaObject::Connection>>();
    auto finish = [promise, connections] {
        // Both the signal and the sender's destruction lead here, and a promise must be finished
        // once only.
        if (promise->future().isFinished())
            return;
        for (const QMetaObject::Connection &connection : *connections)
            QObject::disconnect(connection);
        promise->finish();
    };
    connections->append(QObject::connect(sender, signal, sender, [finish, accept](Args... args) {
        if (accept(args...))
            finish();
    }));
    // Without this, a sender that goes away first would leave the future waiting forever.
    connections->append(QObject::connect(sender, &QObject::destroyed, sender, finish));
    return promise->future();
}

QFuture<void> ready()
{
    return QtFuture::makeReadyFuture();
}

// The message of a failed import: the error's own French description, and
// the entry that already held the file when that was the failure. Only a
// finished future is asked, so getting its exception never waits.
QString failureMessage(QFuture<LocalBook> future, std::optional<qint64> *alreadyImportedID)
{
    try {
        // On a finished future this returns at once or rethrows the exception stored in it, which
        // the handlers below turn into text.
        if (future.isFinished())
            future.waitForFinished();
    } catch (const LocalImportError &error) {
        // The id is written only when the error carries one, so a duplicate found earlier in the
        // same run is not forgotten after another kind of failure.
        if (error.kind() == LocalImportError::Case::alreadyImported && error.bookID())
            *alreadyImportedID = error.bookID();
        return error.localizedDescription();
    } catch (const LocalLibraryWriteError &error) {
        return error.localizedDescription();
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
    }
    // Reached when the future ended with neither result nor exception, as a cancelled one does, or
    // with an exception not derived from std::exception.
    return L10n::string(QStringLiteral("L'importation a été interrompue."));
}

} // namespace

// The state of one importFiles() call, kept alive by the callback of the import under way. next is
// the index of the first location not yet looked at; looseAudio gathers the single audio files,
// which become one audiobook at the end.
struct UnifiedLibrary::ImportRun {
    QStringList locations;
    qsizetype next = 0;
    QStringList looseAudio;
    bool looseImported = false;
    QStringList failures;
    std::optional<qint64> alreadyImportedID;
    QList<LibraryBook> imported;
    QPromise<void> promise;
};

QList<UnifiedLibrary::Source> UnifiedLibrary::allSources()
{
    return { Source::onDevice, Source::calibre };
}

QString UnifiedLibrary::rawValue(Source source)
{
    return source == Source::onDevice ? QStringLiteral("onDevice") : QStringLiteral("calibre");
}

// Compares with the raw values of allSources(), letter case included; unknown text gives null.
std::optional<UnifiedLibrary::Source> UnifiedLibrary::sourceFromRawValue(const QString &text)
{
    for (const Source source : allSources()) {
        if (rawValue(source) == text)
            return source;
    }
    return std::nullopt;
}

QString UnifiedLibrary::title(Source source)
{
    return source == Source::onDevice ? L10n::string(QStringLiteral("Sur l'appareil"))
                                      : QStringLiteral("Calibre");
}

UnifiedLibrary::UnifiedLibrary(
    LocalLibraryStore *local, DownloadedBookStore *downloads, LibraryStore *calibre, QObject *parent)
    : QObject(parent)
    , m_local(local)
    , m_downloads(downloads)
{
    connect(m_local, &LocalLibraryStore::booksChanged, this, &UnifiedLibrary::contentChanged);
    connect(m_local, &LocalLibraryStore::importingBookChanged, this, &UnifiedLibrary::contentChanged);
    // Progress has its own signal, so a copy that moves on does not announce new content each
    // time.
    connect(m_local, &LocalLibraryStore::importProgressChanged, this, &UnifiedLibrary::importProgressChanged);
    connect(m_downloads, &DownloadedBookStore::booksChanged, this, &UnifiedLibrary::contentChanged);
    if (calibre) {
        attachCalibre(calibre);
        // m_source is set directly, not through setSource(), so construction sends no signal and
        // starts no reload.
        if (isDeviceEmpty())
            m_source = Source::calibre;
    }
}

UnifiedLibrary::~UnifiedLibrary() = default;

// Cuts the previous store's connections first, so a replaced store can no longer trigger
// contentChanged. It emits nothing, because the constructor uses it too; setCalibre() adds the
// signals.
void UnifiedLibrary::attachCalibre(LibraryStore *calibre)
{
    for (const QMetaObject::Connection &connection : std::as_const(m_calibreConnections))
        disconnect(connection);
    m_calibreConnections.clear();
    m_calibre = calibre;
    if (!calibre)
        return;
    m_calibreConnections
        = { connect(calibre, &LibraryStore::booksChanged, this, &UnifiedLibrary::contentChanged),
              connect(calibre, &LibraryStore::totalChanged, this, &UnifiedLibrary::contentChanged),
              connect(calibre, &LibraryStore::isLoadingChanged, this, &UnifiedLibrary::contentChanged),
              connect(calibre, &LibraryStore::isLoadingMoreChanged, this, &UnifiedLibrary::contentChanged),
              connect(calibre, &LibraryStore::errorMessageChanged, this, &UnifiedLibrary::contentChanged),
              connect(calibre, &LibraryStore::sortChanged, this, &UnifiedLibrary::contentChanged) };
}

void UnifiedLibrary::setCalibre(LibraryStore *calibre)
{
    attachCalibre(calibre);
    emit calibreChanged();
    emit contentChanged();
    // The Calibre side cannot stay selected without a store. The switch comes after m_calibre is
    // replaced, so its listeners already see the new state.
    if (!calibre && m_source == Source::calibre)
        setSource(Source::onDevice);
    adoptDownloadedFiles();
}

void UnifiedLibrary::setSource(Source source)
{
    if (source == m_source)
        return;
    m_source = source;
    emit sourceChanged();
    emit contentChanged();
    // Books already loaded are shown as they are; only an empty list is fetched. A library that
    // really has no books is therefore asked again at each switch to it.
    if (source == Source::calibre && m_calibre && m_calibre->books().isEmpty())
        m_calibre->reload();
}

void UnifiedLibrary::setSearchText(const QString &text)
{
    if (text == m_searchText)
        return;
    // The device list filters by this text at its next read; the Calibre store gets it only when
    // refresh() hands it over.
    m_searchText = text;
    emit searchTextChanged();
    emit contentChanged();
}

QList<UnifiedLibrary::Source> UnifiedLibrary::availableSources() const
{
    return m_calibre ? allSources() : QList<Source> { Source::onDevice };
}

bool UnifiedLibrary::isDeviceEmpty() const
{
    return m_local->books().isEmpty() && m_downloads->books().isEmpty();
}

QList<LibraryBook> UnifiedLibrary::books() const
{
    if (m_source == Source::onDevice)
        return onDeviceBooks();
    return m_calibre ? m_serverBooks.books(m_calibre->books()) : QList<LibraryBook> {};
}

QList<LibraryBook> UnifiedLibrary::onDeviceBooks() const
{
    return m_onDevice.books(*m_local, *m_downloads, m_searchText);
}

// On the device this counts the matches of the current search; on the Calibre side it is the total
// the store reports, not the number of books loaded.
qint64 UnifiedLibrary::totalCount() const
{
    if (m_source == Source::onDevice)
        return onDeviceBooks().size();
    return m_calibre ? m_calibre->total() : 0;
}

bool UnifiedLibrary::isLoading() const
{
    // The side is tested first because m_calibre is null when no server is attached.
    return onCalibreSide() && m_calibre->isLoading();
}

bool UnifiedLibrary::isLoadingMore() const
{
    return onCalibreSide() && m_calibre->isLoadingMore();
}

std::optional<QString> UnifiedLibrary::errorMessage() const
{
    return onCalibreSide() ? m_calibre->errorMessage() : std::nullopt;
}

LibraryStore::Sort UnifiedLibrary::sort() const
{
    return m_calibre ? m_calibre->sort() : LibraryStore::Sort::recentlyAdded;
}

// The book's own source wins; a book without one is taken to belong to the library attached now.
// When this gives null, isOnDevice() answers false, fileURL() gives nothing and remove() leaves
// the downloads alone.
std::optional<LibrarySource> UnifiedLibrary::sourceOf(const LibraryBook &book) const
{
    if (book.source)
        return book.source;
    if (!m_calibre)
        return std::nullopt;
    return LibrarySource::of(m_calibre->client(), m_calibre->libraryID());
}

bool UnifiedLibrary::isOnDevice(const LibraryBook &book) const
{
    if (book.isLocal())
        return true;
    const std::optional<LibrarySource> source = sourceOf(book);
    return source && m_downloads->contains(book.id, *source);
}

std::optional<QString> UnifiedLibrary::fileURL(const LibraryBook &book) const
{
    if (book.isLocal()) {
        // Looked up again by id, since the book may have been removed after the caller got it.
        const std::optional<LocalBook> record = m_local->book(book.id);
        if (!record)
            return std::nullopt;
        const QString path = m_local->fileURL(*record);
        return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
    }
    const std::optional<LibrarySource> source = sourceOf(book);
    if (!source)
        return std::nullopt;
    return m_downloads->fileURL(book.id, *source);
}

QFuture<void> UnifiedLibrary::reloadCatalogue()
{
    if (!m_calibre)
        return ready();
    // Connected before reload() is called, so a loadFinished emitted during that call is not
    // missed.
    const QFuture<void> done
        = whenEmitted(m_calibre.data(), &LibraryStore::loadFinished, [] { return true; });
    m_calibre->reload();
    return done;
}

QFuture<void> UnifiedLibrary::reload()
{
    if (m_source == Source::onDevice) {
        m_local->reload();
        return ready();
    }
    // Not QFuture::then(this, …): in Qt 6.4 its future never ends once this
    // library is gone. Dropping the promise with the watcher cancels it instead.
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    // Adoption works from the loaded books, so it waits for the new list; the promise ends last,
    // when both steps are done.
    whenFinished(reloadCatalogue(), this, [this, promise] {
        adoptDownloadedFiles();
        promise->finish();
    });
    return promise->future();
}

QFuture<void> UnifiedLibrary::refresh()
{
    if (!onCalibreSide())
        return ready();
    // The store needs the text before the load starts, or the list would answer the previous
    // search.
    m_calibre->setSearchText(m_searchText);
    return reloadCatalogue();
}

void UnifiedLibrary::loadMoreIfNeeded(const LibraryBook &book)
{
    if (!onCalibreSide())
        return;
    // The store takes its own kind of book, so the loaded one with this id is looked up; a book no
    // longer in the list asks for nothing.
    for (const CalibreKit::CalibreBook &loaded : m_calibre->books()) {
        if (loaded.id == book.id) {
            m_calibre->loadMoreIfNeeded(loaded);
            return;
        }
    }
}

QFuture<void> UnifiedLibrary::reloadOnDevice(qint64 refreshingID)
{
    // Ids of imported books count down from -1 (when the smallest is -3, the next is -4), so a
    // negative id means the local store.
    if (refreshingID < 0) {
        m_local->reload();
        return ready();
    }
    m_downloads->load();
    // Only a loaded book is fetched again; waiting for any other would never end.
    const bool loaded = m_calibre
        && std::any_of(m_calibre->books().cbegin(), m_calibre->books().cend(),
            [&](const CalibreKit::CalibreBook &book) { return book.id == refreshingID; });
    if (!loaded)
        return ready();
    // Refreshes of other books may finish first; only the one with this id ends the future.
    const QFuture<void> done = whenEmitted(m_calibre.data(), &LibraryStore::refreshFinished,
        [refreshingID](qint64 id) { return id == refreshingID; });
    m_calibre->refreshBook(refreshingID);
    return done;
}

QFuture<void> UnifiedLibrary::setSort(LibraryStore::Sort sort)
{
    if (!onCalibreSide())
        return ready();
    // An unchanged order is not set again, but the reload below still runs, so the future has a
    // loadFinished to wait for.
    if (m_calibre->sort() != sort)
        m_calibre->setSort(sort);
    return reloadCatalogue();
}

QFuture<void> UnifiedLibrary::importFiles(const QStringList &locations)
{
    // Imports started side by side (files opened from the desktop come one
    // by one) keep each other's failures: only the first of them clears.
    if (m_runningImports++ == 0) {
        setImportFailure(std::nullopt);
        emit contentChanged();
    }
    auto run = std::make_shared<ImportRun>();
    run->locations = locations;
    run->promise.start();
    const QFuture<void> done = run->promise.future();
    // With no locations the run ends inside this call, and the future returned is already
    // finished.
    continueImport(run);
    return done;
}

// Starts at most one import, then returns; awaitImport() calls it again when that import ends.
// Given a folder, an audio file, a book file and a second audio file, it imports the folder, then
// the book file, then both audio files as one audiobook: three imports for four locations.
void UnifiedLibrary::continueImport(const std::shared_ptr<ImportRun> &run)
{
    while (run->next < run->locations.size()) {
        // next moves on before the import starts, so a location that fails is not tried again.
        const QString location = run->locations[run->next++];
        if (AudiobookImport::isFolder(location)) {
            awaitImport(run, m_local->importAudiobook({ location }));
            return;
        }
        if (Audiobook::audioExtensions().contains(LocalFileImport::extensionOf(location))) {
            run->looseAudio.append(location);
            continue;
        }
        awaitImport(run, m_local->importFile(location));
        return;
    }
    if (!run->looseAudio.isEmpty() && !run->looseImported) {
        // looseAudio keeps its entries, so this flag is what stops the next call from importing
        // them a second time.
        run->looseImported = true;
        awaitImport(run, m_local->importAudiobook(run->looseAudio));
        return;
    }
    // Reached once per run, to match the increment in importFiles(); back at 0, the next import
    // clears the old failures.
    --m_runningImports;
    if (!run->failures.isEmpty()) {
        // A failure still shown was set since the first of these imports began.
        QStringList failures = run->failures;
        if (m_importFailure)
            failures.prepend(*m_importFailure);
        // With "A" already shown and "B" and "C" from this run, the text becomes A, B and C on
        // three lines. A duplicate id found by this run replaces the one kept before.
        setImportFailure(failures.join(QLatin1Char('\n')),
            run->alreadyImportedID ? run->alreadyImportedID : m_alreadyImportedID);
    }
    // The test is on all imported books, not on this run's, so a run that only met duplicates also
    // leads to the device side.
    if (!m_local->books().isEmpty())
        setSource(Source::onDevice);
    if (m_runningImports == 0)
        emit contentChanged();
    // Listeners get the outcome before the future ends, so whoever waits on it runs after their
    // direct handlers.
    emit importFinished(run->locations, run->imported);
    run->promise.finish();
}

void UnifiedLibrary::awaitImport(const std::shared_ptr<ImportRun> &run, QFuture<LocalBook> future)
{
    // The watcher is a child of this library and goes away with it, so the callback cannot run on
    // a destroyed object.
    auto *watcher = new QFutureWatcher<LocalBook>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, run, watcher] {
        const QFuture<LocalBook> finished = watcher->future();
        watcher->deleteLater();
        // A failed or cancelled import has no result, and result() must not be called on it. Its
        // message is noted and the run goes on, so one bad file does not stop the others.
        if (finished.resultCount() == 0)
            run->failures.append(failureMessage(finished, &run->alreadyImportedID));
        else
            run->imported.append(LibraryBook(finished.result()));
        continueImport(run);
    });
    // Set after connecting, so the end of a future that is already finished is not missed.
    watcher->setFuture(future);
}

void UnifiedLibrary::setImportFailure(
    const std::optional<QString> &failure, std::optional<qint64> alreadyImportedID)
{
    if (failure == m_importFailure && alreadyImportedID == m_alreadyImportedID)
        return;
    m_importFailure = failure;
    // An id is kept only along with a failure, so clearing the text also forgets the book it led
    // to.
    m_alreadyImportedID = failure ? alreadyImportedID : std::nullopt;
    emit importFailureChanged();
}

std::optional<LibraryBook> UnifiedLibrary::alreadyImportedBook() const
{
    if (!m_alreadyImportedID)
        return std::nullopt;
    // Removed since: there is no book to lead to.
    const std::optional<LocalBook> book = m_local->book(*m_alreadyImportedID);
    return book ? std::optional<LibraryBook>(LibraryBook(*book)) : std::nullopt;
}

std::optional<LibraryBook> UnifiedLibrary::importingBook() const
{
    const auto &importing = m_local->importingBook();
    // An import whose book still has id 0 is not given as a book, though importProgress() already
    // reports its fraction.
    if (!importing || importing->book.id == 0)
        return std::nullopt;
    return LibraryBook(importing->book);
}

double UnifiedLibrary::importProgress() const
{
    const auto &importing = m_local->importingBook();
    return importing ? importing->fraction() : 0.0;
}

void UnifiedLibrary::clearImportFailure()
{
    setImportFailure(std::nullopt);
}

void UnifiedLibrary::remove(const LibraryBook &book)
{
    if (book.isLocal()) {
        // The store is given its own current record; a book it no longer knows is skipped.
        if (const std::optional<LocalBook> record = m_local->book(book.id))
            m_local->remove(*record);
        return;
    }
    // An id alone does not tell which library a download came from, so nothing is deleted when the
    // source is unknown.
    if (const std::optional<LibrarySource> source = sourceOf(book))
        m_downloads->remove(book.id, *source);
}

// Offers only the books loaded so far, which is why reload() calls it again once a new list is in.
// They are all given the source of the library attached now.
void UnifiedLibrary::adoptDownloadedFiles()
{
    if (!m_calibre)
        return;
    QList<LibraryBook> books;
    for (const CalibreKit::CalibreBook &book : m_calibre->books())
        books.append(LibraryBook(book));
    m_downloads->adoptExistingFiles(books, LibrarySource::of(m_calibre->client(), m_calibre->libraryID()));
}
