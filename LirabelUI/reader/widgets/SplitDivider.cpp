/*
 * Turns mouse drags and key presses on the handle into proposed fractions, sent through
 * fractionMoved, without changing m_fraction itself. The new value comes back through setFraction,
 * which also refreshes the percentage in the tooltip and the accessible description. Mouse
 * movement goes through dragTo and keys through adjust, with the arithmetic of both left to
 * SplitGeometry. setAvailableLength has to come before a drag, because the translation is measured
 * against that length.
 */
#include "LirabelUI/reader/widgets/SplitDivider.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelUI/reader/SplitGeometry.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

SplitDivider::SplitDivider(QWidget *parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(L10n::string(QStringLiteral("Déplacer la séparation")));
    setCursor(Qt::SplitHCursor);
    describe();
}

void SplitDivider::setStacked(bool stacked)
{
    m_stacked = stacked;
    setCursor(stacked ? Qt::SplitVCursor : Qt::SplitHCursor);
    update();
}

void SplitDivider::setFraction(double fraction)
{
    m_fraction = fraction;
    describe();
}

void SplitDivider::describe()
{
    const QString value = L10n::string(
        QStringLiteral("%1$@ pour cent pour le livre"), QString::number(SplitGeometry::percent(m_fraction)));
    setAccessibleDescription(value);
    setToolTip(value);
}

void SplitDivider::dragTo(double translation)
{
    // Kept from the first call until endDrag: the translation counts from the press, while
    // m_fraction may change after every move, so starting from the current value would add earlier
    // movement again.
    const double origin = m_origin ? *m_origin : m_fraction;
    m_origin = origin;
    emit fractionMoved(SplitGeometry::dragged(origin, translation, m_available));
}

void SplitDivider::adjust(bool increment)
{
    emit fractionMoved(SplitGeometry::adjusted(m_fraction, increment));
}

void SplitDivider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    painter.setRenderHint(QPainter::Antialiasing);
    const QSizeF grip = m_stacked ? QSizeF(44, 4) : QSizeF(4, 44);
    const QRectF gripRect(
        QPointF(width() / 2.0 - grip.width() / 2, height() / 2.0 - grip.height() / 2), grip);
    QColor color = palette().color(QPalette::WindowText);
    color.setAlphaF(hasFocus() ? 0.8f : 0.35f);
    QPainterPath path;
    path.addRoundedRect(gripRect, 2, 2);
    painter.fillPath(path, color);
}

void SplitDivider::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_press = event->globalPosition();
    m_dragging = false;
}

void SplitDivider::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_press)
        return;
    // Global positions, because the handle can move under the pointer and local ones would shift
    // with it.
    const QPointF delta = event->globalPosition() - *m_press;
    const double along = m_stacked ? delta.y() : delta.x();
    // A move of (6, 7) is about 9.2 long and ignored; (6, 8) is 10 and starts the drag. After that
    // short distances count too, so the handle can be brought back to its start.
    if (!m_dragging && std::hypot(delta.x(), delta.y()) < 10)
        return;
    m_dragging = true;
    dragTo(along);
}

void SplitDivider::mouseReleaseEvent(QMouseEvent *)
{
    m_press.reset();
    m_dragging = false;
    endDrag();
}

void SplitDivider::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Right:
    case Qt::Key_Down:
    case Qt::Key_Plus:
        adjust(true);
        return;
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Minus:
        adjust(false);
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}
