/*
 * Forwards the page, selection and click signals of one PdfView to the controller and from there
 * to plain callbacks. The constructor replaces empty callbacks with ones that do nothing, so the
 * handlers call them without a test. Nothing arrives until bind has connected the signals, and the
 * handlers use the controller pointer unchecked.
 */
#include "LirabelUI/reader/widgets/PDFCoordinator.h"

#include "LirabelUI/reader/widgets/pdfview/PdfView.h"
#include "LirabelUI/reader/widgets/PDFController.h"
#include "LirabelUI/reader/widgets/PDFReaderAnnotations.h"

PDFCoordinator::PDFCoordinator(PDFController *controller, std::function<void()> onPageChange,
                               std::function<void(const std::optional<QString> &)> onSelection,
                               std::function<void()> onTap, QObject *parent)
    : QObject(parent),
      m_controller(controller),
      m_onPageChange(onPageChange ? std::move(onPageChange) : [] {}),
      m_onSelection(onSelection ? std::move(onSelection) : [](const std::optional<QString> &) {}),
      m_onTap(onTap ? std::move(onTap) : [] {})
{
}

void PDFCoordinator::bind(PdfView *view)
{
    if (m_view || !view)
        return;
    m_view = view;
    connect(view, &PdfView::pageChanged, this, &PDFCoordinator::pageDidChange);
    connect(view, &PdfView::selectionChanged, this, &PDFCoordinator::selectionDidChange);
    connect(view, &PdfView::clicked, this, &PDFCoordinator::handleClick);
}

void PDFCoordinator::pageDidChange()
{
    // The controller is refreshed before the callback runs, so whatever the callback reads from it
    // is already up to date.
    m_controller->refresh();
    m_onPageChange();
}

void PDFCoordinator::selectionDidChange()
{
    m_controller->updateSelection();
    m_onSelection(m_controller->selection());
}

void PDFCoordinator::handleClick(QPoint viewPoint)
{
    PDFReaderAnnotations *annotations = m_controller->annotations();
    PdfView *view = annotations->view();
    if (view) {
        // A negative page means the click hit no page; it then counts as a tap.
        const int page = view->pageAt(viewPoint, false);
        if (page >= 0) {
            if (const auto annotation = annotations->annotationAt(page, view->mapToPage(page, viewPoint))) {
                annotations->setAnnotationToDelete(annotation);
                // Returning here keeps one click from both choosing an annotation and reporting a
                // tap.
                return;
            }
        }
    }
    m_onTap();
}
