#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Names and paths inside the on-device library's folder. Every name is made
// from a book's identifier and format, never read from the catalogue, so a
// damaged catalogue cannot point a write or a deletion elsewhere.
namespace LocalLibraryFiles {

// "<|id|>.<format lower-cased>" ("12.pdf", "7.audiobook"); absent for a format
// that may not be part of a file name.
std::optional<QString> fileName(qint64 id, const QString &format);

// "<|id|>.jpg" in the covers folder.
QString coverPath(const QString &coversDirectory, qint64 id);

// The SHA-256 digest as 64 lower-case hexadecimal digits.
QString sha256Hex(const QByteArray &bytes);

// The first identifier from candidate downwards whose names are all free on
// disk: no "<|id|>.*" in the files folder and no "<|id|>.jpg" cover.
qint64 firstFreeID(qint64 candidate, const QString &filesDirectory, const QString &coversDirectory);

// Deletes a book's file or audiobook folder and its cover, by its identifier
// and format; missing ones are skipped.
void removeBookFiles(
    qint64 id, const QString &format, const QString &filesDirectory, const QString &coversDirectory);

// Where an import copies a book folder before renaming it to folderName:
// a hidden name in the files folder that no identifier matches.
QString unfinishedImportPath(const QString &filesDirectory, const QString &folderName);

// Deletes what imports cut short (by a crash or a kill) left in the files
// folder. Only while no import runs: at the library's start.
void removeUnfinishedImports(const QString &filesDirectory);

} // namespace LocalLibraryFiles
