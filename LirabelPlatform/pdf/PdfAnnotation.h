#pragma once

#include <QColor>
#include <QList>
#include <QRectF>
#include <QString>

// One annotation of a page as the reader sees it. Geometry is in page points
// with the origin at the top-left corner of the unrotated page.
struct PdfAnnotation {
    // Identity within the open document; stays the same while the annotation
    // lives, also across adds and removes on its page.
    quint64 id = 0;
    int pageIndex = -1;
    // The PDF subtype name without the slash ("Highlight", "Link", "Ink" ...);
    // empty when the subtype is not known.
    QString subtype;
    // The /NM entry.
    QString name;
    QString contents;
    QRectF bounds;
    // False when the annotation carries the Hidden flag.
    bool shouldDisplay = true;
    QColor color;

    bool operator==(const PdfAnnotation &) const = default;
};

// What the reader writes for one highlighted line.
struct PdfHighlight {
    QRectF bounds;
    QColor color; // its alpha becomes the annotation's opacity
    QString contents;
    QString name;

    bool operator==(const PdfHighlight &) const = default;
};
