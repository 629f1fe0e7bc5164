#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// The temporary files a whole-file write leaves beside its file when the
// process ends in the middle of it (a kill, a power cut): "<file>.XXXXXX",
// such as "unsent.json.Ab12Cd" (QSaveFile's own naming). The file itself is
// as it was; the temporary would stay for good.
namespace LeftoverTemporaries {

// Whether name is such a temporary: a file name with its extension, a dot
// and six letters or digits.
bool isTemporaryName(const QString &name);

// Removes the temporaries under each of folders and their subfolders that
// were last written before before (the start of this process: a write of
// this run is never cut short under it). Blocks: run it on a worker.
// Returns how many were removed.
int clear(const QStringList &folders, const QDateTime &before);

// Removes the temporaries of file alone, beside it, last written before
// before: for a file in a folder that is not all ours (the settings').
int clearOf(const QString &file, const QDateTime &before);

} // namespace LeftoverTemporaries
