/*
 * Builds the reader window and passes events between its parts: the document view, the toolbar,
 * listening, the translation pane and car mode. The document view reports the selection, the text
 * source and the controller through callbacks; these are kept in members, and updateToolbar
 * derives the toolbar from them. ReaderListening owns the player and the narration, and its
 * signals replace the narration bar and move the spoken sentence on the page and in the pane.
 * Translation requests for the pane pass through refreshBilingual, which is silent while the pane
 * is hidden. Closing goes through shutDown, whose work runs once, whether done or the destructor
 * calls it first.
 */
#include "LirabelUI/reader/widgets/ReaderView.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelPlatform/accessibility/SpokenAnnouncement.h"
#include "LirabelPlatform/concurrency/WhenFinished.h"
#include "LirabelUI/core/AppSettings.h"
#include "LirabelUI/core/ReadingLanguages.h"
#include "LirabelUI/core/widgets/ReadingWindow.h"
#include "LirabelUI/core/widgets/ScreenFit.h"
#include "LirabelUI/digests/DigestBookText.h"
#include "LirabelUI/digests/widgets/DigestPlaybackView.h"
#include "LirabelUI/digests/widgets/DigestView.h"
#include "LirabelUI/library/LibraryBook.h"
#include "LirabelUI/narration/widgets/NarrationBar.h"
#include "LirabelUI/reader/widgets/AnnotationActionsMenu.h"
#include "LirabelUI/reader/widgets/BilingualRefresh.h"
#include "LirabelUI/reader/widgets/PDFController.h"
#include "LirabelUI/reader/widgets/PDFReaderAnnotations.h"
#include "LirabelUI/reader/widgets/ReaderDriving.h"
#include "LirabelUI/reader/widgets/ReaderListening.h"
#include "LirabelUI/reader/widgets/ReaderToolbar.h"
#include "LirabelUI/reader/widgets/SplitReader.h"
#include "LirabelUI/reader/widgets/pdfview/PdfView.h"
#include "LirabelUI/stats/ReadingClock.h"
#include "LirabelUI/stats/ReadingStatsStore.h"
#include "LirabelUI/translation/BilingualPage.h"
#include "LirabelUI/translation/LanguageModelPassageEngine.h"
#include "LirabelUI/translation/SentenceTranslator.h"
#include "LirabelUI/translation/widgets/EmptyStateView.h"
#include "LirabelUI/translation/widgets/TranslationPane.h"
#include "LirabelUI/translation/widgets/TranslationPanel.h"

#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QSettings>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace {

// Makes a minimal book for callers that have just the file. The sign of the id decides the origin:
// -3 gives a local book, while 0 or 12 gives a calibre one.
LibraryBook bookOf(const ReadableFile &file)
{
    LibraryBook book;
    book.id = file.bookID;
    book.origin = file.bookID < 0 ? LibraryBook::Origin::local : LibraryBook::Origin::calibre;
    book.title = file.title;
    book.formats = { file.upperFormat() };
    return book;
}

} // namespace

// The file is copied rather than moved into the other constructor: bookOf reads it in the same
// argument list, and the order in which arguments are evaluated is not fixed.
ReaderView::ReaderView(ReadableFile file, ReaderServices services, QWidget *parent)
    : ReaderView(file, bookOf(file), std::move(services), parent)
{
}

