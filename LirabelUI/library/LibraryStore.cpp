/*
 * Lists a remote library page by page through a chain of calls: load asks for the identifiers that
 * match the search, receiveSearch fetches their records, and receiveBooks appends them and moves
 * the offset. Each chain carries a generation number, and m_currentLoad holds that of the one
 * chain whose answers still count. A current chain ends in finishLoad, well or not, which clears
 * the busy flags and drops m_currentLoad.
 */
#include "LirabelUI/library/LibraryStore.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelUI/library/ConnectionErrorText.h"
#include "LirabelUI/library/ServerCall.h"

#include <algorithm>

using CalibreKit::CalibreBook;
using CalibreKit::CalibreClient;
using CalibreKit::SearchResult;

namespace {
// The next page starts while the user is still this many cards from the end.
constexpr qsizetype pagingLead = 8;
} // namespace

QList<LibraryStore::Sort> LibraryStore::allSorts()
{
    return {Sort::recentlyAdded, Sort::title, Sort::author};
}

QString LibraryStore::rawValue(Sort sort)
{
    switch (sort) {
    case Sort::recentlyAdded:
        return QStringLiteral("recentlyAdded");
    case Sort::title:
        return QStringLiteral("title");
    case Sort::author:
        return QStringLiteral("author");
    }
    // Reached only by a value outside the enum. The switch has no default, so a compiler can warn
    // when a new order lacks a case.
    return {};
}

// Searches through rawValue, so the two directions cannot disagree; the match is case-sensitive,
// and an order left out of allSorts would not be found.
std::optional<LibraryStore::Sort> LibraryStore::sortFromRawValue(const QString &text)
{
    for (Sort sort : allSorts()) {
        if (rawValue(sort) == text)
            return sort;
    }
    return std::nullopt;
}

QString LibraryStore::label(Sort sort)
{
    switch (sort) {
    case Sort::recentlyAdded:
        return L10n::string(QStringLiteral("Ajout récent"));
    case Sort::title:
        return L10n::string(QStringLiteral("Titre"));
    case Sort::author:
        return L10n::string(QStringLiteral("Auteur"));
    }
    return {};
}

QString LibraryStore::serverField(Sort sort)
{
    switch (sort) {
    case Sort::recentlyAdded:
        return QStringLiteral("timestamp");
    case Sort::title:
        return QStringLiteral("sort");
    case Sort::author:
        return QStringLiteral("author_sort");
    }
    return {};
}

QString LibraryStore::serverOrder(Sort sort)
{
    return sort == Sort::recentlyAdded ? QStringLiteral("desc") : QStringLiteral("asc");
}

LibraryStore::LibraryStore(CalibreClient client, std::optional<QString> libraryID, int pageSize,
                           QObject *parent)
    : QObject(parent), m_client(std::move(client)), m_libraryID(std::move(libraryID)), m_pageSize(pageSize)
{
}

// Asks the running call to stop without waiting for it, and emits nothing while the store is being
// destroyed.
LibraryStore::~LibraryStore()
{
    if (m_currentLoad)
        m_currentLoad->stop.request_stop();
}

void LibraryStore::setSearchText(const QString &text)
{
    if (m_searchText == text)
        return;
    m_searchText = text;
    emit searchTextChanged();
}

void LibraryStore::setSort(Sort sort)
{
    if (m_sort == sort)
        return;
    m_sort = sort;
    emit sortChanged();
}

bool LibraryStore::hasMore() const
{
    // Both tests matter. The total is 0 before the first search, so loadMore does nothing until a
    // reload; and when some identifiers had no record, the books stay fewer than the total, so
    // only the end flag stops the paging.
    return !m_reachedEnd && m_books.size() < m_total;
}

void LibraryStore::reload()
{
    // Cancelling comes first, so that no older answer can fill the list being emptied. The offset
    // must be back at 0 before load, which reads it for the request.
    cancelCurrentLoad();
    setOffset(0);
    setReachedEnd(false);
    setBooks({});
    setTotal(0);
    setErrorMessage(std::nullopt);
    load(false);
}

