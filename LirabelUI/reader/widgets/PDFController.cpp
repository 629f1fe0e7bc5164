#include "LirabelUI/reader/widgets/PDFController.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelPlatform/pdf/PdfDocument.h"
#include "LirabelPlatform/pdf/ReadingText.h"
#include "LirabelUI/reader/widgets/pdfview/PdfView.h"
#include "LirabelUI/narration/NarrationText.h"
#include "LirabelUI/reader/PDFLocator.h"
#include "LirabelUI/reader/PDFMarkupNames.h"
#include "LirabelUI/reader/widgets/PDFNarrationSource.h"
#include "LirabelUI/reader/widgets/PDFReaderAnnotations.h"

#include <QFutureWatcher>
#include <QTimer>
#include <QUuid>
#include <QtConcurrent>

#include <algorithm>

namespace {

// Teal, a hue no highlight tint uses, so the sentence being read never
// passes for one of the user's yellow highlights.
QColor spokenSentenceColor()
{
    QColor color(0, 170, 170);
    color.setAlphaF(0.25f);
    return color;
}

} // namespace

namespace {

// Longest a turn away from the narration waits for its page to be drawn whole.
constexpr int turnAwayDeadlineMs = 500;

} // namespace

PDFController::PDFController(QObject *parent)
    : QObject(parent)
    , m_annotations(new PDFReaderAnnotations(this))
    , m_turnAwayDeadline(new QTimer(this))
{
    m_turnAwayDeadline->setSingleShot(true);
    m_turnAwayDeadline->setInterval(turnAwayDeadlineMs);
    connect(m_turnAwayDeadline, &QTimer::timeout, this, &PDFController::tellTurnAway);
}

double PDFController::progress() const
{
    return m_pageCount < 2 ? 0.0 : double(m_currentPage) / double(m_pageCount - 1);
}

void PDFController::setOnActivity(std::function<void()> action)
{
    m_onActivity = action ? std::move(action) : [] {};
}

void PDFController::setCurrentPage(int page)
{
    if (page == m_currentPage)
        return;
    m_currentPage = page;
    emit currentPageChanged();
}

void PDFController::setPageCount(int count)
{
    if (count == m_pageCount)
        return;
    m_pageCount = count;
    emit pageCountChanged();
}

void PDFController::setSelection(const std::optional<QString> &selection)
{
    if (selection == m_selection)
        return;
    m_selection = selection;
    emit selectionChanged();
}

void PDFController::setSaveError(const QString &message)
{
    if (message == m_saveError)
        return;
    m_saveError = message;
    emit saveErrorChanged();
}

void PDFController::attach(PdfView *view)
{
    if (view != m_view) {
        m_view = view;
        if (view)
            connect(view, &PdfView::renderingComplete, this, &PDFController::turnedPageDrawn);
        emit viewChanged();
    }
    m_annotations->restoreHidden();
    m_annotations->setView(view);
    m_annotations->refresh();
    setPageCount(view && view->document() ? view->document()->pageCount() : 0);
    refresh();
}

void PDFController::refresh()
{
    if (!m_view || !m_view->document() || m_view->currentPage() < 0)
        return;
    const int index = m_view->currentPage();
    const bool changed = index != m_currentPage;
    setCurrentPage(index);
    setPageCount(m_view->document()->pageCount());
    if (changed)
        m_onActivity();
    if (!changed || !m_narrationPage)
        return;
    if (index != *m_narrationPage && !narrationInView()) {
        m_turnedAway = index;
        m_turnAwayDeadline->start();
    } else {
        // Back where the sentence is: nothing to move.
        m_turnedAway.reset();
        m_turnAwayDeadline->stop();
    }
}

void PDFController::turnedPageDrawn()
{
    if (!m_turnedAway)
        return;
    // After the frame that showed the page: the narration's move (a new
    // voice, its bar) never delays the page turned to.
    QMetaObject::invokeMethod(
        this,
        [this, page = *m_turnedAway] {
            if (m_turnedAway == page)
                tellTurnAway();
        },
        Qt::QueuedConnection);
}

void PDFController::tellTurnAway()
{
    m_turnAwayDeadline->stop();
    if (const std::optional<int> page = std::exchange(m_turnedAway, std::nullopt))
        emit pageTurnedAwayFromNarration(*page);
}

