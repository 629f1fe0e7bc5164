#pragma once

#include "LirabelUI/library/DownloadedBook.h"
#include "LirabelUI/library/LibraryBook.h"
#include "LirabelUI/library/LocalBook.h"

#include <QList>
#include <QString>

class DownloadedBookStore;
class LocalLibraryStore;

// The on-device list of the unified library, kept between reads: imported
// then downloaded books, newest first, and the matches of the last search.
// It holds the two stores' lists it was built from; those are shared values,
// so any change to a store's list leaves it another list, and the next read
// builds again. Nothing has to tell the cache of a change.
class OnDeviceBookCache
{
public:
    // The stores' books, newest first, filtered by searchText (trimmed, any
    // letter case; no filter when blank).
    QList<LibraryBook> books(
        const LocalLibraryStore &local, const DownloadedBookStore &downloads, const QString &searchText);

private:
    bool isCurrent(const LocalLibraryStore &local, const DownloadedBookStore &downloads) const;
    void rebuild(const LocalLibraryStore &local, const DownloadedBookStore &downloads);

    bool m_built = false;
    QList<LocalBook> m_local;
    QList<DownloadedBook> m_downloaded;
    QList<LibraryBook> m_sorted;
    bool m_filteredBuilt = false;
    QString m_query;
    QList<LibraryBook> m_filtered;
};