void LibraryStore::loadMore()
{
    if (!hasMore() || m_isLoading || m_isLoadingMore)
        return;
    load(true);
}

void LibraryStore::loadMoreIfNeeded(const CalibreBook &current)
{
    const auto it = std::find_if(m_books.cbegin(), m_books.cend(),
                                 [&](const CalibreBook &book) { return book.id == current.id; });
    if (it == m_books.cend())
        return;
    // With 50 books loaded, the books from index 42 on ask for the next page. With 8 or fewer, the
    // bound is zero or negative and every book does.
    if (std::distance(m_books.cbegin(), it) >= m_books.size() - pagingLead)
        loadMore();
}

void LibraryStore::refreshBook(qint64 id)
{
    const bool loaded = std::any_of(m_books.cbegin(), m_books.cend(),
                                    [id](const CalibreBook &book) { return book.id == id; });
    // No call starts for a book outside the list, so no refreshFinished follows either.
    if (!loaded)
        return;
    // The empty stop token and the lack of a generation keep a refresh apart from the page loads:
    // a reload does not cancel it.
    runServerCall(
        this, {},
        [client = m_client, libraryID = m_libraryID, id](std::stop_token stop) {
            return client.book(id, libraryID, stop);
        },
        [this, id](ServerCallResult<CalibreBook> result) {
            if (result.ok()) {
                // The list may have changed while the request ran: the fresh record
                // goes where that book is now, and nowhere when it is gone.
                const auto it = std::find_if(m_books.begin(), m_books.end(),
                                             [id](const CalibreBook &book) { return book.id == id; });
                if (it != m_books.end() && !(*it == result.value())) {
                    *it = result.value();
                    emit booksChanged();
                }
            }
            emit refreshFinished(id);
        });
}

void LibraryStore::load(bool append)
{
    // The flag goes up before the request starts, so a loadMore made meanwhile returns at once.
    if (append)
        setIsLoadingMore(true);
    else
        setIsLoading(true);

    Load load;
    // Numbers start at 1 and are not reused, so an answer from an earlier load cannot match a
    // later one. The token is taken before the move, which leaves the local stop source without
    // its state.
    load.generation = ++m_nextGeneration;
    const quint64 generation = load.generation;
    const std::stop_token stop = load.stop.get_token();
    m_currentLoad = std::move(load);
    emit currentLoadChanged();

    // A search of blanks only counts as no search; the stored text keeps its spaces.
    const QString trimmed = m_searchText.trimmed();
    const std::optional<QString> query = trimmed.isEmpty() ? std::nullopt : std::optional(trimmed);
    // The request works on copies taken now, so a later change of search, order or offset does not
    // alter a call under way.
    runServerCall(
        this, stop,
        [client = m_client, libraryID = m_libraryID, query, offset = m_offset, num = m_pageSize,
         field = serverField(m_sort), order = serverOrder(m_sort)](std::stop_token token) {
            return client.search(query, offset, num, field, order, std::nullopt, libraryID, token);
        },
        [this, generation](ServerCallResult<SearchResult> result) {
            // A superseded answer leaves without finishLoad, because the busy flags may already
            // belong to a newer load.
            if (!isCurrent(generation))
                return;
            if (!result.ok())
                failLoad(generation, result.error());
            else
                receiveSearch(generation, result.value());
        });
}

void LibraryStore::receiveSearch(quint64 generation, const SearchResult &result)
{
    setTotal(result.totalNum);
    // An empty page ends the list whatever the total says; otherwise loadMore would go on asking
    // at the same offset.
    if (result.bookIDs.isEmpty()) {
        setReachedEnd(true);
        finishLoad(generation);
        return;
    }
    // The second call shares the load's stop source, so one cancellation reaches either step. The
    // caller has checked isCurrent, so m_currentLoad has a value here.
    runServerCall(
        this, m_currentLoad->stop.get_token(),
        [client = m_client, libraryID = m_libraryID, ids = result.bookIDs](std::stop_token token) {
            return client.books(ids, libraryID, token);
        },
        [this, generation, ids = result.bookIDs](ServerCallResult<QMap<qint64, CalibreBook>> books) {
            if (!isCurrent(generation))
                return;
            if (!books.ok())
                failLoad(generation, books.error());
            else
                receiveBooks(generation, ids, books.value());
        });
}

