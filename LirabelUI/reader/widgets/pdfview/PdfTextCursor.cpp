/*
 * Keeps the caret, the anchor and the selection in step as keys and mouse change them. Moves and
 * selectAll go through setSelection, whose result tells the caller whether there is a change to
 * announce. Because setSelection forgets the anchor when given an empty selection, a move that
 * extends writes the anchor back afterwards.
 */
#include "LirabelUI/reader/widgets/pdfview/PdfTextCursor.h"

bool PdfTextCursor::setShown(bool shown)
{
    if (shown == m_shown)
        return false;
    m_shown = shown;
    return true;
}

bool PdfTextCursor::setSelection(const std::optional<PdfSelection> &selection)
{
    if (!selection || selection->isEmpty()) {
        m_anchor.reset();
        if (!m_selection)
            return false;
        m_selection.reset();
        return true;
    }
    if (m_selection && *m_selection == *selection)
        return false;
    m_selection = *selection;
    return true;
}

bool PdfTextCursor::moveTo(const PdfDocument *document, PdfTextPosition to, bool extend)
{
    // Read before the caret moves: with no anchor yet, a caret going from 5 to 6 selects from 5.
    const PdfTextPosition anchor = m_anchor.value_or(m_caret);
    m_caret = to;
    if (extend && document) {
        const bool changed = setSelection(PdfSelection::between(*document, anchor, to));
        // Kept even when nothing lies between the two, so the next Shift+arrow starts from it.
        m_anchor = anchor;
        return changed;
    }
    const bool changed = setSelection(std::nullopt);
    m_anchor.reset();
    return changed;
}

bool PdfTextCursor::selectAll(const PdfDocument &document, int page, int length)
{
    m_anchor = PdfTextPosition { page, 0 };
    m_caret = PdfTextPosition { page, length };
    return setSelection(PdfSelection::between(document, *m_anchor, m_caret));
}

void PdfTextCursor::placeAfterMouse(PdfTextPosition anchor, PdfTextPosition caret)
{
    m_caret = caret;
    // The mouse's selection has to be set before this call; after a plain click there is none and
    // the anchor is left alone.
    if (m_selection)
        m_anchor = anchor;
}

bool PdfTextCursor::followPage(int page)
{
    if (m_caret.page == page)
        return false;
    m_caret = PdfTextPosition { page, 0 };
    m_anchor.reset();
    return true;
}

bool PdfTextCursor::reset()
{
    const bool hadSelection = m_selection.has_value();
    m_selection.reset();
    m_caret = PdfTextPosition();
    m_anchor.reset();
    return hadSelection;
}
