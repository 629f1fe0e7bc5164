#pragma once

#include "LirabelUI/library/LocalImportContext.h"

#include <optional>
#include <stop_token>

// Whether a book file is one the library already holds, found without
// copying it: only an entry of its size can be; only when one of them starts
// with the same bytes (or its own file is gone) is the file read whole for
// its hash, once, writing nothing. Runs on the import's worker.
namespace LocalHeldFile {

// The entry holding the content of the file at path (of size bytes); none
// when it is new, or could not be read (the copy then says why). Throws
// OperationCancelled when stop is requested.
std::optional<LocalImportContext::Holder> holder(
    const QString &path, qint64 size, const LocalImportContext &context, std::stop_token stop);

} // namespace LocalHeldFile
