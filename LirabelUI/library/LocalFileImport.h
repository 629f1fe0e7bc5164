#pragma once

#include "LirabelUI/library/LocalImportContext.h"

#include <stop_token>

// The blocking part of importing one book file, run on a worker thread: one
// read that hashes and copies into the library, the duplicate test, and
// meanwhile the metadata and cover, which make the book known before its copy
// is complete.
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
