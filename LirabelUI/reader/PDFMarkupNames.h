#pragma once

#include <QString>

// The marker texts by which the reader knows its own annotations in a PDF.
namespace PDFMarkupNames {

// Start of the /NM of every highlight the reader writes; the rest names the
// highlighting action, shared by all its lines.
inline const QString highlightPrefix = QStringLiteral("lirabel.highlight.");

// The whole contents of a drawing stamp.
inline const QString markup = QStringLiteral("lirabel.markup");

// The whole contents of a placed signature.
inline const QString signature = QStringLiteral("lirabel.signature");

} // namespace PDFMarkupNames