bool PDFController::narrationInView() const
{
    // Scrolled pages show parts of two: the sentence may still be in sight
    // while the page counted as shown is the next one.
    if (!m_view || m_view->displayMode() != PdfView::DisplayMode::SinglePageContinuous
        || m_view->transientMarkPage() != m_narrationPage)
        return false;
    const QRectF viewport = QRectF(m_view->viewport()->rect());
    const QList<QRectF> rects = m_view->transientMarkRects();
    return std::any_of(rects.cbegin(), rects.cend(),
        [&](const QRectF &rect) { return m_view->mapFromPage(*m_narrationPage, rect).intersects(viewport); });
}

void PDFController::goTo(int page)
{
    if (!m_view || !m_view->document())
        return;
    const int count = m_view->document()->pageCount();
    const int target = std::clamp(page, 0, std::max(count - 1, 0));
    if (target >= count)
        return;
    m_view->goToPage(target);
    refresh();
}

bool PDFController::save()
{
    m_annotations->refresh();
    if (!m_view || !m_view->document() || m_view->document()->filePath().isEmpty())
        return false;
    waitForSaves();
    QString reason;
    const bool written = m_view->document()->save(m_annotations->hiddenFlags(), &reason);
    finishSave(0, written);
    return written;
}

void PDFController::saveInBackground()
{
    m_annotations->refresh();
    if (!m_view || !m_view->document() || m_view->document()->filePath().isEmpty())
        return;
    const std::shared_ptr<PdfDocument> document = m_view->sharedDocument();
    const QList<PdfDocument::DisplayFlag> flags = m_annotations->hiddenFlags();
    const quint64 id = ++m_nextSave;
    const bool wasSaving = isSaving();
    QFuture<bool> future = QtConcurrent::run([document, flags] { return document->save(flags); });
    m_saves.append({id, future});
    if (!wasSaving)
        emit isSavingChanged();
    // The watcher is the controller's child, so a save ending after it is dropped here.
    auto *watcher = new QFutureWatcher<bool>(this);
    connect(watcher, &QFutureWatcher<bool>::finished, this, [this, watcher, id] {
        watcher->deleteLater();
        finishSave(id, watcher->result());
    });
    watcher->setFuture(future);
}

void PDFController::waitForSaves()
{
    const QList<RunningSave> saves = m_saves;
    for (RunningSave save : saves) {
        save.future.waitForFinished();
        finishSave(save.id, save.future.result());
    }
}

void PDFController::finishSave(quint64 id, bool written)
{
    if (id != 0) {
        const auto running = std::find_if(m_saves.begin(), m_saves.end(), [id](const RunningSave &s) { return s.id == id; });
        if (running == m_saves.end())
            return; // already applied by waitForSaves
        m_saves.erase(running);
        if (m_saves.isEmpty())
            emit isSavingChanged();
    }
    if (written) {
        setSaveError(QString());
    } else {
        const QString message =
            L10n::string(QStringLiteral("Impossible d'enregistrer le PDF. Nouvel essai à la fermeture du livre."));
        setSaveError(message);
        emit saveFailed(message);
    }
    emit saveFinished(written);
}

bool PDFController::retryPendingSave()
{
    return hasPendingSave() ? save() : true;
}

void PDFController::updateSelection()
{
    std::optional<QString> text;
    if (m_view) {
        if (const auto selection = m_view->currentSelection()) {
            // Translated and kept as it reads: words a line's end cut, whole.
            const QString trimmed = ReadingText::ofPassage(selection->text()).text().trimmed();
            if (!trimmed.isEmpty())
                text = trimmed;
        }
    }
    setSelection(text);
}

namespace {

// The segments of a page, with the pages around it so that its sentences
// are those it starts, each whole.
QList<NarrationSegment> segmentsAround(const PdfDocument &document, int page, int pageCount)
{
    const QString text = document.text(page);
    if (text.isEmpty())
        return {};
    const QString previous = page > 0 ? document.text(page - 1) : QString();
    const QString next = page + 1 < document.pageCount() ? document.text(page + 1) : QString();
    return PDFNarrationSource::pdfPageSegments(text, page, pageCount, previous, next);
}

} // namespace

