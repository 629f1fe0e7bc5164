/*
 * Turns two text positions into the selected lines, each with its page, offsets, rectangle and
 * text, and joins those lines into plain text.
 */
#include "LirabelPlatform/pdf/PdfSelection.h"

#include "LirabelPlatform/pdf/PdfDocument.h"

#include <algorithm>

QString PdfSelection::text() const
{
    QStringList parts;
    for (const PdfSelectionLine &line : lines)
        parts.append(line.text);
    return parts.join(QLatin1Char('\n'));
}

PdfSelection PdfSelection::between(const PdfDocument &document, PdfTextPosition a, PdfTextPosition b)
{
    PdfSelection selection;
    // Either position may come first, as in a backwards drag.
    selection.start = std::min(a, b);
    selection.end = std::max(a, b);
    const int lastPage = std::min(selection.end.page, document.pageCount() - 1);
    for (int page = std::max(0, selection.start.page); page <= lastPage; ++page) {
        const PageText text = document.pageText(page);
        // From page 2 offset 40 to page 4 offset 10, this takes page 2 from 40 on, page 3 whole
        // and page 4 up to 10.
        const int from = page == selection.start.page ? selection.start.offset : 0;
        const int to = page == selection.end.page ? selection.end.offset : int(text.text.size());
        for (const auto &[lineFrom, lineTo] : text.lineRanges(from, to)) {
            const QList<QRectF> rects = text.lineRects(lineFrom, lineTo);
            if (rects.isEmpty())
                continue;
            // Only the text is trimmed; the offsets still span the line's whole range.
            selection.lines.append(
                {page, lineFrom, lineTo, rects.first(), text.text.mid(lineFrom, lineTo - lineFrom).trimmed()});
        }
    }
    return selection;
}
