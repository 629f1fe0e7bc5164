#pragma once

#include "LirabelPlatform/pdf/PdfSelection.h"

#include <optional>

// The keyboard caret of a PDF view, the anchor a selection grows from, and
// the selection itself, whether the mouse or the keys made it: Shift+arrows
// go on from where the mouse left a selection, and a move without Shift drops
// it. Each change says whether the selection changed, so that the view
// repaints and tells its observers.
class PdfTextCursor
{
public:
    // Whether the caret is to be drawn (the view draws it only while it has focus).
    bool isShown() const { return m_shown; }
    // Returns true when this changes whether it is shown.
    bool setShown(bool shown);

    PdfTextPosition caret() const { return m_caret; }
    const std::optional<PdfSelection> &selection() const { return m_selection; }

    // Replaces the selection; an empty one clears it and forgets the anchor.
    // Returns true when the selection changed.
    bool setSelection(const std::optional<PdfSelection> &selection);

    // Moves the caret to to. With extend and a document, the selection runs
    // from the anchor (or the caret before the move) to it; otherwise it is
    // cleared. Returns true when the selection changed.
    bool moveTo(const PdfDocument *document, PdfTextPosition to, bool extend);

    // Selects the first length characters of page, the caret at their end.
    // Returns true when the selection changed.
    bool selectAll(const PdfDocument &document, int page, int length);

    // After the mouse selected from anchor to caret: the caret at the moving
    // end, so that Shift+arrows extend what the mouse selected.
    void placeAfterMouse(PdfTextPosition anchor, PdfTextPosition caret);

    // Puts the caret at the start of page unless it is already on it.
    // Returns true when the caret moved.
    bool followPage(int page);

    // Forgets the caret, the anchor and the selection (another document);
    // whether the caret is shown stays. Returns true when a selection went.
    bool reset();

private:
    bool m_shown = false;
    PdfTextPosition m_caret;
    std::optional<PdfTextPosition> m_anchor;
    std::optional<PdfSelection> m_selection;
};
