/*
 * Answers a screen reader's questions about a PdfView in one flat run of offsets, from 0 to the
 * size of the text that PdfViewReading keeps. Positions in the view are a page with an offset on
 * it, so calls translate between the two with offsetOf and position of PageReading. No state is
 * held here: view, tracker and reading are looked up on each call, so an answer follows what the
 * view shows at that moment. Requests that change something go back through PdfView, which holds
 * the caret and the selection.
 */
#include "LirabelUI/reader/widgets/pdfview/PdfViewAccessible.h"

#include "LirabelPlatform/pdf/PdfDocument.h"
#include "LirabelUI/reader/widgets/pdfview/PdfView.h"
#include "LirabelUI/reader/widgets/pdfview/PdfViewReading.h"

#include <algorithm>
#include <limits>

namespace {

// Qt tries the class names of an object from its own up through its base classes, so a subclass of
// PdfView is matched too. A null result leaves the object to other factories. Qt owns the
// interface returned.
QAccessibleInterface *pdfViewFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("PdfView") && object && object->isWidgetType())
        return new PdfViewAccessible(static_cast<PdfView *>(object));
    return nullptr;
}

// No unit for NoBoundary, which rangeOf turns into the whole text.
std::optional<PageReading::Unit> unitOf(QAccessible::TextBoundaryType type)
{
    switch (type) {
    case QAccessible::CharBoundary:
        return PageReading::Unit::Character;
    case QAccessible::WordBoundary:
        return PageReading::Unit::Word;
    case QAccessible::SentenceBoundary:
        return PageReading::Unit::Sentence;
    case QAccessible::ParagraphBoundary:
        return PageReading::Unit::Paragraph;
    case QAccessible::LineBoundary:
        return PageReading::Unit::Line;
    case QAccessible::NoBoundary:
        break;
    }
    return std::nullopt;
}

// The whole text for no boundary, else the unit holding offset.
QPair<int, int> rangeOf(const PageReading &reading, int offset, QAccessible::TextBoundaryType type)
{
    const auto unit = unitOf(type);
    return unit ? reading.rangeAt(offset, *unit) : QPair<int, int> { 0, reading.size() };
}

} // namespace

PdfViewAccessible::PdfViewAccessible(PdfView *view)
    : QAccessibleWidget(view, QAccessible::Document)
{
    // From now on assistive technology hears of every change.
    PdfViewReading::of(view);
}

