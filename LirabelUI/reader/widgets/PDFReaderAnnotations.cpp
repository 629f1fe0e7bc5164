/*
 * Counts, hides, finds and removes the user's annotations in the PDF held by one view. Hiding
 * changes the document's own display flags, so m_hidden keeps the former flag and page of each
 * annotation until they are given back. Recounting and deleting start by giving the flags back,
 * and end by hiding again if isVisible is false. To redraw little, refresh() and setVisible()
 * compare what was hidden before and after, and tell the view only of pages that differ. The
 * document is asked of the view on each call, and without one there is nothing to work on.
 */
#include "LirabelUI/reader/widgets/PDFReaderAnnotations.h"

#include "LirabelPlatform/pdf/PdfDocument.h"
#include "LirabelUI/reader/widgets/pdfview/PdfView.h"
#include "LirabelUI/reader/PDFMarkupNames.h"
#include "LirabelUI/reader/PDFMarkupStore.h"

#include <QSet>

namespace {

// Subtypes taken as the user's whatever their contents. Link and Widget are absent, so they are
// not hidden or erased on account of their subtype. Popup is here so that it is hidden and erased
// with the rest, although it is neither counted nor clickable.
const QSet<QString> userSubtypes{QStringLiteral("Highlight"), QStringLiteral("Underline"), QStringLiteral("StrikeOut"),
                                 QStringLiteral("Squiggly"),  QStringLiteral("Text"),      QStringLiteral("FreeText"),
                                 QStringLiteral("Ink"),       QStringLiteral("Popup")};

// Identity is the id and the page; contents or bounds may differ and the two still count as the
// same annotation.
bool sameAnnotation(const std::optional<PdfAnnotation> &a, const std::optional<PdfAnnotation> &b)
{
    if (a.has_value() != b.has_value())
        return false;
    // Here both are set or both are empty, so testing a alone protects both dereferences.
    return !a || (a->id == b->id && a->pageIndex == b->pageIndex);
}

} // namespace

PDFReaderAnnotations::PDFReaderAnnotations(QObject *parent) : QObject(parent) {}

void PDFReaderAnnotations::setIsVisible(bool visible)
{
    // Setting the flag leaves the document as it is; refresh() is what applies it in both
    // directions.
    if (visible == m_isVisible)
        return;
    m_isVisible = visible;
    emit isVisibleChanged();
}

void PDFReaderAnnotations::setAnnotationToDelete(const std::optional<PdfAnnotation> &annotation)
{
    // The copy is replaced even for the same annotation, so its other fields are the latest, but
    // no signal is sent and the open question is not raised again.
    if (sameAnnotation(annotation, m_annotationToDelete)) {
        m_annotationToDelete = annotation;
        return;
    }
    m_annotationToDelete = annotation;
    emit annotationToDeleteChanged();
}

bool PDFReaderAnnotations::isUserAnnotation(const PdfAnnotation &annotation)
{
    // Drawings and signatures are recognised by their contents, since their subtype need not be in
    // the set.
    return annotation.contents == PDFMarkupNames::markup || annotation.contents == PDFMarkupNames::signature
           || userSubtypes.contains(annotation.subtype);
}

bool PDFReaderAnnotations::isRemovable(const PdfAnnotation &annotation)
{
    return isUserAnnotation(annotation) && annotation.contents != PDFMarkupNames::signature;
}

bool PDFReaderAnnotations::isCounted(const PdfAnnotation &annotation)
{
    return isRemovable(annotation) && annotation.subtype != QStringLiteral("Popup");
}

PdfDocument *PDFReaderAnnotations::document() const
{
    return m_view ? m_view->document() : nullptr;
}

int PDFReaderAnnotations::pageCount() const
{
    PdfDocument *doc = document();
    return doc ? doc->pageCount() : 0;
}

void PDFReaderAnnotations::notifyPage(int page) const
{
    if (m_view)
        m_view->annotationsChanged(page);
}

