#pragma once

#include "LirabelUI/library/LibraryBook.h"

class QWidget;

// The three sections under the book sheet's actions, built from the book's
// values alone; every value is shown as plain text.
namespace BookSheetSections {

// "Fichiers": one row per format with its icon, name and size.
QWidget *files(const LibraryBook &book, QWidget *parent);
// "Description": the comments as plain text, selectable; call only with comments.
QWidget *description(const LibraryBook &book, QWidget *parent);
// "Détails": publisher, dates, languages, ISBN and the identifier.
QWidget *details(const LibraryBook &book, QWidget *parent);

} // namespace BookSheetSections