void PdfViewAccessible::install()
{
    // A static local is initialised once, so calling install again registers no second factory.
    static const bool installed = [] {
        QAccessible::installFactory(pdfViewFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

PdfView *PdfViewAccessible::view() const
{
    // The cast holds because the constructor takes nothing but a PdfView.
    return static_cast<PdfView *>(widget());
}

PdfViewReading *PdfViewAccessible::tracker() const
{
    return PdfViewReading::of(view());
}

const PageReading &PdfViewAccessible::reading() const
{
    return tracker()->reading();
}

void *PdfViewAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // The cast is needed: with two base classes, the text interface lies at another address than
    // this object, and the caller turns the void pointer straight back into a
    // QAccessibleTextInterface.
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

QString PdfViewAccessible::text(QAccessible::Text type) const
{
    if (type == QAccessible::Name)
        return tracker()->name();
    return QAccessibleWidget::text(type);
}

// Takes the smallest start and the largest end over the selected lines: lines at 40 to 80 and 81
// to 120 give 40 and 120. When it returns false, from and to are left untouched, so callers set
// them beforehand.
bool PdfViewAccessible::selectedRange(int *from, int *to) const
{
    const auto selection = view()->currentSelection();
    if (!selection)
        return false;
    const PageReading &pages = reading();
    int first = std::numeric_limits<int>::max();
    int last = -1;
    for (const PdfSelectionLine &line : selection->lines) {
        const std::optional<int> lineFrom = pages.offsetOf({ line.pageIndex, line.from });
        const std::optional<int> lineTo = pages.offsetOf({ line.pageIndex, line.to });
        // A line with an end that the reading cannot place is passed over, so a selection across
        // pages is reported only as far as the reading reaches.
        if (!lineFrom || !lineTo)
            continue;
        first = std::min(first, *lineFrom);
        last = std::max(last, *lineTo);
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
    // The result can be ignored, as the zeros set above stand when nothing is selected.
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
    // The view has a single selection, so adding one replaces it.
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
    const PageReading &pages = reading();
    // Offsets mean something only against the reading's text; while that does not hold the page
    // shown, the request is dropped.
    if (selectionIndex != 0 || !document || pages.size() == 0 || !pages.holdsPage(view()->currentPage()))
        return;
    const int size = characterCount();
    // Offsets out of range are pulled in: with a size of 100, -5 to 250 selects 0 to 100.
    view()->setSelection(PdfSelection::between(*document, pages.position(std::clamp(startOffset, 0, size)),
        pages.position(std::clamp(endOffset, 0, size))));
}

int PdfViewAccessible::cursorPosition() const
{
    // A caret on a page outside the reading is reported as 0.
    return std::min(reading().offsetOf(view()->caret()).value_or(0), characterCount());
}

void PdfViewAccessible::setCursorPosition(int position)
{
    // An offset on one of the pages read on turns the view to it.
    const PageReading &pages = reading();
    if (pages.size() == 0)
        return;
    view()->moveCaretTo(pages.position(std::clamp(position, 0, characterCount())));
}

QString PdfViewAccessible::text(int startOffset, int endOffset) const
{
    const QString &text = reading().text();
    const int from = std::clamp(startOffset, 0, int(text.size()));
    // A negative end means the end of the text. The lower bound is from, so a reversed range is
    // empty: in a text of 10, 7 to 3 becomes 7 to 7.
    const int to = endOffset < 0 ? int(text.size()) : std::clamp(endOffset, from, int(text.size()));
    return text.mid(from, to - from);
}

QString PdfViewAccessible::unitText(QPair<int, int> range, int *startOffset, int *endOffset) const
{
    *startOffset = range.first;
    *endOffset = range.second;
    return text(range.first, range.second);
}

QString PdfViewAccessible::textAtOffset(
    int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset, int *endOffset) const
{
    return unitText(rangeOf(reading(), offset, boundaryType), startOffset, endOffset);
}

QString PdfViewAccessible::textBeforeOffset(
    int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset, int *endOffset) const
{
    const PageReading &page = reading();
    // Steps back from the start of the unit holding offset: if that word starts at 6, the answer
    // is the unit holding 5. Nothing lies before a start of 0, which gives an empty range.
    const int start = rangeOf(page, std::min(offset, page.size()), boundaryType).first;
    if (start <= 0 || boundaryType == QAccessible::NoBoundary)
        return unitText({ 0, 0 }, startOffset, endOffset);
    return unitText(rangeOf(page, start - 1, boundaryType), startOffset, endOffset);
}

QString PdfViewAccessible::textAfterOffset(
    int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset, int *endOffset) const
{
    const PageReading &page = reading();
    // Ends are exclusive, so the end of this unit is already an offset of what follows: after a
    // word at 6 to 11, the unit holding 11 is returned.
    const int end = rangeOf(page, std::max(offset, 0), boundaryType).second;
    if (end >= page.size() || boundaryType == QAccessible::NoBoundary)
        return unitText({ page.size(), page.size() }, startOffset, endOffset);
    return unitText(rangeOf(page, end, boundaryType), startOffset, endOffset);
}

int PdfViewAccessible::characterCount() const
{
    return reading().size();
}

QRect PdfViewAccessible::characterRect(int offset) const
{
    const QRectF box = reading().characterBox(offset);
    const int page = reading().position(offset).page;
    // A character without a box, or on a page other than the current one, has a null rectangle,
    // even if the reading holds its text.
    if (box.isEmpty() || page != view()->currentPage())
        return QRect();
    const QRectF onViewport = view()->mapFromPage(page, box);
    // Accessibility works in screen coordinates, while mapFromPage answers in those of the
    // viewport.
    return QRect(view()->viewport()->mapToGlobal(onViewport.topLeft().toPoint()), onViewport.size().toSize());
}

// The way back from characterRect: screen to viewport, to page points, to an offset on the page,
// to one in the reading. A miss gives -1.
int PdfViewAccessible::offsetAtPoint(const QPoint &point) const
{
    const int page = view()->currentPage();
    const PageText text = reading().pageText(page);
    if (page < 0 || text.isEmpty())
        return -1;
    const QPoint onViewport = view()->viewport()->mapFromGlobal(point);
    const int offset = text.offsetAt(view()->mapToPage(page, onViewport));
    return offset < 0 ? -1 : reading().offsetOf({ page, offset }).value_or(-1);
}

void PdfViewAccessible::scrollToSubstring(int startIndex, int endIndex)
{
    // A screen reader reading on brings each passage into view: on a page
    // after the one shown, the view turns to it.
    const PageReading &pages = reading();
    if (pages.size() == 0)
        return;
    const PdfTextPosition from = pages.position(std::clamp(startIndex, 0, pages.size()));
    // Taking the larger index keeps a reversed range from ending before its start.
    const PdfTextPosition to = pages.position(std::clamp(std::max(startIndex, endIndex), 0, pages.size()));
    const PageText text = pages.pageText(from.page);
    // A passage running on to a later page is cut at the end of its first page. Only its first
    // line is then brought into view, or the page itself when there are no rectangles.
    const QList<QRectF> rects
        = text.lineRects(from.offset, to.page == from.page ? to.offset : int(text.text.size()));
    view()->followReading(from.page, rects.isEmpty() ? QRectF() : rects.first());
}

QString PdfViewAccessible::attributes(int offset, int *startOffset, int *endOffset) const
{
    // Runs cover their characters: a reader speaks a line up to the end of
    // the last run it is given.
    const PageReading::Run run = reading().runAt(offset);
    *startOffset = run.from;
    *endOffset = run.to;
    // Text without a highlight still reports its run, only with no attributes.
    if (!run.highlight.isValid())
        return QString();
    return QStringLiteral("background-color:rgb(%1,%2,%3);")
        .arg(run.highlight.red())
        .arg(run.highlight.green())
        .arg(run.highlight.blue());
}
