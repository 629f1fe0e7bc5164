#pragma once

#include <QList>
#include <QRectF>
#include <QString>

class PdfDocument;

// A place in the document's text: a page and a UTF-16 offset in its PageText.
struct PdfTextPosition {
    int page = 0;
    int offset = 0;

    bool operator==(const PdfTextPosition &) const = default;
    auto operator<=>(const PdfTextPosition &) const = default;
};

// One line of a selection on one page.
struct PdfSelectionLine {
    int pageIndex = 0;
    int from = 0; // UTF-16 offsets in the page's text
    int to = 0;
    QRectF bounds; // page points, top-left origin
    QString text;

    bool operator==(const PdfSelectionLine &) const = default;
};

// Selected text, split by line and page.
struct PdfSelection {
    PdfTextPosition start;
    PdfTextPosition end; // excluded
    QList<PdfSelectionLine> lines;

    bool operator==(const PdfSelection &) const = default;

    // True when nothing is selected.
    bool isEmpty() const { return lines.isEmpty(); }

    // The selected text, lines joined by line feeds.
    QString text() const;

    // The selection between two positions (in either order) of a document;
    // lines without any visible character are left out.
    static PdfSelection between(const PdfDocument &document, PdfTextPosition a, PdfTextPosition b);
};
