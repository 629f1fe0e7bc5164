#pragma once

#include <QSet>
#include <QStringList>

namespace ImportFilter {

// The file dialog's filters for those MIME types: first every importable
// file together, then one filter per kind with its French label (the audio
// types as one kind). A pattern is "*.<extension>" for one of extensions
// (lower case), whatever else the system's type database lists; types
// without such a pattern (folders) add no filter.
QStringList nameFilters(const QStringList &contentTypes, const QSet<QString> &extensions);

// The filters of every dialog that picks files for the on-device library.
QStringList forLibraryImport();

} // namespace ImportFilter
