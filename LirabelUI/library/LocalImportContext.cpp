/*
 * Indexes the library's entries for an import in two ways: by content hash, to find the entry
 * holding the same content, and by byte size, to find stored files of that size.
 */
#include "LirabelUI/library/LocalImportContext.h"

#include "LirabelUI/library/LocalLibraryFiles.h"
#include "LirabelUI/library/LocalLibraryStore.h"

#include <QDir>

LocalImportContext LocalImportContext::of(const QList<LocalBook> &books, const QString &filesDirectory,
    const QString &coversDirectory, qint64 candidateID)
{
    LocalImportContext context;
    context.filesDirectory = filesDirectory;
    context.coversDirectory = coversDirectory;
    context.candidateID = candidateID;
    for (const LocalBook &book : books) {
        // Books come newest first, so of two entries sharing a hash the newest is kept.
        if (!context.byHash.contains(book.contentHash))
            context.byHash.insert(book.contentHash, { book.id, book.title });
        // An audiobook is a folder: no single file is one.
        if (book.format == LocalLibraryStore::audiobookFormat())
            continue;
        // A format that gives no file name leaves the entry findable by hash only.
        if (const std::optional<QString> name = LocalLibraryFiles::fileName(book.id, book.format))
            context.filesBySize.insert(book.byteCount, QDir(filesDirectory).filePath(*name));
    }
    return context;
}
