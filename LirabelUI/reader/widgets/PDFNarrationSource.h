#pragma once

#include "LirabelUI/core/NarrationSegment.h"

#include <QFuture>
#include <QList>
#include <QPointer>
#include <QString>

#include <optional>
#include <stop_token>

class PDFController;

// Narration segments from the text of a PDF: one per sentence, located by
// page (locator = page index in decimal, progression of the page, range in
// the page's text).
class PDFNarrationSource
{
public:
    // The most segments one call gathers for listening.
    static constexpr int listeningLimit = 2500;

    // The segments of one page's text, read as ReadingText reads it: words a
    // line's end cut whole, running page numbers left out, headings alone.
    // Given the texts of the pages around it, the sentence its end cuts is
    // read whole with it (located up to the page's end), and the one its
    // start goes on with is left to the page before.
    static QList<NarrationSegment> pdfPageSegments(const QString &text, int pageIndex, int pageCount,
                                                   const QString &previousText = QString(),
                                                   const QString &nextText = QString());

    // The segments of a document from a start page (none or below 1: the
    // first; beyond the end: the last), at most limit; read with a document of
    // its own, page by page, stopping once limit is reached or stop is asked.
    // A page without text is one segment saying so; none are when no page
    // from the start on has text.
    static QList<NarrationSegment> pdfNarrationSegments(const QString &path, std::optional<int> fromPage, int limit,
                                                        std::stop_token stop = {});

    // A source over a book file and the controller of its view.
    PDFNarrationSource(const QString &path, PDFController *controller);

    // Gathers segments on a worker from fromPage, or without it from the
    // page on screen (the first page without a controller). Cancelling the
    // future stops the gathering.
    QFuture<QList<NarrationSegment>> operator()(std::optional<int> fromPage, int limit = listeningLimit) const;

private:
    QString m_path;
    QPointer<PDFController> m_controller;
};
