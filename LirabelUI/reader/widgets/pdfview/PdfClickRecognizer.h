#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPoint>

class QTimer;

// Tells apart what the left button does over the pages: a click, reported
// only once no second click can make it a double-click (so a double-click on
// a word never also counts as two taps), a double-click, a triple-click (a
// press soon after a double-click and near it) and a drag past the start
// distance. Points are the view's viewport points.
class PdfClickRecognizer : public QObject
{
    Q_OBJECT

public:
    explicit PdfClickRecognizer(QObject *parent = nullptr);

    // The left button went down.
    void press(QPoint point);
    // The pointer moved; a drag once the button is down and the pointer has gone far enough.
    void move(QPoint point);
    // The left button went up; false when no press of ours was under way.
    bool release(QPoint point);
    // The second press of a double-click.
    void doubleClick(QPoint point);

signals:
    // A press that may become a click or a drag.
    void pressed(QPoint point);
    // The pointer moved with the button down, past the start distance.
    void dragged(QPoint point);
    // The button went up without a drag; clicked follows unless a second click comes.
    void released();
    // A press and release without a drag, once no double-click can follow.
    void clicked(QPoint point);
    void doubleClicked(QPoint point);
    void tripleClicked(QPoint point);

private:
    QTimer *m_clickTimer = nullptr;
    QPoint m_pressPoint;
    bool m_pressed = false;
    bool m_dragging = false;
    QPoint m_clickPoint;
    QElapsedTimer m_sinceDoubleClick;
    QPoint m_doubleClickPoint;
};
