/*
 * Paints a book cover, fitted and centred, over a soft shadow. setArtwork() decodes the bytes once
 * into a pixmap and asks for a repaint; paintEvent() then works out the frame from the widget's
 * current size, so a resize needs no other step. A null pixmap is the one sign that the
 * placeholder is due.
 */
#include "LirabelUI/library/widgets/AudiobookCover.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelUI/library/widgets/AudiobookIcons.h"

#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int maxWidth = 300;
constexpr int maxHeight = 220;
constexpr qreal radius = 12;
constexpr int shadowReach = 8;

// A soft shadow 4 px below the cover, painted in a few translucent rings: a
// blur effect would re-run on every repaint of the screen.
void paintShadow(QPainter &painter, const QRectF &frame)
{
    painter.save();
    painter.setPen(Qt::NoPen);
    // Ring 8 spreads 4 px on each side and ring 1 half a pixel. The faint layers add up where they
    // overlap, so the shadow fades outwards.
    for (int ring = shadowReach; ring > 0; --ring) {
        painter.setBrush(QColor(0, 0, 0, 10));
        const QRectF spread
            = frame.translated(0, 4).adjusted(-ring / 2.0, -ring / 2.0, ring / 2.0, ring / 2.0);
        painter.drawRoundedRect(spread, radius + ring / 2.0, radius + ring / 2.0);
    }
    painter.restore();
}
} // namespace

AudiobookCover::AudiobookCover(QWidget *parent)
    : QWidget(parent)
{
    setMinimumSize(120, 120);
    setMaximumSize(maxWidth, maxHeight);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(L10n::string(QStringLiteral("Couverture")));
}

void AudiobookCover::setArtwork(const std::optional<QByteArray> &bytes)
{
    // Cleared first, so missing bytes leave no earlier cover behind.
    m_image = QPixmap();
    if (bytes)
        m_image.loadFromData(*bytes);
    update();
}

QSize AudiobookCover::sizeHint() const
{
    return { maxHeight, maxHeight };
}

void AudiobookCover::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The cover is fitted into a square: the whole image shows, with rounded corners.
    const qreal side = std::min(width(), height()) - 2 * shadowReach;
    // At 220 by 220 the side is 204 and the frame starts at (8, 2), which leaves room below for
    // the shadow.
    QRectF frame((width() - side) / 2.0, 2, side, side);
    if (!m_image.isNull()) {
        // A 300 by 400 image in a 204 px square becomes 153 by 204, centred.
        QSizeF shown = QSizeF(m_image.size()).scaled(frame.size(), Qt::KeepAspectRatio);
        frame = QRectF(frame.center() - QPointF(shown.width() / 2, shown.height() / 2), shown);
    }
    // The shadow comes before the clip is set, which would cut it off outside the frame.
    paintShadow(painter, frame);
    QPainterPath clip;
    clip.addRoundedRect(frame, radius, radius);
    painter.setClipPath(clip);
    if (m_image.isNull()) {
        painter.fillRect(frame, palette().color(QPalette::Midlight));
        // The symbol takes a third of the side: 68 px for 204, around the frame's centre.
        const QRectF mark(frame.center() - QPointF(side / 6.0, side / 6.0), QSizeF(side / 3.0, side / 3.0));
        AudiobookIcons::icon(QStringLiteral("headphones")).paint(&painter, mark.toRect());
        return;
    }
    painter.drawPixmap(frame, m_image, m_image.rect());
}
