#pragma once

#include "LirabelUI/digests/DigestChoices.h"

#include <QFuture>
#include <QString>

class PDFNarrationSource;

// The text a digest summarises, from a PDF's narration sentences joined with
// line feeds. Unlike listening, which stops at the narration limit, a digest
// reads every page from its start: the first page for the whole book, the page
// on screen from the current position.
namespace DigestBookText {

QFuture<QString> fromPDF(const PDFNarrationSource &source, DigestScope scope);

} // namespace DigestBookText
