/*
 * Wraps an icon in an engine that uses its shape as a stencil and the palette's button text as the
 * ink. Both pixmap and paint go through scaledPixmap, which recolours afresh on each call, so a
 * changed palette needs no new icon.
 */
#include "LirabelUI/core/widgets/PaletteIcon.h"

#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPalette>
#include <QPixmap>

namespace PaletteIcon {
namespace {

class PaletteEngine : public QIconEngine
{
public:
    explicit PaletteEngine(const QIcon &source)
        : m_source(source)
    {
    }

    QIconEngine *clone() const override { return new PaletteEngine(m_source); }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    // The source is asked for its Normal pixmap whatever the mode: the disabled look comes from
    // the ink alone, not from a second fading.
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        // The shape at full opacity, then filled with the palette's ink.
        QPixmap shape = m_source.pixmap(size, scale, QIcon::Normal, state);
        // A painter cannot draw on a null pixmap, so an icon without an image stays empty.
        if (shape.isNull())
            return shape;
        QPainter painter(&shape);
        // SourceIn keeps the alpha already there and replaces the colour: smoothed edges stay
        // smooth.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(QRect(QPoint(0, 0), shape.size()), ink(mode));
        return shape;
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        // Asks for the pixels the target really has, so the icon stays sharp on a scaled screen.
        const qreal scale = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(rect, scaledPixmap(rect.size(), mode, state, scale));
    }

    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return m_source.actualSize(size, mode, state);
    }

    QString iconName() override { return m_source.name(); }

private:
    static QColor ink(QIcon::Mode mode)
    {
        const QPalette palette = QGuiApplication::palette();
        return palette.color(
            mode == QIcon::Disabled ? QPalette::Disabled : QPalette::Active, QPalette::ButtonText);
    }

    QIcon m_source;
};

} // namespace

QIcon following(const QIcon &source)
{
    return QIcon(new PaletteEngine(source));
}

} // namespace PaletteIcon
