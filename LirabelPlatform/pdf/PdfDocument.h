#pragma once

#include "LirabelPlatform/pdf/PageText.h"
#include "LirabelPlatform/pdf/PdfAnnotation.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace Poppler {
class Document;
}

// An open PDF file. Every call is serialised on the document's own lock, so
// a worker thread may render while the GUI thread reads text or annotations;
// a render gives the lock up at its next drawing step to any other caller and
// draws again after it. The page count, built page texts and described
// annotations are read without it.
// Links, launch actions and scripts of the file are never run: this class
// offers no way to.
class PdfDocument
{
public:
    ~PdfDocument();
    PdfDocument(const PdfDocument &) = delete;
    PdfDocument &operator=(const PdfDocument &) = delete;

    // Opens a PDF file; a missing, corrupt or password-locked file gives null.
    static std::unique_ptr<PdfDocument> open(const QString &path);

    // The file the document was opened from, where save() writes.
    QString filePath() const;

    // The number of pages; never waits for the document's lock.
    int pageCount() const;

    // The document information's title and author, trimmed; empty when absent.
    QString title() const;
    QString author() const;

    // The size of a page in points (unrotated); empty for a bad index.
    QSizeF pageSize(int index) const;

    // Renders a page (or the part rect of it, in pixels at that resolution)
    // at dpi; a null image for a bad index. Annotations are drawn unless
    // withAnnotations is false. A render abandoned (stop asked) ends at its
    // next drawing step with a null image.
    QImage render(int index, double dpi, const QRect &rect = QRect(), bool withAnnotations = true,
        std::stop_token abandon = {}) const;

    // Renders a whole page scaled to fit inside size, keeping its proportions.
    QImage renderToFit(int index, const QSize &size) const;

    // The plain text of a page (that of pageText(index).text).
    QString text(int index) const;

    // The text of a page with its geometry; built once per page and kept.
    // Reading a text already built never waits for a render in progress.
    PageText pageText(int index) const;

    // True when the page's text is built, so pageText(index) returns at once.
    bool hasPageText(int index) const;

    // The page's annotations, in the page's order (bottom first); described
    // once per page and again at each change, so a second read never waits.
    QList<PdfAnnotation> annotations(int index) const;

    // Adds a highlight to a page (with one quad per bounds, so every viewer
    // draws it); returns the new annotation, none for a bad index or bounds.
    std::optional<PdfAnnotation> addHighlight(int index, const PdfHighlight &highlight);

    // Removes an annotation from its page (with its pop-up); false when it is
    // not (or no longer) there.
    bool removeAnnotation(int index, quint64 annotationID);

    // Sets or clears the Hidden flag; false when the annotation is not there.
    bool setShouldDisplay(int index, quint64 annotationID, bool display);

    // True when some drawn part of the annotation lies within 3.5 points of
    // point (page points): a stroke rather than the transparent rest of it.
    bool annotationCovers(int index, quint64 annotationID, QPointF point) const;

    // True when the document holds changes not yet saved.
    bool hasUnsavedChanges() const;

    // Writes the document with its changes over its file, atomically (a
    // temporary file renamed over it): the original bytes copied by the
    // kernel, then what changed appended. On failure the file is untouched,
    // false is returned and *error (when given) says why. The document's lock
    // is held only while the changes are gathered, never while the file is
    // written, so renders go on during a save; saves run one at a time.
    bool save(QString *error = nullptr);

    // An annotation's display flag as the file is to keep it.
    struct DisplayFlag {
        int page = 0;
        quint64 annotationID = 0;
        bool display = true;
    };

    // Saves as save() does, writing the listed annotations with the given
    // display flags while the open document keeps its own (the reader hides
    // annotations on screen only).
    bool save(const QList<DisplayFlag> &fileFlags, QString *error = nullptr);

    // Tests: runs on the saving thread once the changes are gathered and the
    // document's lock released, just before the file is written.
    void setBeforeWriteForTesting(std::function<void()> hook);

    // Tests: runs at each drawing step of a render of page, given whether
    // another caller wants the document now (the render then gives way).
    void setRenderStepForTesting(std::function<void(int page, const std::function<bool()> &wanted)> hook);

private:
    PdfDocument();
    struct Private;
    std::unique_ptr<Private> d;
};