void PDFReaderAnnotations::refresh()
{
    // Restored and hidden again, a page looks as before: only the pages whose
    // look changed are drawn again (their tiles would otherwise go blank).
    const QHash<quint64, int> before = shownBeforeHiding();
    // Flags go back before anything is hidden again, so that the new records hold each
    // annotation's own flag and not the false set here.
    giveFlagsBack();
    int total = 0;
    if (PdfDocument *doc = document()) {
        for (int page = 0; page < doc->pageCount(); ++page) {
            for (const PdfAnnotation &annotation : doc->annotations(page))
                total += isCounted(annotation) ? 1 : 0;
        }
    }
    if (total != m_count) {
        m_count = total;
        emit countChanged();
    }
    hideWhileInvisible();
    // With isVisible false and annotation 7 displayed on page 3, the first refresh has nothing
    // before and 7 after, so page 3 is told; the next has 7 on both sides and tells no page.
    notifyChanged(before, shownBeforeHiding());
}

void PDFReaderAnnotations::setVisible()
{
    const QHash<quint64, int> before = shownBeforeHiding();
    // This only hides: when isVisible is true nothing changes, and bringing annotations back takes
    // refresh() or restoreHidden().
    hideWhileInvisible();
    notifyChanged(before, shownBeforeHiding());
}

void PDFReaderAnnotations::hideWhileInvisible()
{
    PdfDocument *doc = document();
    if (!doc || m_isVisible)
        return;
    for (int page = 0; page < doc->pageCount(); ++page) {
        for (const PdfAnnotation &annotation : doc->annotations(page)) {
            if (!isUserAnnotation(annotation))
                continue;
            // The first record is kept. On a second pass shouldDisplay already reads false because
            // of the line below, and recording it would lose the former flag.
            if (!m_hidden.contains(annotation.id))
                m_hidden.insert(annotation.id, Hidden { page, annotation.shouldDisplay });
            doc->setShouldDisplay(page, annotation.id, false);
        }
    }
}

void PDFReaderAnnotations::restoreHidden()
{
    const QHash<quint64, int> before = shownBeforeHiding();
    giveFlagsBack();
    // m_hidden is empty by now, so the after side is empty and each page that had a displayed
    // annotation hidden is told.
    notifyChanged(before, {});
}

void PDFReaderAnnotations::giveFlagsBack()
{
    PdfDocument *doc = document();
    if (doc) {
        for (auto it = m_hidden.cbegin(); it != m_hidden.cend(); ++it)
            doc->setShouldDisplay(it->page, it.key(), it->shouldDisplay);
    }
    // Cleared even without a document, since the records then have nothing to go back to.
    m_hidden.clear();
}

QHash<quint64, int> PDFReaderAnnotations::shownBeforeHiding() const
{
    QHash<quint64, int> pages;
    for (auto it = m_hidden.cbegin(); it != m_hidden.cend(); ++it) {
        // An annotation that was not displayed anyway is left out: hiding it changes nothing on
        // its page.
        if (it->shouldDisplay)
            pages.insert(it.key(), it->page);
    }
    return pages;
}

void PDFReaderAnnotations::notifyChanged(
    const QHash<quint64, int> &before, const QHash<quint64, int> &after) const
{
    // A set, so a page with several changed annotations is told once.
    QSet<int> pages;
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (!after.contains(it.key()))
            pages.insert(it.value());
    }
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        if (!before.contains(it.key()))
            pages.insert(it.value());
    }
    for (int page : std::as_const(pages))
        notifyPage(page);
}

QList<PdfDocument::DisplayFlag> PDFReaderAnnotations::hiddenFlags() const
{
    QList<PdfDocument::DisplayFlag> flags;
    for (auto it = m_hidden.cbegin(); it != m_hidden.cend(); ++it)
        flags.append({it->page, it.key(), it->shouldDisplay});
    return flags;
}

