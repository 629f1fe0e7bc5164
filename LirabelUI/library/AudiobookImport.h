#pragma once

#include "LirabelUI/library/LocalImportContext.h"

#include <QStringList>

#include <stop_token>

// The blocking part of importing an audiobook, run on a worker thread: the
// audio files and the name, the fingerprint and duplicate test, the copy into
// a numbered folder, the tags, chapters and sidecar, the title, author and cover.
namespace AudiobookImport {

// True for a location naming a folder: a trailing slash, or a folder on disk.
bool isFolder(const QString &location);

// The audio files and the name of one import request.
struct Selection {
    QStringList audioFiles; // in import order
    QString name;

    bool operator==(const Selection &) const = default;
};

// One folder gives its audio files in natural order and its own name; loose
// files give those with an audio extension, in natural order of their names,
// named after the one file or the folder holding the first location;
// defaultName names an empty request.
Selection select(const QStringList &locations, const QString &defaultName);

// One line "<name>:<size>" per file, joined by line feeds.
QString fingerprint(const QStringList &audioFiles, const QList<qint64> &sizes);

// The copy's name of the file at index (from 0): "%03d.<extension lower-cased>".
QString copyName(qsizetype index, const QString &sourcePath);

// Prepares the import. Throws LocalImportError (noAudio, alreadyImported,
// unreadable when the copy fails) or OperationCancelled; a failed or
// cancelled copy leaves no folder behind.
PreparedLocalImport prepare(const QStringList &locations, const QString &defaultName,
    const LocalImportContext &context, std::stop_token stop);

} // namespace AudiobookImport
