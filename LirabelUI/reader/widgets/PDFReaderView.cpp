/*
 * Assembles the reading screen of one PDF, chooses the page it opens at and keeps the reading
 * place saved. The book opens at once at the place the location store holds; the store's answer
 * about the server comes through a callback and may then move the page or only offer to. Page
 * changes reported by the view lead to saveLocation(), which skips an arrival at a page the server
 * gave. Annotation visibility is held here and handed on to the menu, the page drawings and the
 * controller's annotations. Deletions act on the open document first, then the controller saves it
 * in the background.
 */
#include "LirabelUI/reader/widgets/PDFReaderView.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelPlatform/pdf/PdfAnnotation.h"
#include "LirabelPlatform/pdf/PdfDocument.h"
#include "LirabelUI/reader/widgets/pdfview/PdfView.h"
#include "LirabelUI/reader/widgets/pdfview/PdfZoomActions.h"
#include "LirabelUI/core/ReadingLocation.h"
#include "LirabelUI/core/ReadingLocationStore.h"
#include "LirabelUI/core/widgets/ResumedElsewhereBar.h"
#include "LirabelUI/reader/PDFLocator.h"
#include "LirabelUI/reader/PDFMarkupNames.h"
#include "LirabelUI/reader/PDFMarkupStore.h"
#include "LirabelUI/reader/ReaderPreferencesStore.h"
#include "LirabelUI/reader/SignatureStore.h"
#include "LirabelUI/reader/widgets/AnnotationActionsMenu.h"
#include "LirabelUI/reader/widgets/DestructiveAlert.h"
#include "LirabelUI/reader/widgets/PDFController.h"
#include "LirabelUI/reader/widgets/PDFCoordinator.h"
#include "LirabelUI/reader/widgets/PDFMarkupPresentation.h"
#include "LirabelUI/reader/widgets/PDFNarrationSource.h"
#include "LirabelUI/reader/widgets/PDFPageBar.h"
#include "LirabelUI/reader/widgets/PDFReaderAnnotations.h"
#include "LirabelUI/reader/widgets/PDFResumePlace.h"
#include "LirabelUI/reader/widgets/PDFViewRepresentable.h"

#include <QAction>
#include <QCoreApplication>
#include <QPushButton>
#include <QVBoxLayout>

#include <limits>
#include <utility>

