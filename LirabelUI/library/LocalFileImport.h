#pragma once

#include "LirabelUI/library/LocalImportContext.h"

#include <stop_token>

// The blocking part of importing one book file, run on a worker thread: a
// file the library holds already is told so first, with nothing written
// (LocalHeldFile); a new one is read once to be hashed and copied into the
// library, and meanwhile its metadata and cover make the book known before
// its copy is complete.
namespace LocalFileImport {

// The lower-case extension of a path ("" without one).
QString extensionOf(const QString &path);

// Prepares the import of the file at path (its extension already accepted),
// telling events when the book is known and how far its copy is. Throws
// LocalImportError (unreadable, alreadyImported), LocalLibraryWriteError when
// the copy cannot be written, or OperationCancelled; then nothing is left behind.
PreparedLocalImport prepare(const QString &path, const LocalImportContext &context, std::stop_token stop,
    const LocalImportEvents &events = {});

} // namespace LocalFileImport
