#include "LirabelUI/library/ServerBookCache.h"

#include "LirabelUI/library/ListIdentity.h"

#include <algorithm>

QList<LibraryBook> ServerBookCache::books(const QList<CalibreKit::CalibreBook> &source)
{
    if (isSameList(m_source, source))
        return m_books;
    // Books carried over from the previous list share their data with it,
    // so comparing them costs little.
    const qsizetype common = std::min(m_source.size(), source.size());
    qsizetype unchanged = 0;
    while (unchanged < common && std::as_const(m_source)[unchanged] == source[unchanged])
        ++unchanged;
    QList<LibraryBook> books = m_books.mid(0, unchanged);
    books.reserve(source.size());
    for (qsizetype i = unchanged; i < source.size(); ++i)
        books.append(LibraryBook(source[i]));
    m_books = std::move(books);
    m_source = source;
    return m_books;
}
