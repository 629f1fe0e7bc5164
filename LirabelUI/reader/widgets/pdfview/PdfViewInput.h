#pragma once

#include "LirabelPlatform/pdf/PdfSelection.h"

#include <QObject>
#include <QPoint>

#include <memory>
#include <optional>

class PdfClickRecognizer;
class PdfView;
class PdfViewNavigation;
class QFocusEvent;
class QKeyEvent;
class QMouseEvent;
class QWheelEvent;

// What the keys, the mouse, the wheel and the focus do to a PdfView; the
// view hands its events here and keeps what it shows.
//
// Ctrl+C copies the selection; the other keys and the wheel move through the
// view as PdfViewNavigation says, and Ctrl+wheel zooms around the pointer.
// The left button selects by line from the text under the press to the text
// under the pointer (PdfClickRecognizer tells a click from a drag); a
// double-click selects a word, the one Ctrl+arrows move over; a triple click
// the line. A focus reached from the keyboard is framed until a click.
class PdfViewInput : public QObject
{
    Q_OBJECT
public:
    explicit PdfViewInput(PdfView *view);
    ~PdfViewInput() override;

    // Each acts on an event of the view; false when the view's base class
    // is to take it.
    bool mousePressed(QMouseEvent *event);
    bool mouseDoubleClicked(QMouseEvent *event);
    void mouseMoved(QMouseEvent *event);
    bool mouseReleased(QMouseEvent *event);
    bool keyPressed(QKeyEvent *event);
    bool wheelTurned(QWheelEvent *event);
    void focusEntered(QFocusEvent *event);
    void focusLeft();

    // True while the view is to show that the keys are its own.
    bool isFocusFrameShown() const { return m_focusFrameShown; }

private:
    std::optional<PdfTextPosition> textPositionAt(QPoint viewportPoint) const;
    // Selects from the text under the press to the text under a dragged point.
    void dragSelection(QPoint viewportPoint);
    // Selects the word, or the whole line, at a viewport point.
    void selectAround(QPoint viewportPoint, bool wholeLine);

    PdfView *m_view;
    std::unique_ptr<PdfViewNavigation> m_navigation;
    PdfClickRecognizer *m_clicks = nullptr;
    // Where the press that may start a drag selection was, in the text.
    std::optional<PdfTextPosition> m_anchor;
    bool m_focusFrameShown = false;
};
