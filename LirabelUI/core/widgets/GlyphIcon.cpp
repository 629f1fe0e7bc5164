/*
 * Supplies icons from the desktop theme, with two kinds of fallback. The overload taking a Glyph
 * returns the theme's icon untouched, or wraps a GlyphEngine that strokes the shape each time it
 * is asked to paint. The overload taking a widget passes whatever it finds through
 * PaletteIcon::following. GlyphEngine holds nothing but which glyph to draw; colour and size are
 * worked out at each paint, and pixmap goes through paint too, so both give the same drawing.
 */
#include "LirabelUI/core/widgets/GlyphIcon.h"

#include "LirabelUI/core/widgets/PaletteIcon.h"

#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>
#include <QPolygonF>
#include <QWidget>

#include <utility>

namespace GlyphIcon {
namespace {

// Draws one glyph in the palette's text colour, scaled to the rectangle.
class GlyphEngine : public QIconEngine
{
public:
    explicit GlyphEngine(Glyph glyph)
        : m_glyph(glyph)
    {
    }

    QIconEngine *clone() const override { return new GlyphEngine(m_glyph); }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pixmap(size);
        // A new pixmap's content is undefined until filled, and the glyph covers only part of it.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        // The shorter side sets the scale, so a glyph keeps its proportions in an oblong
        // rectangle.
        const qreal side = std::min(rect.width(), rect.height());
        // QRect::center() is in whole pixels: for a 17 pixel wide rectangle starting at 0 it is 8,
        // and 8 - 8.5 + 0.5 puts the box's left edge at 0.
        const QRectF box(rect.center().x() - side / 2 + 0.5, rect.center().y() - side / 2 + 0.5, side, side);
        // Read at each paint, so a palette changed while the application runs shows at the next
        // drawing.
        const QPalette palette = QGuiApplication::palette();
        const QColor ink = palette.color(
            mode == QIcon::Disabled ? QPalette::Disabled : QPalette::Active, QPalette::ButtonText);
        // The painter belongs to the caller: the pen, brush and hint set below are undone by the
        // restore at the end, which each case must reach by break, not return.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // A tenth of the side, but at least one pixel: 2.4 at 24 pixels, 1 rather than 0.8 at 8.
        painter->setPen(QPen(ink, std::max(1.0, side / 10), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter->setBrush(Qt::NoBrush);
        // Turns fractions of the box into painter coordinates, y growing downwards: in a 20 pixel
        // box at the origin, at(0.18, 0.5) is (3.6, 10).
        const auto at
            = [&](qreal x, qreal y) { return QPointF(box.left() + x * side, box.top() + y * side); };
        // Each Glyph has its case and there is no default: a new value without one would draw a
        // blank icon.
        switch (m_glyph) {
        case Glyph::add:
            painter->drawLine(at(0.5, 0.18), at(0.5, 0.82));
            painter->drawLine(at(0.18, 0.5), at(0.82, 0.5));
            break;
        case Glyph::search:
            // The lens has its centre at 0.39 and a radius of 0.25, so its edge crosses the
            // diagonal near 0.57; the handle's round cap at 0.6 meets that stroke.
            painter->drawEllipse(QRectF(at(0.14, 0.14), at(0.64, 0.64)));
            painter->drawLine(at(0.6, 0.6), at(0.86, 0.86));
            break;
        case Glyph::vocabulary:
            painter->drawRoundedRect(QRectF(at(0.2, 0.12), at(0.8, 0.88)), side / 16, side / 16);
            painter->drawLine(at(0.34, 0.12), at(0.34, 0.88));
            painter->drawLine(at(0.46, 0.36), at(0.68, 0.36));
            painter->drawLine(at(0.46, 0.52), at(0.68, 0.52));
            break;
        case Glyph::chart:
            painter->drawLine(at(0.25, 0.85), at(0.25, 0.55));
            painter->drawLine(at(0.5, 0.85), at(0.5, 0.2));
            painter->drawLine(at(0.75, 0.85), at(0.75, 0.4));
            break;
        case Glyph::translate: {
            // A speech bubble holding an "A", a second one behind it.
            painter->drawRoundedRect(QRectF(at(0.08, 0.1), at(0.62, 0.56)), side / 12, side / 12);
            painter->drawLine(at(0.2, 0.56), at(0.2, 0.7));
            painter->drawLine(at(0.2, 0.7), at(0.34, 0.56));
            painter->drawLine(at(0.24, 0.46), at(0.35, 0.2));
            painter->drawLine(at(0.35, 0.2), at(0.46, 0.46));
            painter->drawLine(at(0.28, 0.37), at(0.42, 0.37));
            // Left open where it nears the first bubble: nothing is filled, so a closed outline
            // would show through it.
            painter->drawPolyline(QPolygonF({ at(0.7, 0.36), at(0.92, 0.36), at(0.92, 0.8), at(0.8, 0.8),
                at(0.8, 0.92), at(0.68, 0.8), at(0.4, 0.8), at(0.4, 0.66) }));
            break;
        }
        case Glyph::highlighter:
            // A marker tilted over the line it colours.
            painter->drawPolygon(QPolygonF({ at(0.58, 0.1), at(0.86, 0.38), at(0.46, 0.78), at(0.18, 0.5) }));
            painter->drawLine(at(0.18, 0.5), at(0.1, 0.7));
            painter->drawLine(at(0.1, 0.7), at(0.26, 0.86));
            painter->drawLine(at(0.26, 0.86), at(0.46, 0.78));
            painter->drawLine(at(0.1, 0.92), at(0.9, 0.92));
            break;
        case Glyph::visible:
        case Glyph::hidden: {
            QPainterPath eye;
            // A quadratic curve goes halfway to its control point: with those at 0.08 and 0.92 the
            // lids reach 0.29 and 0.71, leaving room for the pupil from 0.38 to 0.62.
            eye.moveTo(at(0.08, 0.5));
            eye.quadTo(at(0.5, 0.08), at(0.92, 0.5));
            eye.quadTo(at(0.5, 0.92), at(0.08, 0.5));
            painter->drawPath(eye);
            painter->drawEllipse(QRectF(at(0.38, 0.38), at(0.62, 0.62)));
            if (m_glyph == Glyph::hidden)
                painter->drawLine(at(0.14, 0.86), at(0.86, 0.14));
            break;
        }
        case Glyph::fitWidth:
            // A page between two arrows pointing at its sides.
            painter->drawRect(QRectF(at(0.275, 0.125), at(0.725, 0.875)));
            painter->drawLine(at(0.075, 0.5), at(0.925, 0.5));
            // tip is the outer end of an arrow and back lies 0.15 further in, where the two
            // strokes of its head end.
            for (const auto &[tip, back] : { std::pair { 0.075, 0.225 }, std::pair { 0.925, 0.775 } }) {
                painter->drawLine(at(tip, 0.5), at(back, 0.35));
                painter->drawLine(at(tip, 0.5), at(back, 0.65));
            }
            break;
        case Glyph::zoomIn:
        case Glyph::zoomOut:
        case Glyph::fitPage: {
            // A magnifying glass with a plus, a minus or a page in it.
            painter->drawEllipse(QRectF(at(0.1, 0.1), at(0.7, 0.7)));
            // The horizontal bar serves both zooms: alone it is the minus, and zoomIn crosses it
            // to make the plus.
            if (m_glyph == Glyph::fitPage)
                painter->drawRect(QRectF(at(0.275, 0.225), at(0.525, 0.575)));
            else
                painter->drawLine(at(0.25, 0.4), at(0.55, 0.4));
            if (m_glyph == Glyph::zoomIn)
                painter->drawLine(at(0.4, 0.25), at(0.4, 0.55));
            QPen handle = painter->pen();
            // The handle is 1.7 times as thick as the lens: 3.4 against 2 at 20 pixels.
            handle.setWidthF(handle.widthF() * 1.7);
            painter->setPen(handle);
            painter->drawLine(at(0.625, 0.625), at(0.9, 0.9));
            break;
        }
        }
        painter->restore();
    }

private:
    Glyph m_glyph;
};

} // namespace

QIcon themed(const QString &themeName, Glyph fallback)
{
    // The exact name wins over the symbolic variant when the theme has both.
    for (const QString &name : { themeName, themeName + QStringLiteral("-symbolic") }) {
        if (QIcon::hasThemeIcon(name))
            return QIcon::fromTheme(name);
    }
    // The QIcon takes ownership of the engine.
    return QIcon(new GlyphEngine(fallback));
}

// widget is needed for its style during the call only, and must not be null.
QIcon themed(const QWidget *widget, const char *themeName, QStyle::StandardPixmap fallback)
{
    return PaletteIcon::following(
        QIcon::fromTheme(QString::fromLatin1(themeName), widget->style()->standardIcon(fallback)));
}

} // namespace GlyphIcon
