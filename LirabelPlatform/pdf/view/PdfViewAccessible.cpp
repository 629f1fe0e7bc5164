/*
 * Answers a screen reader's questions about a PdfView by asking the view afresh on every call; the
 * class keeps no copy of the text, caret or selection. Offsets are indexes into the text of the
 * page shown, so they change meaning when the page changes. install() registers the factory that
 * wraps a view, and the constructor turns the view's change signals into accessibility events.
 * Selection queries go through selectedRange(), which cuts the view's selection down to the
 * current page.
 */
#include "LirabelPlatform/pdf/view/PdfViewAccessible.h"

#include "LirabelPlatform/pdf/PdfDocument.h"
#include "LirabelPlatform/pdf/view/PdfView.h"

#include <algorithm>
#include <limits>

namespace {

QAccessibleInterface *pdfViewFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("PdfView") && object && object->isWidgetType())
        return new PdfViewAccessible(static_cast<PdfView *>(object));
    // Null leaves the object to Qt's other accessibility factories.
    return nullptr;
}

} // namespace

// The lambdas capture the view and not this interface, and the view is also their context object.
// The connections therefore end with the view and don't depend on how long this interface lives.
PdfViewAccessible::PdfViewAccessible(PdfView *view)
    : QAccessibleWidget(view, QAccessible::Document)
{
    // Assistive technology hears of every change the reader sees.
    QObject::connect(view, &PdfView::shownTextChanged, view, [view] {
        const QString text = view->shownPageText().text;
        QAccessibleTextUpdateEvent update(view, 0, QString(), text);
        QAccessible::updateAccessibility(&update);
    });
    QObject::connect(view, &PdfView::caretChanged, view, [view] {
        QAccessibleTextCursorEvent moved(view, view->caret().offset);
        QAccessible::updateAccessibility(&moved);
    });
    QObject::connect(view, &PdfView::selectionChanged, view, [view] {
        // The interface is looked up when the signal arrives. Without one, or with nothing
        // selected on this page, both ends stay 0 and the event reports an empty selection.
        QAccessibleInterface *self = QAccessible::queryAccessibleInterface(view);
        int from = 0;
        int to = 0;
        if (auto *text = self ? self->textInterface() : nullptr; text && text->selectionCount() > 0)
            text->selection(0, &from, &to);
        QAccessibleTextSelectionEvent selected(view, from, to);
        QAccessible::updateAccessibility(&selected);
    });
}

void PdfViewAccessible::install()
{
    // A static local is initialised once even if several callers arrive together, so a repeated
    // call adds no second factory.
    static const bool installed = [] {
        QAccessible::installFactory(pdfViewFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

PdfView *PdfViewAccessible::view() const
{
    return static_cast<PdfView *>(widget());
}

void *PdfViewAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // The class has two bases at different addresses, so the cast must select the text one: the
    // caller gets a void pointer and can't adjust it.
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

QString PdfViewAccessible::text(QAccessible::Text type) const
{
    if (type == QAccessible::Value)
        return view()->shownPageText().text;
    return QAccessibleWidget::text(type);
}

bool PdfViewAccessible::selectedRange(int *from, int *to) const
{
    const auto selection = view()->currentSelection();
    if (!selection)
        return false;
    const int page = view()->currentPage();
    // The range starts inverted so that the first line on this page sets both ends. Lines covering
    // 5 to 12 and 12 to 30 give 5 and 30. If last is still -1, no line was on this page and the
    // caller's values are left untouched.
    int first = std::numeric_limits<int>::max();
    int last = -1;
    for (const PdfSelectionLine &line : selection->lines) {
        if (line.pageIndex != page)
            continue;
        first = std::min(first, line.from);
        last = std::max(last, line.to);
    }
    if (last < 0)
        return false;
    *from = first;
    *to = last;
    return true;
}

void PdfViewAccessible::selection(int selectionIndex, int *startOffset, int *endOffset) const
{
    *startOffset = 0;
    *endOffset = 0;
    // The zeros set above remain for another index or when this page has no selected part.
    if (selectionIndex == 0)
        selectedRange(startOffset, endOffset);
}

int PdfViewAccessible::selectionCount() const
{
    int from = 0;
    int to = 0;
    return selectedRange(&from, &to) ? 1 : 0;
}

void PdfViewAccessible::addSelection(int startOffset, int endOffset)
{
    // One selection at most is exposed, so adding one means setting index 0.
    setSelection(0, startOffset, endOffset);
}

void PdfViewAccessible::removeSelection(int selectionIndex)
{
    if (selectionIndex == 0)
        view()->clearSelection();
}

void PdfViewAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    PdfDocument *document = view()->document();
    if (selectionIndex != 0 || !document || view()->currentPage() < 0)
        return;
    const int size = characterCount();
    const int page = view()->currentPage();
    // Both ends are brought into the page's text: with 100 characters, a request for -5 to 400
    // selects 0 to 100.
    view()->setSelection(PdfSelection::between(
        *document, { page, std::clamp(startOffset, 0, size) }, { page, std::clamp(endOffset, 0, size) }));
}

int PdfViewAccessible::cursorPosition() const
{
    // A caret on another page has an offset that means nothing in this page's text, so 0 is
    // reported instead.
    return view()->caret().page == view()->currentPage() ? view()->caret().offset : 0;
}

void PdfViewAccessible::setCursorPosition(int position)
{
    view()->setCaretPosition(position);
}

QString PdfViewAccessible::text(int startOffset, int endOffset) const
{
    const QString text = view()->shownPageText().text;
    const int from = std::clamp(startOffset, 0, int(text.size()));
    // A negative end means the end of the text, and an end before the start gives an empty string.
    // With 10 characters, (8, -1) returns the last two and (4, 2) returns nothing.
    const int to = endOffset < 0 ? int(text.size()) : std::clamp(endOffset, from, int(text.size()));
    return text.mid(from, to - from);
}

int PdfViewAccessible::characterCount() const
{
    return int(view()->shownPageText().text.size());
}

QRect PdfViewAccessible::characterRect(int offset) const
{
    const PageText text = view()->shownPageText();
    // The offset is checked against the boxes, which are what gets indexed. A character with an
    // empty box has no place on screen and yields a null rectangle.
    if (offset < 0 || offset >= text.boxes.size() || text.boxes.at(offset).isEmpty())
        return QRect();
    const QRectF onViewport = view()->mapFromPage(view()->currentPage(), text.boxes.at(offset));
    return QRect(view()->viewport()->mapToGlobal(onViewport.topLeft().toPoint()), onViewport.size().toSize());
}

int PdfViewAccessible::offsetAtPoint(const QPoint &point) const
{
    const int page = view()->currentPage();
    if (page < 0)
        return -1;
    // The reverse of characterRect(): from screen to viewport, then to page coordinates, where the
    // character boxes lie.
    const QPoint onViewport = view()->viewport()->mapFromGlobal(point);
    return view()->shownPageText().offsetAt(view()->mapToPage(page, onViewport));
}

void PdfViewAccessible::scrollToSubstring(int startIndex, int endIndex)
{
    const QList<QRectF> rects = view()->shownPageText().lineRects(startIndex, endIndex);
    // A range over several lines brings its first line into view; an empty range scrolls nothing.
    if (!rects.isEmpty())
        view()->scrollToRect(view()->currentPage(), rects.first());
}

QString PdfViewAccessible::attributes(int offset, int *startOffset, int *endOffset) const
{
    // The page's text carries no styles worth reading out.
    *startOffset = std::clamp(offset, 0, characterCount());
    *endOffset = *startOffset;
    return QString();
}