// The order of construction matters: listening, the refresh, the toolbar and the save message
// exist before makeDocumentView, because the callbacks it hands to the PDF view use them all.
ReaderView::ReaderView(ReadableFile file, LibraryBook book, ReaderServices services, QWidget *parent)
    : QDialog(parent)
    , m_file(std::move(file))
    , m_book(std::move(book))
    , m_services(std::move(services))
{
    setWindowTitle(m_file.title);
    setWindowModality(Qt::WindowModal);
    ReadingWindow::expose(this);
    // As large as asked where the screen allows: a scaled screen is smaller.
    ScreenFit::setMinimumSize(this, QSize(minimumWidth, minimumHeight));
    setSizeGripEnabled(true);
    // Without the application's settings the reader keeps its own QSettings, so that defaults()
    // has an object to return in both cases.
    if (!m_services.settings)
        m_ownDefaults = std::make_unique<QSettings>();

    // The reading time is counted on the statistics' own clock, the one they
    // date their days by.
    if (m_services.stats) {
        // The clock's function holds a guarded pointer: if the statistics are destroyed before the
        // clock, it reads the system time instead of a dangling store.
        const QPointer<ReadingStatsStore> stats = m_services.stats;
        m_clock = new ReadingClock(
            stats, [stats] { return stats ? stats->now() : QDateTime::currentDateTime(); }, m_services.sleep, this);
    }
    m_listening = new ReaderListening(m_file, m_services.locations, m_services.settings,
        m_services.translator, m_services.translationCache, this);
    connect(m_listening, &ReaderListening::preparingChanged, this, &ReaderView::updateToolbar);
    connect(m_listening, &ReaderListening::narrationChanged, this, &ReaderView::narrationChanged);
    connect(m_listening, &ReaderListening::focusChanged, this, &ReaderView::focusChanged);
    // Chooses the sentences for the pane. While a sentence is being spoken they are the next 12 of
    // the narration, at once; otherwise they come from the page on screen. A format other than PDF
    // gives no future at all, and a PDF whose controller has not arrived gives an empty list.
    m_refresh = new BilingualRefresh(
        [this]() -> std::optional<QFuture<QList<NarrationSegment>>> {
            if (ReaderNarration *narration = m_listening->narration(); narration && narration->focus())
                return QtFuture::makeReadyFuture(narration->upcomingSegments(12));
            if (m_file.upperFormat() != QStringLiteral("PDF"))
                return std::nullopt;
            return m_controller ? m_controller->currentPageSegmentsAsync()
                                : QtFuture::makeReadyFuture(QList<NarrationSegment>());
        },
        this);

    m_announcement = new SpokenAnnouncement(this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_toolbar = new ReaderToolbar(this);
    layout->addWidget(m_toolbar);
    // Without the driving service m_driving stays null, which is why its later uses test it first.
    if (m_services.driving) {
        m_driving = new ReaderDriving(m_services.driving, m_services.settings, m_services.onDeviceTranslator,
            [this] { startDriving(); }, this);
        // The player is looked up at each call rather than passed once: it is null before
        // listening and is replaced when a new narration is made.
        m_driving->setListening([this] { return m_listening->player(); }, m_file.title);
        // Behind the car screen the reader's own listening starts nothing: one voice.
        connect(m_driving, &ReaderDriving::carScreenShownChanged, this, [this](bool shown) {
            if (m_narrationBar)
                m_narrationBar->setEnabled(!shown);
            // Back from the car: the page is where it stopped reading aloud.
            if (!shown && m_pdfReader)
                m_pdfReader->followCarMode();
            updateToolbar();
        });
        layout->addWidget(m_driving->offerInset());
    }
    m_saveMessage = new QLabel(this);
    // Plain text keeps QLabel from reading a file name or an error that contains angle brackets as
    // markup.
    m_saveMessage->setTextFormat(Qt::PlainText);
    m_saveMessage->setWordWrap(true);
    m_saveMessage->setContentsMargins(12, 6, 12, 6);
    m_saveMessage->setStyleSheet(QStringLiteral("color: #a04000; background: #fff1dc;"));
    m_saveMessage->hide();
    layout->addWidget(m_saveMessage);
    m_split = new SplitReader(makeDocumentView(), this);
    // The stored proportions are restored before the change signals are connected, so restoring
    // them does not write them back. On first use the fractions are 0.62 side by side and 0.68
    // stacked.
    m_split->setFractions(
        defaults().value(sideBySideKey(), 0.62).toDouble(), defaults().value(stackedKey(), 0.68).toDouble());
    // A window has no size class: the pane goes beside the page when the
    // reader is wider than tall, below it otherwise.
    m_split->setPrefersSideBySide(false);
    connect(m_split, &SplitReader::sideBySideFractionChanged, this,
        [this](double fraction) { defaults().setValue(sideBySideKey(), fraction); });
    connect(m_split, &SplitReader::stackedFractionChanged, this,
        [this](double fraction) { defaults().setValue(stackedKey(), fraction); });
    layout->addWidget(m_split, 1);
    // An empty layout holds the place below the split; narrationChanged puts the bar there when
    // listening starts.
    m_narrationInset = new QVBoxLayout;
    m_narrationInset->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(m_narrationInset);

    connect(m_toolbar, &ReaderToolbar::closeRequested, this, &QDialog::reject);
    connect(m_toolbar, &ReaderToolbar::translateRequested, this, &ReaderView::openTranslation);
    connect(m_toolbar, &ReaderToolbar::highlightRequested, this, &ReaderView::highlight);
    connect(m_toolbar, &ReaderToolbar::bilingualToggled, this, &ReaderView::toggleBilingual);
    connect(m_toolbar, &ReaderToolbar::drivingRequested, this, &ReaderView::startDriving);
    connect(m_toolbar, &ReaderToolbar::drivingLanguageChosen, this, &ReaderView::chooseDrivingLanguage);
    connect(m_toolbar, &ReaderToolbar::digestsRequested, this, &ReaderView::openDigests);
    connect(m_toolbar, &ReaderToolbar::listenRequested, this, &ReaderView::startListening);
    if (m_pdfReader)
        m_toolbar->addDocumentWidget(m_pdfReader->annotationMenu());
    if (m_services.settings) {
        connect(m_services.settings, &AppSettings::translationLanguageChanged, this,
            &ReaderView::translationLanguageChanged);
        connect(m_services.settings, &AppSettings::drivingLanguageChanged, this, &ReaderView::updateToolbar);
    }
    // Reading time counts while the application is in front. The m_shutDown test matters because
    // coming back to the application after the reader has closed would otherwise start the clock
    // again.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (!m_clock || m_shutDown)
            return;
        if (state == Qt::ApplicationActive)
            m_clock->start();
        else
            m_clock->stop();
    });
    updateToolbar();
}

