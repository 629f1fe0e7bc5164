#pragma once

#include "LirabelUI/core/NarrationSegment.h"
#include "LirabelUI/digests/DigestChoices.h"

#include <QFuture>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// The text a digest summarises, from a PDF's narration sentences joined with
// line feeds. Unlike listening, which stops at the narration limit, a digest
// reads every page from its start: the first page for the whole book, the page
// on screen from the current position.
namespace DigestBookText {

// Gathers a book's narration segments on a worker: from the page given, or
// without one from the page on screen, at most the given number. The reader's
// PDF narration source has this shape.
using SegmentSource = std::function<QFuture<QList<NarrationSegment>>(std::optional<int> fromPage, int limit)>;

QFuture<QString> fromPDF(const SegmentSource &source, DigestScope scope);

} // namespace DigestBookText
