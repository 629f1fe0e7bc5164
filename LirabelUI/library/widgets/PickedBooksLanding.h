#pragma once

#include "LirabelUI/library/LibraryBook.h"

#include <QList>
#include <QObject>

class LibraryGridModel;
class LibraryGridView;
class SpokenAnnouncement;

// Where the keys go once the books picked in the import dialog are in: on
// the first one's card in the grid, unless a sheet opened over the library
// meanwhile; and the import is said once the window has told where the keys
// are, so a screen reader speaks the card, then what was added.
class PickedBooksLanding : public QObject
{
    Q_OBJECT
public:
    PickedBooksLanding(LibraryGridView *grid, LibraryGridModel *model, QObject *parent);

    // Called when the books a pick added are all in the library.
    void land(const QList<LibraryBook> &books);

private:
    void sayWhenTheKeysAreOnTheGrid(const QString &text);
    void say(const QString &text);

    LibraryGridView *m_grid;
    LibraryGridModel *m_model;
    SpokenAnnouncement *m_announcement;
    QMetaObject::Connection m_waiting;
};
