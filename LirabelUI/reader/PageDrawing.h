#pragma once

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QPointF>

#include <optional>

class QPainter;

// A freehand drawing: strokes of points in page points. Stored as our own
// JSON bytes; bytes that are not ours read as no drawing.
struct PageDrawing {
    struct Stroke {
        QColor color = Qt::black;
        double width = 2.0;
        QList<QPointF> points;

        bool operator==(const Stroke &) const = default;
    };

    QList<Stroke> strokes;

    bool operator==(const PageDrawing &) const = default;

    // True when the drawing has no stroke with at least one point.
    bool isEmpty() const;

    // The stored form of the drawing.
    QByteArray dataRepresentation() const;

    // The drawing stored in bytes, or none when they are not a drawing of ours.
    static std::optional<PageDrawing> fromData(const QByteArray &bytes);

    // Paints the strokes with the painter's current transform.
    void paint(QPainter &painter) const;
};
