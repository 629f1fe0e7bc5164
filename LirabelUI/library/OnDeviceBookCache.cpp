/*
 * Merges the imported and downloaded books into one list sorted newest first, then filters it by
 * the search text. A read first checks the stores' current lists against the copies kept at the
 * last build, and builds again when either is no longer the same list. The matches are kept apart
 * and reused while both the sorted list and the query stay the same.
 */
#include "LirabelUI/library/OnDeviceBookCache.h"

#include "LirabelUI/library/DownloadedBookStore.h"
#include "LirabelUI/library/ListIdentity.h"
#include "LirabelUI/library/LocalLibraryStore.h"
#include "LirabelUI/library/NewestFirst.h"

#include <algorithm>

bool OnDeviceBookCache::isCurrent(const LocalLibraryStore &local, const DownloadedBookStore &downloads) const
{
    return m_built && isSameList(m_local, local.books()) && isSameList(m_downloaded, downloads.books());
}

void OnDeviceBookCache::rebuild(const LocalLibraryStore &local, const DownloadedBookStore &downloads)
{
    m_local = local.books();
    m_downloaded = downloads.books();
    // Most libraries have only one of the two kinds: that list is taken as it is.
    if (downloads.books().isEmpty())
        m_sorted = local.libraryBooks();
    else if (local.books().isEmpty())
        m_sorted = downloads.libraryBooks();
    else
        m_sorted = local.libraryBooks() + downloads.libraryBooks();
    // A book without a date counts as the most distant past; equal dates
    // keep imported books before downloaded ones.
    sortNewestFirst(
        m_sorted, [](const LibraryBook &book) { return book.addedOn ? &*book.addedOn : nullptr; });
    m_built = true;
    // The matches came from the previous sorted list, so the next search must filter again even
    // with the same query.
    m_filteredBuilt = false;
    m_filtered.clear();
}

QList<LibraryBook> OnDeviceBookCache::books(
    const LocalLibraryStore &local, const DownloadedBookStore &downloads, const QString &searchText)
{
    if (!isCurrent(local, downloads))
        rebuild(local, downloads);
    // " Dune " and "dune" give the same query, so the second one reuses m_filtered.
    const QString query = searchText.trimmed().toLower();
    if (query.isEmpty())
        return m_sorted;
    if (m_filteredBuilt && query == m_query)
        return m_filtered;
    m_filtered.clear();
    for (const LibraryBook &book : std::as_const(m_sorted)) {
        // The query must occur whole in one author's name: "jules verne" finds "Jules Verne" but
        // not "Verne, Jules".
        const bool byAuthor = std::any_of(book.authors.cbegin(), book.authors.cend(),
            [&](const QString &author) { return author.toLower().contains(query); });
        if (book.title.toLower().contains(query) || byAuthor)
            m_filtered.append(book);
    }
    m_query = query;
    m_filteredBuilt = true;
    return m_filtered;
}
