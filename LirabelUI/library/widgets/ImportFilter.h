#pragma once

#include <QStringList>

namespace ImportFilter {

// The file dialog's filters for those MIME types: first every importable
// file together, then one filter per kind with its French label (the audio
// types as one kind). Types without file patterns (folders) add none.
QStringList nameFilters(const QStringList &contentTypes);

} // namespace ImportFilter
