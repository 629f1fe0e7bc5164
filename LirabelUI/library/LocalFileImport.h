#pragma once

#include "LirabelUI/library/LocalImportContext.h"

#include <stop_token>

// The blocking part of importing one book file, run on a worker thread:
// read, hash, duplicate test, atomic copy into the library, metadata, cover.
namespace LocalFileImport {

// The lower-case extension of a path ("" without one).
QString extensionOf(const QString &path);

// Prepares the import of the file at path (its extension already accepted).
// Throws LocalImportError (unreadable, alreadyImported), LocalLibraryWriteError
// when the copy cannot be written, or OperationCancelled; then nothing is left behind.
PreparedLocalImport prepare(const QString &path, const LocalImportContext &context, std::stop_token stop);

} // namespace LocalFileImport
