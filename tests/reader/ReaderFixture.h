#pragma once

#include "LirabelPlatform/pdf/PdfDocument.h"
#include "LirabelUI/reader/widgets/pdfview/PdfView.h"
#include "LirabelUI/reader/widgets/PDFController.h"
#include "tests/pdf/TestPdfs.h"
#include "tests/support/Deadline.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// A PDF file written into a folder of its own, shown in a PdfView that a
// controller is attached to.
struct ReaderFixture {
    QTemporaryDir dir;
    QString path;
    std::unique_ptr<PdfView> view;
    std::unique_ptr<PDFController> controller;

    explicit ReaderFixture(const QByteArray &pdf)
    {
        path = dir.filePath(QStringLiteral("book.pdf"));
        TestPdfs::writeFile(path, pdf);
        view = std::make_unique<PdfView>();
        view->resize(500, 700);
        view->setDocument(std::shared_ptr<PdfDocument>(PdfDocument::open(path)));
        controller = std::make_unique<PDFController>();
        controller->attach(view.get());
    }

    PdfDocument *document() const { return view->document(); }

    // Selects the text from (page, offset of from) to (page2, end of to) as a drag would.
    void select(int page, const QString &from, int page2, const QString &to)
    {
        const int start = document()->pageText(page).text.indexOf(from);
        const int end = document()->pageText(page2).text.indexOf(to) + int(to.size());
        view->setSelection(PdfSelection::between(*document(), {page, start}, {page2, end}));
    }
};

// Pages of three numbered sentences each, one per line.
inline QList<TestPdfs::RawPage> numberedPages(int count)
{
    QList<TestPdfs::RawPage> pages;
    for (int i = 0; i < count; ++i)
        pages.append({{QStringLiteral("Page %1 opens here.").arg(i), QStringLiteral("Then the middle line."),
                       QStringLiteral("And it closes now.")},
                      {}});
    return pages;
}

// Waits for the controller's saves; a save that never ends fails the run at once.
inline void awaitSaves(PDFController *controller)
{
    const Deadline bound("a PDF save");
    controller->waitForSaves();
}