PDFReaderView::PDFReaderView(ReadableFile file, ReadingLocationStore *locations,
    ReaderPreferencesStore *preferences, bool annotationsVisible, Callbacks callbacks, PDFMarkupStore *markup,
    SignatureStore *signatures, QWidget *parent)
    : QWidget(parent)
    , m_file(std::move(file))
    , m_locations(locations)
    , m_preferences(preferences)
    , m_markup(markup)
    , m_signatures(signatures)
    , m_callbacks(std::move(callbacks))
    , m_annotationsVisible(annotationsVisible)
    , m_controller(new PDFController(this))
{
    setAccessibleName(m_file.title);
    PDFViewRepresentable representable;
    representable.url = m_file.path();
    // Without a store the place is empty, and the book opens with no initial page.
    const PDFResumePlace place
        = m_locations ? PDFResumePlace::of(*m_locations, m_file.bookID, m_file.format) : PDFResumePlace {};
    representable.initialPage = savedPage(place.location);
    // The opening page is remembered so that the page change reporting it does not count as a turn
    // by the user; with no saved place that page is 0.
    m_openedAtPage = representable.initialPage.value_or(0);
    // Kept for followServerPlace(), which weighs the server's time against car mode's.
    if (place.fromCarMode)
        m_openedAtCarPlace = place.location;
    // A later reading elsewhere replaced this computer's place: the way back is offered.
    if (place.replaced && savedPage(place.replaced) != representable.initialPage)
        m_serverPlaceWaiting = ServerMove { *place.location, place.replaced, false, false };
    representable.controller = m_controller;
    if (m_preferences)
        representable.preferences = m_preferences->preferences();
    // The test comes before saveLocation(), which clears m_pageFromServer. Opened at 11 and moved
    // by the server to 19, the arrival at 19 leaves m_turnedHere false; going on to 20 sets it.
    representable.onPageChange = [this] {
        const int page = m_controller->currentPage();
        if (page != m_pageFromServer && page != m_openedAtPage)
            m_turnedHere = true;
        // Written off the GUI thread at once (the store's queue), so a
        // crash a moment later keeps the page.
        saveLocation();
    };
    representable.onSelection = [this](const std::optional<QString> &text) {
        if (m_callbacks.onSelection)
            m_callbacks.onSelection(text);
    };
    representable.onTap = [this] { setChromeVisible(!m_chromeVisible); };
    m_coordinator = representable.makeCoordinator();
    m_view = representable.makeView(*m_coordinator, this);
    m_view->setFocusPolicy(Qt::StrongFocus);
    // The page is named after the book: "Page 12 sur 40, <title>".
    m_view->setAccessibleName(m_file.title);
    setFocusProxy(m_view);
    if (m_preferences) {
        // Preferences changed while the book is open are applied to the existing view, so the
        // document is not opened again.
        connect(m_preferences, &ReaderPreferencesStore::preferencesChanged, this,
            [this] { PDFViewRepresentable::apply(m_preferences->preferences(), m_view); });
    }

    // Stays empty without a markup store, and the page bar then adds no drawing button.
    std::function<void()> onDraw;
    if (m_markup) {
        m_presentation = new PDFMarkupPresentation(m_view, m_file.bookID, m_markup, m_signatures);
        m_presentation->setDrawingsShown(m_annotationsVisible);
        // Drawings count towards what the menu can erase, so the menu is updated when they change.
        connect(m_presentation, &PDFMarkupPresentation::drawingsChanged, this, &PDFReaderView::updateMenu);
        onDraw = [this] { startDrawing(); };
    }
    m_pageBar = new PDFPageBar(
        m_controller, [this] { saveLocation(); }, onDraw, this);
    // The zoom and "go to page" keys work wherever the focus is in the book.
    // The zoom keys work wherever the focus is in the reader, not on the page alone.
    m_view->zoomActions()->addTo(this);
    m_pageBar->addZoomButtons(*m_view->zoomActions());
    addAction(m_pageBar->goToPageAction());
    connect(m_pageBar->goToPageAction(), &QAction::triggered, this, [this] {
        // A tap may have hidden the bar, and a hidden field cannot take the focus, so the bar is
        // shown first.
        setChromeVisible(true);
        m_pageBar->focusPageField();
    });
    m_menu = new AnnotationActionsMenu([this] { deleteAll(); }, this);
    m_menu->setDeletionMessage(L10n::string(
        QStringLiteral(
            "Les surlignages, notes et dessins de « %1$@ » seront effacés définitivement. Les signatures "
            "seront conservées."),
        m_file.title));
    m_menu->setAnnotationsVisible(m_annotationsVisible);
    m_menu->hide(); // placed in the reader's toolbar, which re-parents it
    // The choice is applied here first, then passed to the owner. setAnnotationsVisible() does not
    // call the owner itself, so an owner calling it gets no echo.
    connect(m_menu, &AnnotationActionsMenu::visibilityRequested, this, [this](bool visible) {
        setAnnotationsVisible(visible);
        if (m_callbacks.onAnnotationsVisibleChanged)
            m_callbacks.onAnnotationsVisibleChanged(visible);
    });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_resumedBar = new ResumedElsewhereBar(this);
    layout->addWidget(m_resumedBar);
    // The stretch of 1 gives the page all the spare height; the two bars keep their own.
    layout->addWidget(m_view, 1);
    layout->addWidget(m_pageBar);

    PDFReaderAnnotations *annotations = m_controller->annotations();
    connect(annotations, &PDFReaderAnnotations::countChanged, this, &PDFReaderView::updateMenu);
    connect(annotations, &PDFReaderAnnotations::annotationToDeleteChanged, this, &PDFReaderView::askToDelete);
    connect(m_controller, &PDFController::pageCountChanged, this, &PDFReaderView::updatePageBar);
    // The server may answer before the document has its pages.
    connect(m_controller, &PDFController::pageCountChanged, this, [this] {
        // The waiting move is taken out before it is shown, so a later change of the page count
        // does not show it a second time.
        if (m_serverPlaceWaiting && m_controller->pageCount() > 0)
            showServerMove(*std::exchange(m_serverPlaceWaiting, std::nullopt));
    });
    // The view was made before these connections, so a signal sent in the meantime was missed; the
    // current state is read once here.
    updateMenu();
    updatePageBar();
    if (m_serverPlaceWaiting && m_controller->pageCount() > 0)
        showServerMove(*std::exchange(m_serverPlaceWaiting, std::nullopt));
    // Comes last, because an answer given at once already needs the resume bar and the controller.
    followServerPlace();
}