ReaderView::~ReaderView()
{
    // Covers a reader deleted without being closed. It runs while the members and child objects
    // still exist; after done() it returns at once.
    shutDown();
}

QSettings &ReaderView::defaults() const
{
    return m_services.settings ? m_services.settings->defaults() : *m_ownDefaults;
}

QString ReaderView::noticeTitle(const ReadableFile &file)
{
    return L10n::string(QStringLiteral("Format %1$@"), file.format);
}

// Two formats are nested: the message about the format fills the first placeholder and the file's
// name, without its folder, the second. EPUB is compared in upper case, so "epub" gets its own
// message too.
QString ReaderView::noticeDescription(const ReadableFile &file)
{
    const QString message = file.upperFormat() == QStringLiteral("EPUB")
        ? L10n::string(
            QStringLiteral("La lecture des EPUB repose sur une bibliothèque de lecture extérieure, "
                           "disponible seulement sur iOS et iPadOS."))
        : L10n::string(QStringLiteral("Lirabel ne sait pas encore afficher le format %1$@."), file.format);
    return L10n::string(QStringLiteral("%1$@\n\nLe fichier est prêt sur l'appareil : %2$@"), message,
        QFileInfo(file.path()).fileName());
}

QWidget *ReaderView::makeDocumentView()
{
    // A format that cannot be shown returns here with m_pdfReader still null. Elsewhere that null
    // means there is no page: no annotation menu, no bilingual pane and no positions to flush.
    if (!LibraryBook::readerShowsFormat(m_file.format)) {
        const QIcon icon = QIcon::fromTheme(
            QStringLiteral("x-office-document"), style()->standardIcon(QStyle::SP_FileIcon));
        m_notice = new EmptyStateView(icon, noticeTitle(m_file), noticeDescription(m_file));
        m_notice->setContentsMargins(16, 16, 16, 16);
        return m_notice;
    }
    PDFReaderView::Callbacks callbacks;
    callbacks.onSelection = [this](const std::optional<QString> &text) {
        m_pdfSelection = text;
        updateToolbar();
    };
    callbacks.onController = [this](PDFController *controller) { pdfControllerArrived(controller); };
    // The text source can arrive after the window is built. Listening, digests and car mode stay
    // off the toolbar until then, hence the update, and a pane already open asks for its passage
    // again.
    callbacks.onNarrationSource = [this](PDFReaderView::NarrationSource source) {
        m_textSource = std::move(source);
        updateToolbar();
        refreshBilingual();
    };
    callbacks.onActivity = [this] { activity(); };
    // The choice is written under the key read just below, so the next reader opens with
    // annotations shown or hidden as they were left.
    callbacks.onAnnotationsVisibleChanged
        = [this](bool visible) { defaults().setValue(annotationsVisibleKey(), visible); };
    m_pdfReader = new PDFReaderView(m_file, m_services.locations, m_services.readerPreferences,
        defaults().value(annotationsVisibleKey(), true).toBool(), callbacks, m_services.markup,
        m_services.signatures);
    return m_pdfReader;
}

