#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

// The text of one page with its geometry: every UTF-16 code unit of text has
// a box (page points, top-left origin) and a line id, so that narration
// ranges, selections and the spoken-sentence mark all use the same offsets.
struct PageText {
    QString text;
    QList<QRectF> boxes; // one per code unit; separators get an empty box
    QList<int> lineIds;  // one per code unit
    QSizeF pageSize;

    bool operator==(const PageText &) const = default;

    // True when the page has no text at all.
    bool isEmpty() const { return text.isEmpty(); }

    // The union of the boxes of [from, to) per line, in text order; empty
    // boxes (separators) are left out.
    QList<QRectF> lineRects(int from, int to) const;

    // The offsets [from, to) split per line, in text order.
    QList<QPair<int, int>> lineRanges(int from, int to) const;

    // The caret offset nearest a point: before the character under it, or
    // after it past its middle, else beside the nearest character of the
    // nearest line; -1 for a page without text.
    int offsetNearest(QPointF point) const;

    // The offset of the character whose box contains point, or -1.
    int offsetAt(QPointF point) const;

    // Whether the character at offset belongs to a word: a letter, a digit
    // or a mark; an apostrophe or a hyphen between two of them on one line
    // ("l'homme", "peut-être"); a point or a comma between two digits ("3,14").
    bool isWordCharacter(int offset) const;

    // The word [from, to) holding the character at offset, or else the one
    // ending just before it; (offset, offset) when there is neither. A word
    // never runs over a line's end. Selecting a word and moving the caret by
    // words both go by it.
    QPair<int, int> wordAt(int offset) const;
};
