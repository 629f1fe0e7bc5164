#pragma once

#include "LirabelUI/library/LocalBook.h"

#include <QHash>
#include <QString>

// What an import's worker needs of the library, captured on the GUI thread
// when the import's turn comes (imports run one at a time).
struct LocalImportContext {
    QString filesDirectory;
    QString coversDirectory;
    QHash<QString, QString> titlesByHash; // contentHash -> title of the entry holding it
    qint64 candidateID = -1; // the library's next identifier
};

// The outcome of an import's worker: the entry to record (its addedOn is set
// when it is recorded) and what it wrote, so a failed record can undo it.
struct PreparedLocalImport {
    LocalBook book;
    QString copyPath; // the book's file or audiobook folder
    QString coverPath; // empty when no cover was written
};
