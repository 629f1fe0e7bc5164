/*
 * Works out caret offsets and the caret's rectangle from a page's text, boxes and line ids,
 * keeping no state between calls. moved clamps the offset and handles each kind of move; word
 * moves rely on PageText's word rules, and line moves on lineStart and lineEnd. Up, Down and
 * entered pick a target line and let nearestOnLine compare the caretRect of each offset on it with
 * the wanted x.
 */
#include "LirabelPlatform/pdf/PdfCaretMotion.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace PdfCaretMotion {

namespace {

int size(const PageText &text)
{
    return int(text.text.size());
}

int lineOf(const PageText &text, int offset)
{
    // The offset after the last character counts as on that character's line. The text must not be
    // empty, or the clamp's upper bound would be -1; the public functions return early in that
    // case.
    return text.lineIds.at(std::clamp(offset, 0, size(text) - 1));
}

int lineStart(const PageText &text, int offset)
{
    const int line = lineOf(text, offset);
    while (offset > 0 && text.lineIds.at(offset - 1) == line)
        --offset;
    return offset;
}

// Before the line feed that ends the line, or at the end of the page.
int lineEnd(const PageText &text, int offset)
{
    const int line = lineOf(text, offset);
    offset = lineStart(text, offset);
    while (
        offset < size(text) && text.lineIds.at(offset) == line && text.text.at(offset) != QLatin1Char('\n'))
        ++offset;
    return offset;
}

// The offset on the line starting at start whose caret is nearest x.
int nearestOnLine(const PageText &text, int start, double x)
{
    int best = start;
    double bestDistance = std::numeric_limits<double>::max();
    for (int offset = start, end = lineEnd(text, start); offset <= end; ++offset) {
        const QRectF caret = caretRect(text, offset);
        if (caret.isNull())
            continue;
        const double distance = std::abs(caret.left() - x);
        // The strict comparison keeps the earlier offset on a tie.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = offset;
        }
    }
    return best;
}

} // namespace

QRectF caretRect(const PageText &text, int offset)
{
    if (text.isEmpty())
        return QRectF();
    offset = std::clamp(offset, 0, size(text));
    if (offset < size(text) && !text.boxes.at(offset).isEmpty()) {
        const QRectF box = text.boxes.at(offset);
        return QRectF(box.left(), box.top(), 0, box.height());
    }
    // After the last character of a word or a line: its right edge.
    for (int before = offset - 1; before >= 0 && before >= offset - 2; --before) {
        // One empty box may lie in between: if characters 2 and 3 have empty boxes, offset 3 still
        // gets the right edge of character 1.
        if (!text.boxes.at(before).isEmpty()) {
            const QRectF box = text.boxes.at(before);
            return QRectF(box.right(), box.top(), 0, box.height());
        }
    }
    return QRectF();
}

int entered(const PageText &text, double x, bool fromBefore)
{
    if (text.isEmpty())
        return 0;
    return nearestOnLine(text, fromBefore ? 0 : lineStart(text, size(text) - 1), x);
}

int moved(const PageText &text, int offset, Move move)
{
    const int last = size(text);
    if (last == 0)
        return 0;
    offset = std::clamp(offset, 0, last);
    switch (move) {
    case Move::Left:
        return std::max(0, offset - 1);
    case Move::Right:
        return std::min(last, offset + 1);
    case Move::WordLeft:
        // In "ab cd", offset 3 first steps back over the space to 2, then the word holding
        // character 1 gives 0.
        while (offset > 0 && !text.isWordCharacter(offset - 1))
            --offset;
        return offset > 0 ? text.wordAt(offset - 1).first : 0;
    case Move::WordRight:
        while (offset < last && !text.isWordCharacter(offset))
            ++offset;
        // From offset 2 in "ab cd", the loop stops at 3 and the move ends at 5, after the word.
        return offset < last ? text.wordAt(offset).second : last;
    case Move::LineStart:
        return lineStart(text, offset);
    case Move::LineEnd:
        return lineEnd(text, offset);
    case Move::PageStart:
        return 0;
    case Move::PageEnd:
        return last;
    case Move::Up: {
        const int start = lineStart(text, offset);
        if (start == 0)
            return offset;
        // start - 1 is the last offset of the line above, from which lineStart finds that line's
        // beginning.
        return nearestOnLine(text, lineStart(text, start - 1), caretRect(text, offset).left());
    }
    case Move::Down: {
        const int end = lineEnd(text, offset);
        if (end >= last)
            return offset;
        // Lines may be parted by a change of id alone; then end is already the start of the next
        // line and nothing is skipped.
        const int next = text.text.at(end) == QLatin1Char('\n') ? end + 1 : end;
        return nearestOnLine(text, next, caretRect(text, offset).left());
    }
    }
    return offset;
}

} // namespace PdfCaretMotion
