#pragma once

#include "LirabelPlatform/pdf/PageText.h"
#include "LirabelPlatform/pdf/PdfSelection.h"
#include "LirabelPlatform/pdf/ReadingText.h"

#include <QColor>
#include <QList>
#include <QPair>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>

// Pages as a screen reader reads them, one after another from the page
// shown: each page's text as ReadingText reads it (words a line's end cut
// whole, running page numbers left out), a line feed only where a paragraph
// ends (a line that wraps inside a paragraph reads as a space), a page
// without text read as words saying so, and ranges for each character,
// word, visual line, sentence and paragraph, with the highlighted passages
// as runs of their own. Every offset points back at a place on its page.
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

    // One page to read: its index in the document, its text and its highlights.
    struct Page {
        int index = 0;
        PageText text;
        QList<Highlight> highlights;
    };

    // Where the sentences of a text begin and end, as [from, to) ranges.
    using SentenceCutter = std::function<QList<QPair<int, int>>(const QString &)>;

    PageReading() = default;
    // A page alone, as the first page of a document.
    explicit PageReading(PageText page, const QList<Highlight> &highlights = {});
    // Pages read in order, the first the one shown; a page without text
    // reads as emptyPageText. Without a cutter, sentences are Unicode's.
    PageReading(QList<Page> pages, const QString &emptyPageText, SentenceCutter cutter = {});

    // The text read.
    const QString &text() const { return m_text; }
    int size() const { return int(m_text.size()); }

    // The indexes of the pages read, in order.
    QList<int> pageIndexes() const;
    bool holdsPage(int index) const { return slotOf(index) >= 0; }
    // The text of a page read (empty for another one).
    PageText pageText(int index) const;
    // Where a page's own characters are in the text read; (0, 0) for a page not read.
    QPair<int, int> pageRange(int index) const;

    // The page and page offset an offset reads; past the end, the end of the last page.
    PdfTextPosition position(int offset) const;
    // The offset that reads a page's character (one left out reads as the
    // character after it); none for a page not read.
    std::optional<int> offsetOf(PdfTextPosition position) const;

    // The range [from, to) of the unit that holds offset; empty (offset,
    // offset) past the end or without text.
    QPair<int, int> rangeAt(int offset, Unit unit) const;

    // The run of same attributes that holds offset; the run ends where the
    // next one begins, so consecutive runs cover the whole text.
    Run runAt(int offset) const;

    // Where a character is on its page (points): its box, or for a space or
    // a line end the gap it fills beside its neighbours on the line.
    QRectF characterBox(int offset) const;

    // True when offset holds a line end that ends a paragraph.
    bool endsParagraph(int offset) const;

private:
    int slotOf(int pageIndex) const;
    // The slot (place in m_pages) of the page an offset reads.
    int slotAt(int offset) const;
    // Where the part of a slot begins, and where the next one does.
    int slotStart(int slot) const;
    int slotEnd(int slot) const;
    void settleLineEnds();
    void findRuns();
    QPair<int, int> lineAt(int offset) const;
    QPair<int, int> paragraphAt(int offset) const;
    QPair<int, int> sentenceAt(int offset) const;
    QPair<int, int> boundaryAt(int offset, Unit unit) const;

    QList<Page> m_pages;
    ReadingText m_reading;
    QString m_text;
    QList<int> m_starts; // where each page's part begins
    QList<int> m_sentenceStarts;
    bool m_hasSentences = false;
    QList<Run> m_runs;
};