QList<NarrationSegment> PDFController::currentPageSegments() const
{
    if (!m_view || !m_view->document() || m_currentPage < 0 || m_currentPage >= m_view->document()->pageCount())
        return {};
    return segmentsAround(*m_view->document(), m_currentPage, m_pageCount);
}

QFuture<QList<NarrationSegment>> PDFController::currentPageSegmentsAsync() const
{
    if (!m_view || !m_view->document() || m_currentPage < 0
        || m_currentPage >= m_view->document()->pageCount())
        return QtFuture::makeReadyFuture(QList<NarrationSegment>());
    const std::shared_ptr<PdfDocument> document = m_view->sharedDocument();
    const int page = m_currentPage;
    const int count = m_pageCount;
    return QtConcurrent::run([document, page, count] { return segmentsAround(*document, page, count); });
}

bool PDFController::highlightSelection(BookAnnotation::Tint tint)
{
    if (!m_view || !m_view->document())
        return false;
    const auto selection = m_view->currentSelection();
    if (!selection)
        return false;
    PdfDocument *document = m_view->document();
    const QString group = PDFMarkupNames::highlightPrefix + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QColor color = BookAnnotation::platformColor(tint);
    bool highlighted = false;
    for (const PdfSelectionLine &line : selection->lines) {
        if (!(line.bounds.width() > 1 && line.bounds.height() > 1))
            continue;
        if (document->addHighlight(line.pageIndex, { line.bounds, color, line.text, group })) {
            m_view->annotationsChanged(line.pageIndex);
            highlighted = true;
        }
    }
    m_view->clearSelection();
    saveInBackground();
    return highlighted;
}

void PDFController::showNarrationFocus(const std::optional<NarrationFocus> &focus)
{
    ++m_focusGeneration;
    m_narrationPage.reset();
    if (!focus) {
        // Nothing spoken any more: no narration to move.
        m_turnedAway.reset();
        m_turnAwayDeadline->stop();
    }
    if (!m_view)
        return;
    m_view->clearTransientMark();
    if (!focus || !focus->source.locator)
        return;
    const auto page = PDFLocator::page(*focus->source.locator);
    PdfDocument *document = m_view->document();
    if (!page || !document || *page < 0 || *page >= document->pageCount())
        return;
    const int pageIndex = int(*page);
    m_narrationPage = pageIndex;
    if (document->hasPageText(pageIndex)) {
        markFocus(*focus, pageIndex, document->pageText(pageIndex));
        return;
    }
    // Reading a page's text can take long: never on the GUI thread.
    const std::shared_ptr<PdfDocument> shared = m_view->sharedDocument();
    const quint64 generation = m_focusGeneration;
    // The watcher is the controller's child, so a result after its end is dropped.
    auto *watcher = new QFutureWatcher<PageText>(this);
    connect(watcher, &QFutureWatcher<PageText>::finished, this,
            [this, watcher, generation, shared, focus = *focus, pageIndex] {
                watcher->deleteLater();
                if (generation != m_focusGeneration || !m_view || m_view->sharedDocument() != shared)
                    return;
                markFocus(focus, pageIndex, watcher->result());
            });
    watcher->setFuture(QtConcurrent::run([shared, pageIndex] { return shared->pageText(pageIndex); }));
}

void PDFController::markFocus(const NarrationFocus &focus, int pageIndex, const PageText &text)
{
    // The listener turned away and the narration has not followed yet: the
    // sentence still spoken never takes the page back.
    if (m_turnedAway)
        return;
    if (text.isEmpty()) {
        // A page without text, said to be one: shown, with nothing to mark.
        m_view->followTransientMark(pageIndex, {}, spokenSentenceColor());
        refresh();
        return;
    }
    std::optional<TextRange> range = focus.source.sourceRange;
    if (!range)
        range = NarrationText::range(focus.source.text, text.text, 0);
    if (!range || range->lower < 0 || range->upper > text.text.size() || range->upper <= range->lower)
        return;
    const QList<QRectF> rects = text.lineRects(int(range->lower), int(range->upper));
    if (rects.isEmpty())
        return;
    // A page turned by listening is the narration's: it is not announced
    // over the voice reading it.
    m_view->followTransientMark(pageIndex, rects, spokenSentenceColor());
    refresh();
}