void PDFReaderView::followServerPlace()
{
    if (!m_locations)
        return;
    // The book is already open at this computer's place; the server's
    // answer, if it comes in time, moves it or offers its place.
    m_locations->resolve(m_file.bookID, m_file.format,
        [self = QPointer(this)](const ReadingLocationStore::ServerAnswer &answer) {
            // The reader may be closed before the answer comes, in which case self is null.
            // Without a server place the book stays where it is.
            if (!self || !answer.server)
                return;
            // Opened at car mode's place: the server's counts only when read later still,
            // and car mode's place is then the way back.
            std::optional<ReadingLocation> replaced = answer.replaced;
            // At equal times car mode's place wins; only a strictly later server place goes
            // further.
            if (const auto &car = self->m_openedAtCarPlace) {
                if (answer.server->location.updatedAt <= car->updatedAt)
                    return;
                replaced = car;
            }
            using Verdict = PlaceConflict::Verdict;
            // Any other verdict leaves the page alone. An adopted place becomes a mere offer once
            // the user has turned a page here.
            if (answer.verdict == Verdict::adoptServer || answer.verdict == Verdict::offerServer)
                self->showServerMove({ answer.server->location, replaced,
                    answer.verdict == Verdict::offerServer || self->m_turnedHere, answer.fromThisComputer });
        });
}

void PDFReaderView::showServerMove(const ServerMove &move)
{
    // With no pages yet neither a range check nor a turn is possible; the move waits for
    // pageCountChanged, and a newer one replaces it.
    if (m_controller->pageCount() == 0) {
        m_serverPlaceWaiting = move;
        return;
    }
    // Page indexes start at 0, so in a document of 40 pages a saved 39 is the last one accepted
    // and 40 is ignored.
    const std::optional<int> page = savedPage(move.server);
    if (!page || *page >= m_controller->pageCount())
        return;
    // Shown counting from 1: index 11 reads as page 12.
    const QString pageNumber = QString::number(*page + 1);
    // A page the reader turned to here is never taken away: the server's is offered.
    if (move.offerOnly) {
        if (*page == m_controller->currentPage())
            return;
        // m_pageFromServer is not set on this path, so following the offer is saved like any page
        // the user goes to.
        m_resumedBar->present(
            L10n::string(QStringLiteral("La page %1$@ a été lue sur un autre appareil."), pageNumber),
            L10n::string(QStringLiteral("Aller à la page %1$@"), pageNumber),
            [this, page] { m_controller->goTo(*page); });
        return;
    }
    // The mark is set only when the page will really change; otherwise no arrival would use it up
    // and a later visit could go unsaved. It is set before goTo() in case the change is reported
    // during the call.
    if (m_controller->currentPage() != *page) {
        m_pageFromServer = page;
        m_controller->goTo(*page);
    }
    // Without a place of its own here (a book never opened on this
    // computer), there is no way back to offer.
    const std::optional<int> back = savedPage(move.replaced);
    // No way back is offered when there is no usable former page, when it lies past the end of the
    // document, or when it is the page just reached.
    if (move.fromThisComputer || !back || *back >= m_controller->pageCount() || *back == *page) {
        // This computer's own place, kept by the server when its file was lost.
        m_resumedBar->present(move.fromThisComputer
                ? L10n::string(
                    QStringLiteral("Repris à la page %1$@, la dernière que le serveur a gardée."), pageNumber)
                : L10n::string(
                    QStringLiteral("Repris à la page %1$@, lue sur un autre appareil."), pageNumber),
            QString(), {});
        return;
    }
    // Going back is not marked as a server move, so the page returned to is saved as the user's
    // own place.
    m_resumedBar->present(
        L10n::string(QStringLiteral("Repris à la page %1$@, lue sur un autre appareil."), pageNumber),
        L10n::string(QStringLiteral("Revenir à la page %1$@"), QString::number(*back + 1)),
        [this, back] { m_controller->goTo(*back); });
}

