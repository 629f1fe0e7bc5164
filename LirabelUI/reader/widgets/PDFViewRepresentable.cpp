/*
 * Turns a file path, a page and a set of preferences into a configured PdfView. The coordinator is
 * made first, because makeView binds it to the view it builds. Later preference changes go through
 * updateView, which shares the static apply with makeView and so leaves the document and page
 * alone.
 */
#include "LirabelUI/reader/widgets/PDFViewRepresentable.h"

#include "LirabelPlatform/pdf/PdfDocument.h"
#include "LirabelUI/narration/SentenceSegmenter.h"
#include "LirabelUI/reader/widgets/pdfview/PdfView.h"
#include "LirabelUI/reader/widgets/PDFController.h"
#include "LirabelUI/reader/widgets/PDFCoordinator.h"

std::unique_ptr<PDFCoordinator> PDFViewRepresentable::makeCoordinator() const
{
    return std::make_unique<PDFCoordinator>(controller, onPageChange, onSelection, onTap);
}

PdfView *PDFViewRepresentable::makeView(PDFCoordinator &coordinator, QWidget *parent) const
{
    auto *view = new PdfView(parent);
    // A screen reader's sentences are those listening speaks.
    view->setSentenceCutter([](const QString &text) {
        QList<QPair<int, int>> sentences;
        for (const SentenceSegmenter::Span &span : SentenceSegmenter::sentenceSpans(text))
            sentences.append({ int(span.from), int(span.to) });
        return sentences;
    });
    view->setDocument(std::shared_ptr<PdfDocument>(PdfDocument::open(url)));
    apply(preferences, view);
    // Page indexes count from zero: with 10 pages, 9 is accepted and 10 is ignored. The document
    // is tested first because opening may have given none.
    if (initialPage && view->document() && *initialPage >= 0 && *initialPage < view->document()->pageCount())
        view->goToPage(*initialPage);
    // Bound after the opening jump, so the coordinator is not yet attached to this view while
    // goToPage runs.
    coordinator.bind(view);
    if (controller)
        controller->attach(view);
    return view;
}

void PDFViewRepresentable::updateView(PdfView *view) const
{
    apply(preferences, view);
}

void PDFViewRepresentable::apply(const ReaderPreferences &preferences, PdfView *view)
{
    if (!view)
        return;
    const bool paginated = preferences.layout == ReaderPreferences::Layout::paginated;
    view->setDisplayMode(paginated ? PdfView::DisplayMode::SinglePage : PdfView::DisplayMode::SinglePageContinuous);
    view->setDisplayDirection(paginated ? PdfView::DisplayDirection::Horizontal : PdfView::DisplayDirection::Vertical);
    view->setBackgroundColor(backgroundColor(preferences.theme));
}

QColor PDFViewRepresentable::backgroundColor(ReaderPreferences::Theme theme)
{
    switch (theme) {
    case ReaderPreferences::Theme::light: return QColor::fromRgbF(0.92f, 0.92f, 0.92f);
    case ReaderPreferences::Theme::sepia: return QColor::fromRgbF(0.9f, 0.86f, 0.78f);
    case ReaderPreferences::Theme::dark: return QColor::fromRgbF(0.12f, 0.12f, 0.12f);
    }
    // Reached only by a value outside the three cases, which gets the light background.
    return QColor::fromRgbF(0.92f, 0.92f, 0.92f);
}
