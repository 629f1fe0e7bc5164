/*
 * Supplies toolbar icons, from the desktop theme when it has the name and otherwise from a small
 * vector engine. themed makes that choice once, when the icon is created. GlyphEngine holds
 * nothing but the glyph and draws it afresh for each request, so size and colour follow the moment
 * of drawing; pixmap goes through the same paint.
 */
#include "LirabelUI/library/widgets/LibraryIcon.h"

#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPalette>
#include <QPixmap>


namespace LibraryIcon {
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
        // A new QPixmap has undefined contents; without the fill, stray pixels would show around
        // the strokes.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        // The shorter side sets a centred square, so a glyph in a wide rectangle is not stretched.
        const qreal side = std::min(rect.width(), rect.height());
        const QRectF box(rect.center().x() - side / 2 + 0.5, rect.center().y() - side / 2 + 0.5, side, side);
        const QPalette palette = QGuiApplication::palette();
        // Read at each paint, so a change of palette shows at the next drawing. Disabled is the
        // only mode told apart.
        const QColor ink = palette.color(
            mode == QIcon::Disabled ? QPalette::Disabled : QPalette::Active, QPalette::ButtonText);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // The stroke is a tenth of the side, but at least one unit: 2 for a side of 20, and 1
        // instead of 0.8 for a side of 8.
        painter->setPen(QPen(ink, std::max(1.0, side / 10), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter->setBrush(Qt::NoBrush);
        // Maps fractions of the square to painter coordinates: in a square of side 100 at the
        // origin, at(0.5, 0.18) is the point (50, 18).
        const auto at
            = [&](qreal x, qreal y) { return QPointF(box.left() + x * side, box.top() + y * side); };
        switch (m_glyph) {
        case Glyph::add:
            painter->drawLine(at(0.5, 0.18), at(0.5, 0.82));
            painter->drawLine(at(0.18, 0.5), at(0.82, 0.5));
            break;
        case Glyph::search:
            painter->drawEllipse(QRectF(at(0.14, 0.14), at(0.64, 0.64)));
            // The circle's edge crosses the diagonal near 0.57; the handle starts at 0.6, and the
            // width of the strokes closes the gap.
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
        }
        painter->restore();
    }

private:
    Glyph m_glyph;
};

} // namespace

QIcon themed(const QString &themeName, Glyph fallback)
{
    if (QIcon::hasThemeIcon(themeName))
        return QIcon::fromTheme(themeName);
    // QIcon takes ownership of the engine, so nothing here deletes it.
    return QIcon(new GlyphEngine(fallback));
}

} // namespace LibraryIcon