void LibraryStore::receiveBooks(quint64 generation, const QList<qint64> &ids,
                                const QMap<qint64, CalibreBook> &booksByID)
{
    QList<CalibreBook> page;
    page.reserve(ids.size());
    // The map is sorted by identifier, so walking ids restores the server's order: 7, 3, 9 stays
    // 7, 3, 9 instead of 3, 7, 9. Identifiers without a record are skipped.
    for (qint64 id : ids) {
        const auto it = booksByID.constFind(id);
        if (it != booksByID.cend())
            page.append(it.value());
    }
    m_books.append(page);
    emit booksChanged();
    // Counts identifiers asked for, not records received: 50 identifiers with 48 records move the
    // offset by 50. Moving it by 48 would list the last two positions again.
    m_offset += ids.size();
    emit offsetChanged();
    if (m_offset >= m_total)
        setReachedEnd(true);
    setErrorMessage(std::nullopt);
    finishLoad(generation);
}

void LibraryStore::failLoad(quint64 generation, const std::exception_ptr &error)
{
    // A cancelled load is no error to show. After a real failure the end flag keeps scrolling from
    // repeating the request; only reload clears it.
    if (!isCancellation(error)) {
        setErrorMessage(connectionErrorText(error));
        setReachedEnd(true);
    }
    finishLoad(generation);
}

void LibraryStore::finishLoad(quint64 generation)
{
    // Checked again because a slot of the signals emitted just before may have started a reload,
    // whose flags must stay up.
    if (!isCurrent(generation))
        return;
    setIsLoading(false);
    setIsLoadingMore(false);
    m_currentLoad.reset();
    emit currentLoadChanged();
    emit loadFinished();
}

bool LibraryStore::isCurrent(quint64 generation) const
{
    return m_currentLoad && m_currentLoad->generation == generation;
}

// A stop is only a request, so an answer may still arrive; with m_currentLoad empty, isCurrent
// turns it away. No loadFinished is emitted for the dropped load.
void LibraryStore::cancelCurrentLoad()
{
    if (!m_currentLoad)
        return;
    m_currentLoad->stop.request_stop();
    m_currentLoad.reset();
    emit currentLoadChanged();
    // The superseded load's busy flag belongs to nobody now.
    setIsLoading(false);
    setIsLoadingMore(false);
}

void LibraryStore::setBooks(QList<CalibreBook> books)
{
    if (m_books == books)
        return;
    m_books = std::move(books);
    emit booksChanged();
}

void LibraryStore::setTotal(qint64 total)
{
    if (m_total == total)
        return;
    m_total = total;
    emit totalChanged();
}

void LibraryStore::setIsLoading(bool value)
{
    if (m_isLoading == value)
        return;
    m_isLoading = value;
    emit isLoadingChanged();
}

void LibraryStore::setIsLoadingMore(bool value)
{
    if (m_isLoadingMore == value)
        return;
    m_isLoadingMore = value;
    emit isLoadingMoreChanged();
}

void LibraryStore::setErrorMessage(std::optional<QString> message)
{
    if (m_errorMessage == message)
        return;
    m_errorMessage = std::move(message);
    emit errorMessageChanged();
}

void LibraryStore::setOffset(qint64 offset)
{
    if (m_offset == offset)
        return;
    m_offset = offset;
    emit offsetChanged();
}

void LibraryStore::setReachedEnd(bool value)
{
    if (m_reachedEnd == value)
        return;
    m_reachedEnd = value;
    emit reachedEndChanged();
}