void ReaderView::pdfControllerArrived(PDFController *controller)
{
    m_controller = controller;
    // Listening may already be running when the controller arrives, so the current sentence is
    // shown now rather than at the next focus change.
    controller->showNarrationFocus(m_listening->focus());
    // A page the listener turns to while listening is never taken back by the
    // next sentence: the narration goes to it.
    connect(controller, &PDFController::pageTurnedAwayFromNarration, m_listening, &ReaderListening::moveTo);
    connect(controller, &PDFController::saveErrorChanged, this, &ReaderView::updateSaveMessage);
    // An error set before the connection above would have sent its signal to no one, so the
    // message is read once by hand.
    updateSaveMessage();
}

void ReaderView::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_driving)
        m_driving->installIntentHandlers();
    if (m_clock)
        m_clock->start();
    // The translator is shared with other screens' settings, so its languages are set again at
    // each showing: no fixed source language, and the target from the settings. Both are set
    // before the model status is refreshed.
    if (m_services.translator) {
        m_services.translator->setSourceLanguageCode(std::nullopt);
        if (m_services.settings)
            m_services.translator->setTargetLanguageCode(m_services.settings->translationLanguage());
        // A pair installed since the last look is offered again.
        m_services.translator->refreshModelStatus();
    }
    if (m_pdfReader)
        m_pdfReader->setFocus();
}

void ReaderView::done(int result)
{
    // Comes before QDialog::done, which hides the window, reports the result and may schedule its
    // deletion. The toolbar's close button and Escape both arrive here through reject().
    shutDown();
    QDialog::done(result);
}

void ReaderView::shutDown()
{
    if (m_shutDown)
        return;
    // Set before anything is stopped: signals sent by the stopping parts come back into this
    // class, and refreshBilingual and startDriving then do nothing.
    m_shutDown = true;
    if (m_driving)
        m_driving->disappeared();
    m_refresh->cancel();
    if (m_clock)
        m_clock->stop();
    // Nothing speaks once the reader is gone; the player writes the positions as it stops.
    m_listening->stop();
    // Blocks the interface, so it is entered just when a save is running or waiting. The running
    // save is awaited first, then the waiting one is tried again. The override cursor is a stack:
    // each set needs its restore.
    if (m_controller && (m_controller->isSaving() || m_controller->hasPendingSave())) {
        QApplication::setOverrideCursor(Qt::BusyCursor);
        m_controller->waitForSaves();
        m_controller->retryPendingSave();
        QApplication::restoreOverrideCursor();
    }
    // Last, after the stopped player has written its own positions.
    if (m_pdfReader)
        m_pdfReader->flushPositions();
}

void ReaderView::activity()
{
    if (m_clock) {
        m_clock->noteActivity();
        // A stopped clock starts again with the next activity, without waiting for the application
        // to be left and returned to.
        if (!m_clock->isRunning())
            m_clock->start();
    }
    refreshBilingual();
}

void ReaderView::refreshBilingual()
{
    if (!m_showingBilingual || !m_bilingual || m_shutDown)
        return;
    m_refresh->request();
}

void ReaderView::highlight(BookAnnotation::Tint tint)
{
    // Annotations are shown first, and the choice is stored: a highlight added while they are
    // hidden would not be seen.
    defaults().setValue(annotationsVisibleKey(), true);
    if (m_pdfReader)
        m_pdfReader->setAnnotationsVisible(true);
    const bool highlighted = m_controller && m_controller->highlightSelection(tint);
    // The selection is dropped here rather than when the view reports it, so "Traduire" and
    // "Surligner" leave the toolbar at once.
    m_pdfSelection.reset();
    updateToolbar();
    // The menu's button goes with the selection: the keys stay on the page
    // read rather than landing on whatever control follows it, once the menu
    // that asked for the highlight has given the focus back. Then the colour
    // is said: the page read again does not tell that anything happened.
    const QString done = highlighted
        ? L10n::string(QStringLiteral("Surligné en %1$@"), BookAnnotation::label(tint).toLower())
        : QString();
    QTimer::singleShot(0, this, [this, done] {
        if (m_pdfReader)
            m_pdfReader->pdfView()->setFocus(Qt::OtherFocusReason);
        m_announcement->announce(done);
    });
}