bool PDFReaderAnnotations::hits(const PdfAnnotation &annotation, QPointF point) const
{
    if (!isRemovable(annotation) || annotation.subtype == QStringLiteral("Popup") || !annotation.shouldDisplay)
        return false;
    // A margin of 2 points makes thin annotations easier to hit: bounds from x 100 to 110 take
    // clicks from 98 to 112.
    if (!annotation.bounds.adjusted(-2, -2, 2, 2).contains(point))
        return false;
    // The bounds of a drawing can enclose much empty space, so the document is asked whether the
    // drawing itself is under the point.
    if (annotation.contents == PDFMarkupNames::markup) {
        PdfDocument *doc = document();
        return doc && doc->annotationCovers(annotation.pageIndex, annotation.id, point);
    }
    return true;
}

std::optional<PdfAnnotation> PDFReaderAnnotations::annotationAt(int page, QPointF point) const
{
    PdfDocument *doc = document();
    if (!m_isVisible || !doc)
        return std::nullopt;
    const QList<PdfAnnotation> annotations = doc->annotations(page);
    // Links and form fields keep their clicks even under a highlight.
    for (const PdfAnnotation &annotation : annotations) {
        if ((annotation.subtype == QStringLiteral("Link") || annotation.subtype == QStringLiteral("Widget"))
            && annotation.bounds.contains(point))
            return std::nullopt;
    }
    // Searched from the end of the list, so where two annotations overlap the later one is chosen.
    for (auto it = annotations.crbegin(); it != annotations.crend(); ++it) {
        if (hits(*it, point))
            return *it;
    }
    return std::nullopt;
}

bool PDFReaderAnnotations::deleteAnnotation(const PdfAnnotation &annotation, qint64 bookID, PDFMarkupStore *markup)
{
    if (!isUserAnnotation(annotation) || annotation.contents == PDFMarkupNames::signature)
        return false;
    PdfDocument *doc = document();
    const int pageIndex = annotation.pageIndex;
    if (!doc || pageIndex < 0 || pageIndex >= doc->pageCount())
        return false;
    // The annotation passed in is a copy that may be out of date; if its id has gone from the
    // page, nothing is touched and the result is false.
    bool present = false;
    for (const PdfAnnotation &candidate : doc->annotations(pageIndex))
        present = present || candidate.id == annotation.id;
    if (!present)
        return false;
    // Must come before the removal: the records in m_hidden refer to annotations by id, and some
    // of those ids are about to disappear.
    restoreHidden();
    // Highlights that share a prefixed name form one group. If a passage is covered by two on page
    // 4 and one on page 5 with the same name, deleting one removes all three.
    const std::optional<QString> group =
        annotation.subtype == QStringLiteral("Highlight") && annotation.name.startsWith(PDFMarkupNames::highlightPrefix)
            ? std::optional<QString>(annotation.name)
            : std::nullopt;
    for (int page = 0; page < doc->pageCount(); ++page) {
        bool removed = false;
        for (const PdfAnnotation &candidate : doc->annotations(page)) {
            const bool inGroup =
                group && candidate.subtype == QStringLiteral("Highlight") && candidate.name == *group;
            // The removal is written first in the expression, so that a removed already true does
            // not skip it.
            if ((page == pageIndex && candidate.id == annotation.id) || inGroup)
                removed = doc->removeAnnotation(page, candidate.id) || removed;
        }
        if (removed)
            notifyPage(page);
    }
    if (annotation.contents == PDFMarkupNames::markup && markup)
        markup->clear(bookID, pageIndex);
    // Ends the pending question, and the signal lets whoever shows it close it.
    if (m_annotationToDelete)
        setAnnotationToDelete(std::nullopt);
    notifyPage(pageIndex);
    refresh();
    return true;
}

// Signatures stay, because isRemovable() leaves them out. Each page is told, even one where
// nothing was removed, and the store is cleared for the whole book and not page by page.
void PDFReaderAnnotations::deleteAll(qint64 bookID, PDFMarkupStore *markup)
{
    restoreHidden();
    if (PdfDocument *doc = document()) {
        for (int page = 0; page < doc->pageCount(); ++page) {
            for (const PdfAnnotation &annotation : doc->annotations(page)) {
                if (isRemovable(annotation))
                    doc->removeAnnotation(page, annotation.id);
            }
            notifyPage(page);
        }
    }
    if (markup)
        markup->clear(bookID);
    refresh();
}
