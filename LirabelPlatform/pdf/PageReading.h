#pragma once

#include "LirabelPlatform/pdf/PageText.h"

#include <QColor>
#include <QList>
#include <QPair>
#include <QRectF>
#include <QString>

// A page's text as a screen reader reads it: the same offsets as its
// PageText, but a line feed only where a paragraph ends (a line that wraps
// inside a paragraph reads as a space), and ranges for each character, word,
// visual line, sentence and paragraph, with the highlighted passages as runs
// of their own.
class PageReading
{
public:
    enum class Unit { Character, Word, Line, Sentence, Paragraph };

    // A passage drawn over the text (page points), in its colour.
    struct Highlight {
        QList<QRectF> bounds;
        QColor color;
    };

    // A run of characters that read with the same attributes.
    struct Run {
        int from = 0;
        int to = 0;
        QColor highlight; // invalid outside a highlight

        bool operator==(const Run &) const = default;
    };

    PageReading() = default;
    explicit PageReading(PageText page, const QList<Highlight> &highlights = {});

    const PageText &page() const { return m_page; }
    // The text read: the page's text with its wrapped line ends as spaces.
    const QString &text() const { return m_text; }
    int size() const { return int(m_text.size()); }

    // The range [from, to) of the unit that holds offset; empty (offset,
    // offset) past the end or on a page without text.
    QPair<int, int> rangeAt(int offset, Unit unit) const;

    // The run of same attributes that holds offset; the run ends where the
    // next one begins, so consecutive runs cover the whole text.
    Run runAt(int offset) const;

    // Where a character is on the page (points): its box, or for a space or
    // a line end the gap it fills beside its neighbours on the line.
    QRectF characterBox(int offset) const;

    // True when offset holds a line end that ends a paragraph.
    bool endsParagraph(int offset) const;

private:
    void findParagraphEnds();
    static bool joinsNext(const QRectF &line, const QRectF &next, double usualGap);
    QPair<int, int> lineAt(int offset) const;
    QPair<int, int> paragraphAt(int offset) const;
    QPair<int, int> boundaryAt(int offset, Unit unit) const;
    QRectF lineBox(int lineStart, int lineEnd) const;
    bool isHighlighted(int offset, const Highlight &highlight) const;

    PageText m_page;
    QString m_text;
    QList<Run> m_runs;
};
