/*
 * Answers word, line and hit-testing questions over one page's text, where text, boxes and lineIds
 * run in parallel and share the same UTF-16 offsets. isWordCharacter decides what belongs to a
 * word and wordAt widens that to a range; lineRanges splits a range where the line id changes and
 * lineRects unites the boxes of each part. offsetNearest tries the exact hit of offsetAt before it
 * compares distances. The three lists must have equal lengths, because an offset checked against
 * one is used to index the others.
 */
#include "LirabelPlatform/pdf/PageText.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

bool isLetterOrDigit(QChar c)
{
    return c.isLetterOrNumber() || c.isMark();
}

bool joinsLetters(QChar c)
{
    switch (c.unicode()) {
    case u'\'':
    case u'\u2019': // ’
    case u'\u02BC': // ʼ
    case u'-':
    case u'\u2010': // hyphen
    case u'\u2011': // non-breaking hyphen
        return true;
    default:
        return false;
    }
}

bool joinsDigits(QChar c)
{
    return c == u'.' || c == u',';
}

} // namespace

bool PageText::isWordCharacter(int offset) const
{
    if (offset < 0 || offset >= text.size())
        return false;
    const QChar c = text.at(offset);
    if (isLetterOrDigit(c))
        return true;
    // A joiner needs a neighbour on each side with its own line id, so a hyphen at a line's end is
    // outside the word. The bounds are tested first because at() must not be called past either
    // end.
    if (offset == 0 || offset + 1 >= text.size() || lineIds.at(offset - 1) != lineIds.at(offset)
        || lineIds.at(offset + 1) != lineIds.at(offset))
        return false;
    const QChar before = text.at(offset - 1);
    const QChar after = text.at(offset + 1);
    // Digits count as well, so "10-12" is one word, while "a.b" is two.
    if (joinsLetters(c))
        return isLetterOrDigit(before) && isLetterOrDigit(after);
    return joinsDigits(c) && before.isDigit() && after.isDigit();
}

QPair<int, int> PageText::wordAt(int offset) const
{
    int at = offset;
    // In "ab cd", offset 2 is the space, so the search starts from offset 1 and gives {0, 2}. At
    // offset 0 the look back asks about -1, which isWordCharacter answers with false.
    if (!isWordCharacter(at)) {
        if (!isWordCharacter(at - 1))
            return { offset, offset };
        at = offset - 1;
    }
    const int line = lineIds.at(at);
    int from = at;
    while (from > 0 && lineIds.at(from - 1) == line && isWordCharacter(from - 1))
        --from;
    int to = at + 1;
    while (to < text.size() && lineIds.at(to) == line && isWordCharacter(to))
        ++to;
    return { from, to };
}

QList<QPair<int, int>> PageText::lineRanges(int from, int to) const
{
    QList<QPair<int, int>> ranges;
    from = std::clamp(from, 0, int(text.size()));
    // Clamping against the adjusted from makes a reversed range empty.
    to = std::clamp(to, from, int(text.size()));
    int start = from;
    for (int i = from; i < to; ++i) {
        if (i + 1 == to || lineIds.at(i + 1) != lineIds.at(i)) {
            ranges.append({start, i + 1});
            start = i + 1;
        }
    }
    return ranges;
}

QList<QRectF> PageText::lineRects(int from, int to) const
{
    QList<QRectF> rects;
    for (const auto &[start, end] : lineRanges(from, to)) {
        QRectF united;
        for (int i = start; i < end; ++i) {
            const QRectF &box = boxes.at(i);
            if (box.isEmpty())
                continue;
            united = united.isNull() ? box : united.united(box);
        }
        // A line holding only separators adds nothing, so there can be fewer rectangles than line
        // ranges.
        if (!united.isNull())
            rects.append(united);
    }
    return rects;
}

int PageText::offsetAt(QPointF point) const
{
    for (int i = 0; i < boxes.size(); ++i) {
        if (!boxes.at(i).isEmpty() && boxes.at(i).contains(point))
            return i;
    }
    return -1;
}

int PageText::offsetNearest(QPointF point) const
{
    // On a character, the caret goes to its nearer side: a drag that ends on
    // the right half of a line's last character selects that character too.
    const int exact = offsetAt(point);
    if (exact >= 0)
        return point.x() > boxes.at(exact).center().x() ? exact + 1 : exact;
    // Nearest line first (by vertical distance), then the nearest character on it.
    int best = -1;
    double bestLineDistance = std::numeric_limits<double>::max();
    double bestDistance = std::numeric_limits<double>::max();
    for (int i = 0; i < boxes.size(); ++i) {
        const QRectF &box = boxes.at(i);
        if (box.isEmpty())
            continue;
        const double dy = point.y() < box.top() ? box.top() - point.y()
                          : point.y() > box.bottom() ? point.y() - box.bottom() : 0.0;
        const double dx = point.x() < box.left() ? box.left() - point.x()
                          : point.x() > box.right() ? point.x() - box.right() : 0.0;
        // Vertical distances within 0.01 count as the same line, and then dx decides: after dy 5.0
        // with dx 30, a box at dy 5.005 with dx 10 wins.
        if (dy < bestLineDistance - 0.01 || (std::abs(dy - bestLineDistance) <= 0.01 && dx < bestDistance)) {
            bestLineDistance = dy;
            bestDistance = dx;
            best = i;
        }
    }
    // Past the middle of the last character of a line, the caret goes after it.
    if (best >= 0 && point.x() > boxes.at(best).center().x()
        && (best + 1 >= lineIds.size() || lineIds.at(best + 1) != lineIds.at(best) || boxes.at(best + 1).isEmpty()))
        return best + 1;
    return best;
}
