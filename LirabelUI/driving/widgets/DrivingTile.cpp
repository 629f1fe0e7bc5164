/*
 * Paints a large button by hand: a translucent white background, a symbol and a label beneath it,
 * centred as one block. QAbstractButton supplies clicks, keys and the pressed state, while the
 * enter and leave events keep the hover flag that paintEvent() reads. The size hints and the
 * painting share the same symbol, gap and text heights, so a change to one must be made in the
 * others.
 */
#include "LirabelUI/driving/widgets/DrivingTile.h"

#include "LirabelUI/driving/widgets/DrivingIcons.h"

#include <QPainter>

namespace {
constexpr int spacing = 10;
}

DrivingTile::DrivingTile(int symbolSize, int backgroundAlpha, QWidget *parent)
    : QAbstractButton(parent)
    , m_symbolSize(symbolSize)
    , m_backgroundAlpha(backgroundAlpha)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    QFont label = font();
    label.setPointSizeF(label.pointSizeF() * 1.25);
    label.setWeight(QFont::DemiBold);
    setFont(label);
}

// The label is both drawn and used as the accessible name, so a tile that changes its action is
// also announced correctly.
void DrivingTile::setSymbol(const QString &symbol, const QString &label)
{
    setIcon(DrivingIcons::icon(symbol));
    setText(label);
    setAccessibleName(label);
    update();
}

QSize DrivingTile::sizeHint() const
{
    return { 160, m_symbolSize + spacing + fontMetrics().height() + 40 };
}

// Keeps room for the whole symbol and one line of text, with 8 px to spare in place of 40.
QSize DrivingTile::minimumSizeHint() const
{
    return { 100, m_symbolSize + spacing + fontMetrics().height() + 8 };
}

void DrivingTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Pressed wins over hovered: a base of 13 becomes 53 when down and 25 under the pointer.
    // QColor accepts at most 255, hence the cap.
    int alpha = m_backgroundAlpha;
    if (isDown())
        alpha += 40;
    else if (m_hovered)
        alpha += 12;
    painter.fillRect(rect(), QColor(255, 255, 255, std::min(alpha, 255)));
    if (hasFocus()) {
        painter.setPen(QPen(QColor(255, 255, 255, 140), 2));
        painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }

    const int textHeight = fontMetrics().height();
    // With a height of 200, a symbol of 72 and text of 20, the block is 102 high and starts at 49.
    const int top = (height() - (m_symbolSize + spacing + textHeight)) / 2;
    const QRect symbol((width() - m_symbolSize) / 2, top, m_symbolSize, m_symbolSize);
    icon().paint(&painter, symbol);
    painter.setPen(QColor(255, 255, 255, 170));
    // QRect::bottom() is the last row inside, so 1 is added: in that example the symbol ends at
    // row 120 and the text starts at 131.
    painter.drawText(QRect(0, symbol.bottom() + 1 + spacing, width(), textHeight), Qt::AlignCenter,
        fontMetrics().elidedText(text(), Qt::ElideRight, width() - 8));
}

void DrivingTile::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void DrivingTile::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}