PDFReaderView::~PDFReaderView()
{
    // The location store must still exist here, since a place not yet written is flushed through
    // it.
    flushPositions();
}

// Reads a location as a zero-based page index. A missing location, an unreadable locator or a
// negative number gives none.
std::optional<int> PDFReaderView::savedPage(const std::optional<ReadingLocation> &location)
{
    if (!location)
        return std::nullopt;
    const auto page = PDFLocator::page(location->locator);
    // The upper bound is checked before the conversion below, so a huge saved number is refused
    // and does not wrap to another page.
    if (!page || *page < 0 || *page > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(*page);
}

void PDFReaderView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A widget gets a show event each time it is shown again; the owner is to receive the
    // controller and the narration source once.
    if (m_appeared)
        return;
    m_appeared = true;
    controllerAppeared();
    if (m_callbacks.onNarrationSource) {
        // std::function copies what it holds, so the source is shared: the copies use the same
        // object, which lives as long as one of them.
        auto source = std::make_shared<PDFNarrationSource>(m_file.path(), m_controller);
        m_callbacks.onNarrationSource(
            [source](std::optional<int> fromPage, int limit) { return (*source)(fromPage, limit); });
    }
}

void PDFReaderView::controllerAppeared()
{
    PDFReaderAnnotations *annotations = m_controller->annotations();
    // The flag goes first because refresh() hides or shows according to it. The owner receives the
    // controller after that, with the count already made.
    annotations->setIsVisible(m_annotationsVisible);
    annotations->refresh();
    m_controller->setOnActivity(m_callbacks.onActivity);
    if (m_callbacks.onController)
        m_callbacks.onController(m_controller);
}

void PDFReaderView::setChromeVisible(bool visible)
{
    if (visible == m_chromeVisible)
        return;
    m_chromeVisible = visible;
    updatePageBar();
}

void PDFReaderView::updatePageBar()
{
    // Needs both conditions: a document without pages has no bar, even when the chrome is shown.
    m_pageBar->setVisible(m_chromeVisible && m_controller->pageCount() > 0);
}

void PDFReaderView::setAnnotationsVisible(bool visible)
{
    // Done before the early return, so the menu agrees with the value asked for even when nothing
    // else changes.
    m_menu->setAnnotationsVisible(visible);
    if (visible == m_annotationsVisible)
        return;
    m_annotationsVisible = visible;
    if (m_presentation)
        m_presentation->setDrawingsShown(visible);
    // setIsVisible() only stores the flag; the refresh() after it changes the pages.
    m_controller->annotations()->setIsVisible(visible);
    m_controller->annotations()->refresh();
}

void PDFReaderView::updateMenu()
{
    // Page drawings are kept beside the PDF, not in it, yet clearing takes them too.
    const bool hasDrawings = m_markup && !m_markup->markedPages(m_file.bookID).isEmpty();
    m_menu->setHasAnnotations(m_controller->annotations()->count() > 0 || hasDrawings);
}

void PDFReaderView::saveLocation()
{
    // The exchange below uses the server's mark up at the first call, whatever the page. With 19
    // marked, arriving at 19 saves nothing; moving on to 20 finds no mark and saves.
    if (!m_locations)
        return;
    // Arriving at the server's place is not a page the user turned to here.
    if (std::exchange(m_pageFromServer, std::nullopt) == m_controller->currentPage())
        return;
    ReadingLocation location;
    // The zero-based index as text, the form savedPage() reads back.
    location.locator = QString::number(m_controller->currentPage());
    location.progression = m_controller->progress();
    // Places are compared by this time to find the later reading, so it is taken in UTC.
    location.updatedAt = QDateTime::currentDateTimeUtc();
    m_locations->save(location, m_file.bookID, m_file.format);
}