void ReaderView::toggleBilingual()
{
    // Hiding keeps the page and the pane for the next opening; just the running refresh is
    // cancelled.
    if (m_showingBilingual) {
        m_showingBilingual = false;
        m_refresh->cancel();
        m_split->setShowsSecondary(false);
        updateToolbar();
        return;
    }
    // Refused without a word to the toolbar: after sending its signal, the button sets its mark
    // back from the last state it was given.
    if (!m_services.translationCache)
        return;
    if (!m_bilingual) {
        const QString target = m_services.settings ? m_services.settings->translationLanguage() : QString();
        m_bilingual
            = new BilingualPage(m_services.translationCache, target, SentenceTranslator::engineID(), this);
        m_refresh->setPage(m_bilingual);
        m_pane = new TranslationPane(m_bilingual, m_services.onDeviceTranslator);
        // A pane made while listening runs takes the current sentence now; later ones reach it
        // through focusChanged.
        m_pane->setNarrationFocus(m_listening->focus());
        connect(m_pane, &TranslationPane::refreshRequested, this, &ReaderView::refreshBilingual);
        connect(m_pane, &TranslationPane::languageSelected, this, &ReaderView::selectTranslationLanguage);
        if (m_services.settings) {
            // "Traduire tout le livre" is offered only with a language model
            // configured. Its key is read on a worker: a locked keyring may
            // keep the keychain waiting for the user.
            whenFinished(QtConcurrent::run(
                             [recipe = m_services.settings->digestClientRecipe()] { return recipe.make(); }),
                m_pane,
                [pane = m_pane, usage = m_services.usage](
                    std::shared_ptr<const LanguageModel::LLMClient> client) {
                    // A null client leaves the pane without a passage engine. The recipe was
                    // copied from the settings before the worker started, so the worker does not
                    // touch the settings object.
                    if (client)
                        pane->setPassageEngine(
                            std::make_unique<LanguageModelPassageEngine>(std::move(client), usage));
                });
        }
        m_split->setSecondary(m_pane);
    }
    // Must be true before the request below, since refreshBilingual returns early while the pane
    // counts as hidden.
    m_showingBilingual = true;
    // Asked for before the pane shows: it opens waiting for the passage.
    refreshBilingual();
    m_split->setShowsSecondary(true);
    updateToolbar();
}

void ReaderView::selectTranslationLanguage(const QString &code)
{
    // Stores the choice and nothing more. The settings' change signal then leads to
    // translationLanguageChanged, so a language chosen in the pane, in the panel or elsewhere
    // takes the same path.
    if (m_services.settings)
        m_services.settings->setTranslationLanguage(code);
}

void ReaderView::translationLanguageChanged()
{
    // The settings need no null test here: this slot is connected just when they exist.
    const QString code = m_services.settings->translationLanguage();
    if (m_services.translator)
        m_services.translator->setTargetLanguageCode(code);
    if (m_bilingual)
        m_bilingual->setTargetLanguage(code);
    updateToolbar();
}

void ReaderView::startListening(ReaderNarration::Language language)
{
    if (!m_textSource)
        return;
    m_listening->start(*m_textSource, language);
}

void ReaderView::narrationChanged()
{
    // The keys follow the listening controls rather than falling on the
    // next control in line (the split's handle, the reader's "Fermer"):
    // onto play/pause as listening starts from "Écouter", back onto
    // "Écouter" as the bar closes. Each is given the keys before the other
    // goes, so the keys never pass elsewhere on the way.
    QWidget *keys = focusWidget();
    // Where the keys are is noted before updateToolbar, which hides the listen button once a
    // narration exists and would move the focus.
    const bool keysOnListen = keys && keys == m_toolbar->listenButton();
    // The member is emptied first, so that below it tells whether a new bar was made. On closing,
    // the old bar is set, the member stays null and the keys go back to "Écouter".
    NarrationBar *old = std::exchange(m_narrationBar, nullptr);
    const bool keysInOldBar = keys && old && old->isAncestorOf(keys);
    if (ReaderNarration *narration = m_listening->narration()) {
        m_narrationBar = new NarrationBar(
            m_listening->player(), narration, m_services.onDeviceTranslator, [this] { m_listening->close(); },
            this);
        m_narrationInset->addWidget(m_narrationBar);
        // A bar made while the car screen is up starts disabled, as carScreenShownChanged tells of
        // changes and not of the present state.
        m_narrationBar->setEnabled(!(m_driving && m_driving->carScreen()));
        m_narrationBar->show();
        if (keysOnListen || keysInOldBar)
            m_narrationBar->focusPlayback();
    }
    updateToolbar();
    // Comes after updateToolbar, which has just shown the button again: a hidden widget cannot
    // take the focus at once.
    if (keysInOldBar && !m_narrationBar)
        m_toolbar->listenButton()->setFocus(Qt::OtherFocusReason);
    if (old) {
        old->hide();
        // Deleted later, because this may run inside the old bar's own close callback, and
        // deleting it now would destroy the object whose code is still running.
        old->deleteLater();
    }
}

