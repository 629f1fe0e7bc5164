/*
 * Draws a faint ring with a bright arc that a timer moves on by 12 degrees every 40 ms, one turn
 * in 1.2 seconds. Show and hide events start and stop the timer, so a hidden spinner causes no
 * wakeups.
 */
#include "LirabelUI/driving/widgets/DrivingSpinner.h"

#include <QPainter>
#include <QTimer>

DrivingSpinner::DrivingSpinner(QWidget *parent)
    : QWidget(parent)
    , m_timer(new QTimer(this))
{
    m_timer->setInterval(40);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 12) % 360;
        update();
    });
    setFixedSize(sizeHint());
}

QSize DrivingSpinner::sizeHint() const
{
    return { 36, 36 };
}

void DrivingSpinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The inset leaves room for the 4 px pen, which reaches 2 px outside the box.
    const QRectF box = QRectF(rect()).adjusted(4, 4, -4, -4);
    painter.setPen(QPen(QColor(255, 255, 255, 50), 4));
    painter.drawEllipse(box);
    painter.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap));
    // Qt counts sixteenths of a degree, anticlockwise; the minus sign makes the arc turn
    // clockwise.
    painter.drawArc(box, -m_angle * 16, 100 * 16);
}

void DrivingSpinner::showEvent(QShowEvent *event)
{
    m_timer->start();
    QWidget::showEvent(event);
}

void DrivingSpinner::hideEvent(QHideEvent *event)
{
    m_timer->stop();
    QWidget::hideEvent(event);
}
