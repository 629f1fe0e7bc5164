#include "LirabelUI/reader/widgets/pdfview/PdfViewNavigation.h"

#include "LirabelPlatform/pdf/PdfCaretMotion.h"
#include "LirabelPlatform/pdf/PdfDocument.h"
#include "LirabelUI/reader/widgets/pdfview/PdfView.h"

#include <QKeyEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

PdfViewNavigation::PdfViewNavigation(PdfView *view)
    : m_view(view)
{
}

bool PdfViewNavigation::keyPressed(QKeyEvent *event)
{
    return cancelKey(event) || caretKey(event) || turnPageKey(event);
}

int PdfViewNavigation::lastPage() const
{
    return m_view->layout().pageCount() - 1;
}

bool PdfViewNavigation::cancelKey(QKeyEvent *event)
{
    // Escape drops the selection first; without one it goes on to close what holds the view.
    if (event->key() != Qt::Key_Escape || event->modifiers() != Qt::NoModifier || !m_view->currentSelection())
        return false;
    m_view->clearSelection();
    return true;
}

bool PdfViewNavigation::caretKey(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F7) {
        m_view->setCaretShown(!m_view->isCaretShown());
        return true;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        m_view->selectPage();
        return true;
    }
    using Move = PdfCaretMotion::Move;
    const bool byWord = event->modifiers() & Qt::ControlModifier;
    std::optional<Move> move;
    switch (event->key()) {
    case Qt::Key_Left:
        move = byWord ? Move::WordLeft : Move::Left;
        break;
    case Qt::Key_Right:
        move = byWord ? Move::WordRight : Move::Right;
        break;
    case Qt::Key_Up:
        move = Move::Up;
        break;
    case Qt::Key_Down:
        move = Move::Down;
        break;
    case Qt::Key_Home:
        move = byWord ? Move::PageStart : Move::LineStart;
        break;
    case Qt::Key_End:
        move = byWord ? Move::PageEnd : Move::LineEnd;
        break;
    default:
        return false;
    }
    const bool extend = event->modifiers() & Qt::ShiftModifier;
    if (!m_view->isCaretShown() && !extend)
        return false; // the keys turn pages
    m_view->setCaretShown(true);
    const PageText text = m_view->shownPageText();
    const int offset = m_view->caret().offset;
    const int moved = PdfCaretMotion::moved(text, offset, *move);
    // Down from a page's last line goes on to the next page's first line, Up
    // from its first line back to the last line of the page before.
    if (moved == offset && (move == Move::Down || move == Move::Up)
        && caretCrossesPage(text, *move == Move::Down, extend))
        return true;
    if (!text.isEmpty())
        m_view->setCaretPosition(moved, extend);
    return true;
}

bool PdfViewNavigation::caretCrossesPage(const PageText &text, bool down, bool extend)
{
    PdfDocument *document = m_view->document();
    const int page = m_view->currentPage() + (down ? 1 : -1);
    // A page whose text is not read yet is one without a caret to move.
    if (!document || !document->hasPageText(m_view->currentPage()) || page < 0 || page > lastPage())
        return false;
    const double x = PdfCaretMotion::caretRect(text, m_view->caret().offset).left();
    const int offset
        = document->hasPageText(page) ? PdfCaretMotion::entered(document->pageText(page), x, down) : 0;
    m_view->moveCaretTo(PdfTextPosition { page, offset }, extend);
    return true;
}

bool PdfViewNavigation::turnPageKey(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Home:
        m_view->goToPage(0);
        return true;
    case Qt::Key_End:
        m_view->goToPage(lastPage());
        return true;
    default:
        break;
    }
    if (m_view->displayMode() == PdfView::DisplayMode::SinglePage)
        return turnScrolledPage(event);
    if (event->key() == Qt::Key_Space) {
        // Space reads on by a screenful, Shift+Space goes back, as in every reader.
        m_view->verticalScrollBar()->triggerAction(event->modifiers() & Qt::ShiftModifier
                ? QAbstractSlider::SliderPageStepSub
                : QAbstractSlider::SliderPageStepAdd);
        return true;
    }
    return false;
}

bool PdfViewNavigation::turnScrolledPage(QKeyEvent *event)
{
    // A page larger than the view scrolls to its end before the next page
    // comes, unless the caret reads it: then Page Up and Down turn pages and
    // the caret keeps what it reads in view. Shift+Space reads back, as Page
    // Up does.
    QScrollBar *bar = m_view->verticalScrollBar();
    const int page = m_view->currentPage();
    const bool back = event->key() == Qt::Key_Space && (event->modifiers() & Qt::ShiftModifier);
    const bool byPage
        = m_view->isCaretShown() && (event->key() == Qt::Key_PageDown || event->key() == Qt::Key_PageUp);
    switch (back ? int(Qt::Key_PageUp) : event->key()) {
    case Qt::Key_Down:
    case Qt::Key_PageDown:
    case Qt::Key_Space:
        if (bar->value() < bar->maximum() && !byPage) {
            bar->triggerAction(event->key() == Qt::Key_Down ? QAbstractSlider::SliderSingleStepAdd
                                                            : QAbstractSlider::SliderPageStepAdd);
            return true;
        }
        [[fallthrough]];
    case Qt::Key_Right:
        m_view->goToPage(std::min(page + 1, lastPage()));
        return true;
    case Qt::Key_Up:
    case Qt::Key_PageUp:
        if (bar->value() > bar->minimum() && !byPage) {
            bar->triggerAction(event->key() == Qt::Key_Up ? QAbstractSlider::SliderSingleStepSub
                                                          : QAbstractSlider::SliderPageStepSub);
            return true;
        }
        if (page > 0) {
            m_view->goToPage(page - 1);
            if (!byPage)
                bar->setValue(bar->maximum()); // going back lands on the page's end
        }
        return true;
    case Qt::Key_Left:
    case Qt::Key_Backspace:
        m_view->goToPage(std::max(page - 1, 0));
        return true;
    default:
        return false;
    }
}

bool PdfViewNavigation::wheelTurned(QWheelEvent *event)
{
    const int delta = event->angleDelta().y();
    QScrollBar *bar = m_view->verticalScrollBar();
    const bool scrollsWithin = delta < 0 ? bar->value() < bar->maximum() : bar->value() > bar->minimum();
    if (m_view->displayMode() == PdfView::DisplayMode::SinglePageContinuous || delta == 0 || scrollsWithin)
        return false;
    // At the edge of the page, one notch turns one page.
    m_view->goToPage(std::clamp(m_view->currentPage() + (delta < 0 ? 1 : -1), 0, std::max(0, lastPage())));
    return true;
}
