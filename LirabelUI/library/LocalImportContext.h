#pragma once

#include "LirabelUI/library/LocalBook.h"

#include <QHash>
#include <QList>
#include <QMultiHash>
#include <QString>

#include <functional>

// What an import's worker needs of the library, captured on the GUI thread
// when the import's turn comes (imports run one at a time).
struct LocalImportContext {
    QString filesDirectory;
    QString coversDirectory;
    struct Holder {
        qint64 id = 0;
        QString title;
    };
    QHash<QString, Holder> byHash; // contentHash -> the entry holding it
    // The entries' book files by their size: a file of another size is none of them.
    QMultiHash<qint64, QString> filesBySize;
    qint64 candidateID = -1; // the library's next identifier

    // The context of a library of books (newest first) whose files are in
    // filesDirectory, its covers in coversDirectory.
    static LocalImportContext of(const QList<LocalBook> &books, const QString &filesDirectory,
        const QString &coversDirectory, qint64 candidateID);
};

// The outcome of an import's worker: the entry to record (its addedOn is set
// when it is recorded) and what it wrote, so a failed record can undo it.
struct PreparedLocalImport {
    LocalBook book;
    QString copyPath; // the book's file or audiobook folder
    // Where the copy waits under a name the library never lists, until the
    // entry is recorded and it takes copyPath; empty when it is there already.
    QString stagingPath;
    QString coverPath; // empty when no cover was written
};

// What an import's worker tells the GUI thread while it runs; either may be
// empty. Both are called from worker threads.
struct LocalImportEvents {
    // The book is known (title, authors, cover written) while its copy goes on.
    std::function<void(const LocalBook &book)> known;
    // Bytes of the copy done so far, of total.
    std::function<void(qint64 done, qint64 total)> progress;
};
