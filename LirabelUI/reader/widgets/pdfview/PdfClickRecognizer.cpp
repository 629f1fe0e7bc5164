/*
 * Sorts left-button events into clicks, double-clicks, triple-clicks and drags, using one
 * single-shot timer and the time and place of the last double-click. A release without a drag
 * starts the timer, and clicked follows only if doubleClick does not stop it first.
 */
#include "LirabelUI/reader/widgets/pdfview/PdfClickRecognizer.h"

#include <QApplication>
#include <QTimer>

PdfClickRecognizer::PdfClickRecognizer(QObject *parent)
    : QObject(parent)
{
    m_clickTimer = new QTimer(this);
    m_clickTimer->setSingleShot(true);
    m_clickTimer->setInterval(QApplication::doubleClickInterval());
    connect(m_clickTimer, &QTimer::timeout, this, [this] { emit clicked(m_clickPoint); });
}

void PdfClickRecognizer::press(QPoint point)
{
    if (m_sinceDoubleClick.isValid() && m_sinceDoubleClick.elapsed() < QApplication::doubleClickInterval()
        && (point - m_doubleClickPoint).manhattanLength() < QApplication::startDragDistance()) {
        // Forgotten at once, so that a fourth quick press starts a new click instead of another
        // triple-click.
        m_sinceDoubleClick.invalidate();
        m_pressed = false;
        emit tripleClicked(point);
        return;
    }
    m_pressed = true;
    m_dragging = false;
    m_pressPoint = point;
    emit pressed(point);
}

void PdfClickRecognizer::move(QPoint point)
{
    if (!m_pressed)
        return;
    if (!m_dragging && (point - m_pressPoint).manhattanLength() < QApplication::startDragDistance())
        return;
    m_dragging = true;
    emit dragged(point);
}

bool PdfClickRecognizer::release(QPoint point)
{
    if (!m_pressed)
        return false;
    m_pressed = false;
    if (m_dragging) {
        m_dragging = false;
        return true;
    }
    emit released();
    m_clickPoint = point;
    m_clickTimer->start();
    return true;
}

void PdfClickRecognizer::doubleClick(QPoint point)
{
    m_clickTimer->stop();
    // The release that ends the double-click then returns false and cannot start the click timer
    // again.
    m_pressed = false;
    m_doubleClickPoint = point;
    m_sinceDoubleClick.start();
    emit doubleClicked(point);
}
