#pragma once

#include "LirabelPlatform/pdf/PdfDocument.h"
#include "LirabelUI/reader/widgets/pdfview/PdfView.h"

#include <QTest>

#include <memory>

// A PdfView of a file, in a mode and a size, shown and given the focus; none
// when its window never shows.
inline std::unique_ptr<PdfView> shownPdfView(const QString &path, PdfView::DisplayMode mode, QSize size)
{
    auto view = std::make_unique<PdfView>();
    view->resize(size);
    view->setDisplayMode(mode);
    view->setDocument(std::shared_ptr<PdfDocument>(PdfDocument::open(path)));
    view->show();
    view->activateWindow();
    view->setFocus();
    if (!QTest::qWaitForWindowExposed(view.get()))
        return nullptr;
    return view;
}
