#pragma once

#include <QString>

// Where the stores keep their files. "Application Support" is the generic
// data folder + "Lirabel", "Caches" the generic cache folder + "Lirabel"; the
// temporary folder stands in when neither is available.
namespace StoragePaths {

// The folder "Lirabel/<name>" under Application Support, created with its
// parents (a failure to create it is ignored, as the writes will report it).
QString applicationSupportFolder(const QString &name);

// The folder "Lirabel" itself under Application Support, created if needed.
QString applicationSupportRoot();

// The folder "Lirabel/<name>" under Caches, created with its parents.
QString cachesFolder(const QString &name);

// True when path, once made absolute and cleaned, lies inside folder.
bool isInside(const QString &folder, const QString &path);

// True for a format name that may become part of a file name
// (^[A-Za-z0-9_]{1,16}$).
bool isSafeFormatName(const QString &format);

// True for a name that may become part of a file name and may carry a
// hyphenated key, such as a digest position format "DIGEST-wholeBook-x-y"
// (^[A-Za-z0-9_-]{1,96}$).
bool isSafeKeyName(const QString &name);

} // namespace StoragePaths
