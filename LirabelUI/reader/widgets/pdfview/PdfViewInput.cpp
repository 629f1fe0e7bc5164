/*
 * Turns the input events of a PdfView into calls on it that select, move the caret, zoom or
 * scroll. Mouse events go into PdfClickRecognizer, and its signals come back as points, which
 * textPositionAt resolves to a place in a page's text before a selection is made. Keys and wheel
 * turns not handled here are offered to PdfViewNavigation, and a false result passes them on to
 * the view's base class. A press sets the anchor that later drags select from.
 */
#include "LirabelUI/reader/widgets/pdfview/PdfViewInput.h"

#include "LirabelPlatform/pdf/PdfCaretMotion.h"
#include "LirabelPlatform/pdf/PdfDocument.h"
#include "LirabelUI/reader/widgets/pdfview/PdfClickRecognizer.h"
#include "LirabelUI/reader/widgets/pdfview/PdfView.h"
#include "LirabelUI/reader/widgets/pdfview/PdfViewNavigation.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <utility>

PdfViewInput::PdfViewInput(PdfView *view)
    : QObject(view)
    , m_view(view)
    , m_navigation(std::make_unique<PdfViewNavigation>(view))
    , m_clicks(new PdfClickRecognizer(this))
{
    // Each press replaces the anchor, also with none when no text is found there, so a drag from
    // such a spot selects nothing.
    connect(m_clicks, &PdfClickRecognizer::pressed, this,
        [this](QPoint point) { m_anchor = textPositionAt(point); });
    connect(m_clicks, &PdfClickRecognizer::dragged, this, &PdfViewInput::dragSelection);
    // Clearing does not wait for clicked, which comes only once a double-click is ruled out.
    connect(m_clicks, &PdfClickRecognizer::released, view, &PdfView::clearSelection);
    connect(m_clicks, &PdfClickRecognizer::clicked, view, &PdfView::clicked);
    connect(m_clicks, &PdfClickRecognizer::doubleClicked, this,
        [this](QPoint point) { selectAround(point, false); });
    connect(m_clicks, &PdfClickRecognizer::tripleClicked, this,
        [this](QPoint point) { selectAround(point, true); });
}

// Defined here because the unique_ptr needs the complete PdfViewNavigation to delete it, and the
// header only declares that class.
PdfViewInput::~PdfViewInput() = default;

std::optional<PdfTextPosition> PdfViewInput::textPositionAt(QPoint viewportPoint) const
{
    PdfDocument *document = m_view->document();
    if (!document)
        return std::nullopt;
    // The nearest page and, below, the nearest offset are taken, so a point in a margin or between
    // pages can still select.
    const int page = m_view->pageAt(viewportPoint, true);
    // A page's text is built by the renderer once the page is drawn; until
    // then there is nothing to select on it, and the GUI thread never builds it.
    if (page < 0 || !document->hasPageText(page))
        return std::nullopt;
    const PageText text = document->pageText(page);
    const int offset = text.offsetNearest(m_view->mapToPage(page, viewportPoint));
    if (offset < 0)
        return std::nullopt;
    return PdfTextPosition { page, offset };
}

bool PdfViewInput::mousePressed(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return false;
    // Reads and clears the flag in one step, so the viewport is repainted only if a frame was
    // showing.
    if (std::exchange(m_focusFrameShown, false))
        m_view->viewport()->update();
    m_clicks->press(event->position().toPoint());
    return true;
}

bool PdfViewInput::mouseDoubleClicked(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return false;
    // Qt sends this event in place of the second press, so the recognizer has to be told
    // separately.
    m_clicks->doubleClick(event->position().toPoint());
    return true;
}

void PdfViewInput::selectAround(QPoint viewportPoint, bool wholeLine)
{
    const auto position = textPositionAt(viewportPoint);
    PdfDocument *document = m_view->document();
    if (!position || !document)
        return;
    const PageText text = document->pageText(position->page);
    using Move = PdfCaretMotion::Move;
    const auto [from, to] = wholeLine
        ? QPair<int, int> { PdfCaretMotion::moved(text, position->offset, Move::LineStart),
              PdfCaretMotion::moved(text, position->offset, Move::LineEnd) }
        : text.wordAt(position->offset);
    // An empty range sets no selection and leaves the caret alone.
    if (to <= from)
        return;
    m_view->setSelection(PdfSelection::between(*document, { position->page, from }, { position->page, to }));
    // The anchor goes to the start and the caret to the end, so Shift+arrows extend from the end.
    m_view->placeCaretAfterMouse({ position->page, from }, { position->page, to });
}

void PdfViewInput::mouseMoved(QMouseEvent *event)
{
    m_clicks->move(event->position().toPoint());
}

void PdfViewInput::dragSelection(QPoint point)
{
    const auto position = textPositionAt(point);
    // The selection is built anew from the fixed anchor on each move, so it shrinks as the pointer
    // comes back. Over a page whose text is not there yet, the last selection stays.
    if (m_anchor && position && m_view->document()) {
        m_view->setSelection(PdfSelection::between(*m_view->document(), *m_anchor, *position));
        m_view->placeCaretAfterMouse(*m_anchor, *position);
    }
}

bool PdfViewInput::mouseReleased(QMouseEvent *event)
{
    // The button is tested first, so the recognizer does not see the release of other buttons.
    return event->button() == Qt::LeftButton && m_clicks->release(event->position().toPoint());
}

bool PdfViewInput::keyPressed(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy)) {
        // The reference keeps the returned optional alive through the if. Without a selection the
        // clipboard is left as it is, yet the key still counts as handled.
        if (const auto &selection = m_view->currentSelection())
            QGuiApplication::clipboard()->setText(selection->text());
        return true;
    }
    if (m_navigation->keyPressed(event)) {
        event->accept();
        return true;
    }
    return false;
}

bool PdfViewInput::wheelTurned(QWheelEvent *event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        // Ctrl+wheel zooms around the pointer.
        if (const int delta = event->angleDelta().y(); delta != 0) {
            // One event is one zoom step whatever its size: a delta of 120 and one of 15 both zoom
            // in once.
            const PdfZoom zoom = m_view->zoom();
            m_view->setZoomAround(
                delta > 0 ? zoom.zoomedIn() : zoom.zoomedOut(), event->position().toPoint());
        }
        // Accepted even with a delta of 0, as in a sideways turn, so the wheel does not scroll
        // while Ctrl is held.
        event->accept();
        return true;
    }
    if (!m_navigation->wheelTurned(event))
        return false;
    event->accept();
    return true;
}

void PdfViewInput::focusEntered(QFocusEvent *event)
{
    // A page reached from the keyboard shows that it has the keys; a click needs no mark.
    m_focusFrameShown = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason
        || event->reason() == Qt::ShortcutFocusReason;
    m_view->viewport()->update();
}

void PdfViewInput::focusLeft()
{
    // The frame goes however the focus was lost; focusEntered decides afresh next time.
    m_focusFrameShown = false;
    m_view->viewport()->update();
}
