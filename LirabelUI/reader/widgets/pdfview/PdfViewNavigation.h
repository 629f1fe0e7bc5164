#pragma once

#include "LirabelPlatform/pdf/PageText.h"

class PdfView;
class QKeyEvent;
class QWheelEvent;

// How the reader moves through a PdfView from the keyboard and the wheel.
//
// Without a caret the arrows, Page Up/Down and Space (Shift+Space back) turn
// pages, or scroll a page larger than the view first; Home and End go to the
// first and last page; the wheel turns the page at a page's edge. F7 shows
// the caret, after which the arrows, Home and End move it (Ctrl by words and
// to the page's ends; Down and Up on to the next or previous page at a
// page's last or first line) and Shift extends the selection; Shift+arrows and
// Ctrl+A show the caret themselves. Escape drops the selection, and without
// one is left to what holds the view. Zooming is the view's actions' job.
class PdfViewNavigation
{
public:
    explicit PdfViewNavigation(PdfView *view);

    // Acts on a key; false when it means nothing here.
    bool keyPressed(QKeyEvent *event);
    // Turns the page for a wheel notch at a page's edge; false when the view scrolls instead.
    bool wheelTurned(QWheelEvent *event);

private:
    bool cancelKey(QKeyEvent *event);
    bool caretKey(QKeyEvent *event);
    bool caretCrossesPage(const PageText &text, bool down, bool extend);
    bool turnPageKey(QKeyEvent *event);
    bool turnScrolledPage(QKeyEvent *event);
    int lastPage() const;

    PdfView *m_view;
};
