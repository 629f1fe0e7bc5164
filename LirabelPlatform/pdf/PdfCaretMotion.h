#pragma once

#include "LirabelPlatform/pdf/PageText.h"

#include <QRectF>

// Where a text caret goes on a page when the reader moves it from the
// keyboard. Offsets are caret positions, 0 … text.size(): the caret sits
// before the character of its offset, or after the last one of a line.
namespace PdfCaretMotion {

enum class Move { Left, Right, Up, Down, WordLeft, WordRight, LineStart, LineEnd, PageStart, PageEnd };

// The offset a move leads to from offset; the same offset where it cannot go.
int moved(const PageText &text, int offset, Move move);

// Where the caret lands on a page it enters from the page before (on its
// first line) or from the page after (on its last line), nearest x.
int entered(const PageText &text, double x, bool fromBefore);

// The caret's rectangle (page points), a line of zero width at its
// position; empty on a page without text.
QRectF caretRect(const PageText &text, int offset);

} // namespace PdfCaretMotion
