#pragma once

#include "LirabelUI/library/LocalBook.h"

#include <QList>
#include <QString>

#include <functional>
#include <stop_token>

// Lists the on-device books again from the copies in the "Files" folder, for
// a catalogue that was lost: each copy is named after its book's identifier
// and format, so those two are never guessed; the title and authors come
// from the file itself as an import reads them. Blocking file work, for a
// worker thread.
namespace LocalCatalogueRebuild {

// True when the folder holds a copy named after a book: without one there
// is nothing to list again.
bool hasBookFiles(const QString &filesDirectory);

// Receives each entry as soon as its file was read, on the rebuild's thread.
using FoundBook = std::function<void(const LocalBook &book)>;

// One entry per book file or audiobook folder found, in no particular order;
// anything not named "<digits>.<importable format>" is left out.
QList<LocalBook> fromFiles(
    const QString &filesDirectory, std::stop_token stop = {}, const FoundBook &found = {});

} // namespace LocalCatalogueRebuild
