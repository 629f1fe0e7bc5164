#pragma once

#include "CalibreKit/CalibreBook.h"
#include "LirabelUI/library/LibraryBook.h"

#include <QList>

// The server side's books as library books, kept between reads. A list that
// changed is converted again only from its first changed book on, so a new
// page converts its own books, not the thousands loaded before it.
class ServerBookCache
{
public:
    // The books of source, each as LibraryBook(calibre), in its order.
    QList<LibraryBook> books(const QList<CalibreKit::CalibreBook> &source);

private:
    QList<CalibreKit::CalibreBook> m_source;
    QList<LibraryBook> m_books;
};
