#pragma once

#include "LirabelPlatform/pdf/PageText.h"
#include "LirabelUI/reader/widgets/pdfview/PdfView.h"
#include "LirabelUI/core/NarrationFocus.h"
#include "LirabelUI/core/NarrationSegment.h"
#include "LirabelUI/reader/BookAnnotation.h"

#include <QFuture>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class PDFReaderAnnotations;
class QTimer;

// The model of one open PdfView: the page shown, the page count, the
// selected text; it turns pages, writes highlights and saves the document
// back to its own file. A save that fails is reported and tried again when
// the book closes (retryPendingSave).
class PDFController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int currentPage READ currentPage NOTIFY currentPageChanged)
    Q_PROPERTY(int pageCount READ pageCount NOTIFY pageCountChanged)
    Q_PROPERTY(double progress READ progress NOTIFY currentPageChanged)
    Q_PROPERTY(QString saveError READ saveError NOTIFY saveErrorChanged)
public:
    explicit PDFController(QObject *parent = nullptr);

    // The annotation state, made with the controller and never replaced.
    PDFReaderAnnotations *annotations() const { return m_annotations; }

    int currentPage() const { return m_currentPage; }
    int pageCount() const { return m_pageCount; }
    // The selected text, trimmed; none when nothing (or only white space) is selected.
    std::optional<QString> selection() const { return m_selection; }
    PdfView *view() const { return m_view; }

    // 0 below two pages, else currentPage / (pageCount − 1).
    double progress() const;

    // Called when the page shown changes.
    void setOnActivity(std::function<void()> action);

    // The French message of the last failed save; empty when the document is saved.
    QString saveError() const { return m_saveError; }
    // True while changes wait for a successful save.
    bool hasPendingSave() const { return !m_saveError.isEmpty(); }

    // Binds the controller to a view: annotations recounted, pages read.
    void attach(PdfView *view);

    // Reads the view's page and page count; calls onActivity when the page changed.
    void refresh();

    // Shows a page, clamped to the document.
    void goTo(int page);

    // Writes the document with its annotations (each with its own display
    // flag) over its file; returns whether it was written.
    bool save();

    // Saves again when an earlier save failed (for the book's closing).
    bool retryPendingSave();

    // Writes the document on a worker (pages render meanwhile); the result
    // comes back as saveFinished (and saveFailed).
    void saveInBackground();
    // True while a save started by saveInBackground runs.
    bool isSaving() const { return !m_saves.isEmpty(); }
    // Waits for the saves in progress and applies their results (the book is closing).
    void waitForSaves();

    // Reads the view's selection into selection().
    void updateSelection();

    // The narration segments of the page shown.
    QList<NarrationSegment> currentPageSegments() const;
    // The same, with the page's text read on a worker; empty without a document.
    QFuture<QList<NarrationSegment>> currentPageSegmentsAsync() const;

    // Writes one highlight per selected line and page (one group name for the
    // action), clears the selection and saves in the background; false when
    // nothing was highlighted.
    bool highlightSelection(BookAnnotation::Tint tint);

    // Marks the spoken sentence in its page and brings it into view; none clears the mark.
    // A page whose text is not read yet is read on a worker and marked once
    // ready, unless another focus came in between.
    void showNarrationFocus(const std::optional<NarrationFocus> &focus);

signals:
    void currentPageChanged();
    void pageCountChanged();
    void selectionChanged();
    void viewChanged();
    void saveErrorChanged();
    // A save failed; message is short and in French.
    void saveFailed(const QString &message);
    // A background save ended.
    void saveFinished(bool written);
    // The page shown moved away from the sentence being spoken: the listener
    // turned it (the narration's own moves follow the sentence). Told once
    // the page turned to is on screen, for the last of several quick turns
    // only; until then the sentence being spoken never takes the page back.
    void pageTurnedAwayFromNarration(int page);
    void isSavingChanged();

private:
    void setCurrentPage(int page);
    void setPageCount(int count);
    void setSelection(const std::optional<QString> &selection);
    void setSaveError(const QString &message);
    void finishSave(quint64 id, bool written);
    void markFocus(const NarrationFocus &focus, int pageIndex, const PageText &text);
    // Whether the sentence being spoken can be seen in the view.
    bool narrationInView() const;
    // A paint showed the page whole: a turn away from the narration is told after its frame.
    void turnedPageDrawn();
    void tellTurnAway();

    PDFReaderAnnotations *m_annotations;
    int m_currentPage = 0;
    int m_pageCount = 0;
    std::optional<QString> m_selection;
    QPointer<PdfView> m_view;
    std::function<void()> m_onActivity = [] {};
    QString m_saveError;
    quint64 m_focusGeneration = 0;
    std::optional<int> m_narrationPage; // the page of the sentence being spoken
    // The page turned away from the narration, not told yet.
    std::optional<int> m_turnedAway;
    // Tells the turn even when the page is never drawn whole (a page poppler cannot render).
    QTimer *m_turnAwayDeadline;
    struct RunningSave {
        quint64 id = 0;
        QFuture<bool> future;
    };
    QList<RunningSave> m_saves;
    quint64 m_nextSave = 0;
};