void PDFReaderView::followCarMode()
{
    if (!m_locations)
        return;
    // Looked up again, since car mode may have moved on after the book was opened. The book stays
    // put if the place is not car mode's or lies past the last page.
    const PDFResumePlace place = PDFResumePlace::of(*m_locations, m_file.bookID, m_file.format);
    const std::optional<int> page = savedPage(place.location);
    // The turn saves the page as the reader's own, later than car mode's.
    if (place.fromCarMode && page && *page < m_controller->pageCount())
        m_controller->goTo(*page);
}

void PDFReaderView::flushPositions()
{
    // The store is flushed at most once from here, so a call made before closing leaves the
    // destructor nothing to do.
    if (m_flushed || !m_locations)
        return;
    m_flushed = true;
    m_locations->flushNow();
}

QString PDFReaderView::deletionMessage(const std::optional<QString> &contents)
{
    // Drawings go together for the whole page, hence a message of their own; other annotations are
    // quoted.
    if (contents && *contents == PDFMarkupNames::markup)
        return L10n::string(
            QStringLiteral("Les dessins regroupés sur cette page seront effacés définitivement. Les "
                           "notes, surlignages et signatures seront conservés."));
    // Long notes are cut to 200 characters to keep the alert small; an annotation without contents
    // shows an empty quote.
    return L10n::string(QStringLiteral("Seule cette annotation sera effacée définitivement.\n\n%1$@"),
        contents ? contents->left(200) : QString());
}

void PDFReaderView::askToDelete()
{
    PDFReaderAnnotations *annotations = m_controller->annotations();
    const auto annotation = annotations->annotationToDelete();
    // The same signal announces that the question is over, for instance after the deletion went
    // through, so an alert still open is closed.
    if (!annotation) {
        if (m_deleteAlert)
            m_deleteAlert->close();
        return;
    }
    // One alert at a time: the open one keeps the annotation it was opened for.
    if (m_deleteAlert)
        return;
    const std::optional<QString> contents
        = annotation->contents.isEmpty() ? std::nullopt : std::optional<QString>(annotation->contents);
    // The alert answers after this method has returned, and the annotation to delete may be
    // cleared by then, so the answer works on its own copy.
    const PdfAnnotation target = *annotation;
    // On confirmation the presentation reloads last, as deleting a drawing also clears that page
    // in the markup store. On cancelling, the pending annotation is dropped so that the next click
    // can ask again.
    m_deleteAlert = DestructiveAlert::open(
        window(), L10n::string(QStringLiteral("Effacer cette annotation ?")), deletionMessage(contents),
        [this, target] {
            m_controller->annotations()->deleteAnnotation(target, m_file.bookID, m_markup);
            m_controller->saveInBackground();
            if (m_presentation)
                m_presentation->reload();
        },
        [this] { m_controller->annotations()->setAnnotationToDelete(std::nullopt); });
}

void PDFReaderView::startDrawing()
{
    if (!m_presentation)
        return;
    // Drawing while annotations are hidden would leave the strokes unseen, so they are switched on
    // first. The owner is told only if this changes something, which is why the test precedes the
    // assignment.
    if (!m_annotationsVisible && m_callbacks.onAnnotationsVisibleChanged)
        m_callbacks.onAnnotationsVisibleChanged(true);
    m_annotationsVisible = true;
    m_menu->setAnnotationsVisible(true);
    m_presentation->setDrawingsShown(true);
    m_controller->annotations()->setIsVisible(true);
    m_controller->annotations()->refresh();
    // Drawing starts last, once earlier drawings and annotations are visible again.
    m_presentation->setPresented(true);
}

void PDFReaderView::deleteAll()
{
    // Clears the stored drawings along with the annotations, so the reload must follow it; before
    // it, the old drawings would still be read.
    m_controller->annotations()->deleteAll(m_file.bookID, m_markup);
    if (m_presentation)
        m_presentation->reload();
    m_controller->saveInBackground();
}
