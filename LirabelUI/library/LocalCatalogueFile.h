#pragma once

#include "LirabelUI/core/JsonFile.h"
#include "LirabelUI/library/LocalBook.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The on-device library's "catalog.json" on disk: how it is read, what a
// damaged one calls for, and what is written. File work, for any thread.
namespace LocalCatalogueFile {

// "catalog.json".
QString name();

// What the catalogue holds, as the user is told about its file.
QString dataName();

// Entries in the catalogue's order: newest first.
void sortByAddedOn(QList<LocalBook> &books);

// What a read of the file leaves.
struct Contents {
    QList<LocalBook> books; // newest first
    bool corrupt = false; // undecodable and still in place
    bool unreadable = false; // could not be read; never replaced
    bool rebuild = false; // the files tell the list (damaged, or a rebuild was cut short)
};

// Decodes what was read from root's catalogue and applies the rule for
// damaged files; tells whether the books must come back from the files.
Contents settle(const JsonFile::BytesResult &file, const QString &root, const QString &filesDirectory);

// The list a rebuild made is on disk: nothing is owed any more.
void rebuildWritten(const QString &root);

QByteArray encode(const QList<LocalBook> &books);

} // namespace LocalCatalogueFile