void ReaderView::focusChanged(const std::optional<NarrationFocus> &focus)
{
    if (m_controller)
        m_controller->showNarrationFocus(focus);
    if (m_pane)
        m_pane->setNarrationFocus(focus);
    // Comes after the pane has its new focus. When the narration is gone, the refresh falls back
    // to the page on screen.
    refreshBilingual();
}

QString ReaderView::bookLanguageTitle() const
{
    // The language is known once a narration has been prepared; until then the menu shows the
    // general title.
    if (const auto language = m_listening->language())
        return ReadingLanguages::displayName(*language, L10n::locale());
    return L10n::string(QStringLiteral("Langue originale"));
}

void ReaderView::openSheetDialog(QDialog *sheet)
{
    // open() returns at once, unlike exec(), so no caller is left to delete the dialog and it
    // deletes itself on closing. Callers may go on working while it shows.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    m_sheet = sheet;
    sheet->open();
}

void ReaderView::openTranslation()
{
    if (!m_services.translator || !m_pdfSelection || m_pdfSelection->isEmpty())
        return;
    // Copied before the panel opens: the selection may change or be cleared by then, and the
    // translation must be of the text that was asked for.
    const QString text = *m_pdfSelection;
    auto *panel = new TranslationPanel(
        m_services.translator, m_services.vocabulary, m_file.bookID, m_file.title, this);
    connect(panel, &TranslationPanel::languageSelected, this, &ReaderView::selectTranslationLanguage);
    openSheetDialog(panel);
    m_services.translator->translate(text);
}

void ReaderView::openDigests()
{
    if (!m_textSource || !m_services.settings || !m_services.digests)
        return;
    // The digest screen gets its own copy of the source, so a new text source arriving in the
    // reader does not change it under an open dialog.
    const DigestBookText::SegmentSource source = *m_textSource;
    auto *digests = new DigestView(
        m_file.bookID, m_file.title, std::nullopt, m_services.settings, m_services.digests, m_services.usage,
        m_services.locations, [source](DigestScope scope) { return DigestBookText::fromPDF(source, scope); },
        {}, this);
    openSheetDialog(digests);
}

void ReaderView::startDriving()
{
    // Also called by ReaderDriving through its callback, so a request that comes after closing is
    // ignored. The text source may still be empty and is passed on as it is.
    if (m_driving && !m_shutDown)
        m_driving->start(m_book, m_textSource, m_listening->language());
}

void ReaderView::chooseDrivingLanguage(const std::optional<QString> &language)
{
    // Stored before starting, so that car mode can read the new choice. No value means the book's
    // own language. Choosing a language also starts car mode.
    if (m_services.settings)
        m_services.settings->setDrivingLanguage(language);
    startDriving();
}

void ReaderView::updateSaveMessage()
{
    const QString message = m_controller ? m_controller->saveError() : QString();
    m_saveMessage->setText(message);
    // An empty error hides the line, so a save that succeeds after a failure takes the message
    // away once the error is cleared.
    m_saveMessage->setVisible(!message.isEmpty());
}

void ReaderView::updateToolbar()
{
    // The state is built anew from the members each time, so callers need not say what changed and
    // the order of events does not matter.
    ReaderToolbar::State state;
    // An empty selected text counts as no selection, the same test that openTranslation makes.
    state.hasSelection = m_pdfSelection && !m_pdfSelection->isEmpty();
    state.translateAvailable = m_services.translator != nullptr;
    // A file whose pages are not shown has no page to put side by side.
    state.bilingualAvailable = bool(m_services.translationCache) && m_pdfReader;
    state.showingBilingual = m_showingBilingual;
    state.hasTextSource = bool(m_textSource);
    state.drivingAvailable = m_driving != nullptr;
    if (m_services.settings)
        state.drivingLanguage = m_services.settings->drivingLanguage();
    // Matches what openDigests requires, so the item is not offered when pressing it would do
    // nothing.
    state.digestsAvailable = m_services.settings && m_services.digests;
    state.hasNarration = m_listening->narration() != nullptr;
    state.isPreparingNarration = m_listening->isPreparing();
    state.carModeShown = m_driving && m_driving->carScreen();
    state.bookLanguageTitle = bookLanguageTitle();
    if (m_services.settings)
        state.translationLanguageTitle
            = ReadingLanguages::displayName(m_services.settings->translationLanguage(), L10n::locale());
    m_toolbar->update(state);
}
