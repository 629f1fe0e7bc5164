#pragma once

#include "LirabelUI/core/NarrationSegment.h"
#include "LirabelUI/core/ReadingLocation.h"
#include "LirabelUI/library/ReadableFile.h"

#include <QFuture>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class AnnotationActionsMenu;
class PDFController;
class PDFCoordinator;
class PDFMarkupPresentation;
class PDFMarkupStore;
class PDFPageBar;
class PdfView;
#include <QMessageBox>
class ReaderPreferencesStore;
class ReadingLocationStore;
class ResumedElsewhereBar;
class SignatureStore;
struct ReadingLocation;

// One PDF book inside the reader: opened at its place (PDFResumePlace), a
// position saved at every page change, the page bar, the annotation menu and
// the delete alert. Hands the controller, the selection, a narration source and reading
// activity up to the reader screen.
class PDFReaderView : public QWidget
{
    Q_OBJECT
public:
    // Gathers narration segments on a worker, from a page (none: the page on screen).
    using NarrationSource
        = std::function<QFuture<QList<NarrationSegment>>(std::optional<int> fromPage, int limit)>;

    struct Callbacks {
        std::function<void(const std::optional<QString> &)> onSelection;
        std::function<void(PDFController *)> onController;
        std::function<void(NarrationSource)> onNarrationSource;
        std::function<void()> onActivity;
        // The annotation visibility was changed here (menu, drawing button).
        std::function<void(bool)> onAnnotationsVisibleChanged;
    };

    PDFReaderView(ReadableFile file, ReadingLocationStore *locations, ReaderPreferencesStore *preferences,
        bool annotationsVisible, Callbacks callbacks, PDFMarkupStore *markup = nullptr,
        SignatureStore *signatures = nullptr, QWidget *parent = nullptr);
    ~PDFReaderView() override;

    // The page a saved position opens at: its locator as a whole decimal number; none otherwise.
    static std::optional<int> savedPage(const std::optional<ReadingLocation> &location);

    PDFController *controller() const { return m_controller; }
    PdfView *pdfView() const { return m_view; }
    PDFPageBar *pageBar() const { return m_pageBar; }
    // The bar that tells the reader moved to a page read on another device.
    ResumedElsewhereBar *resumedElsewhereBar() const { return m_resumedBar; }
    // The annotation menu the reader places in its toolbar.
    AnnotationActionsMenu *annotationMenu() const { return m_menu; }
    // The page drawings over the document; none without a drawing store.
    PDFMarkupPresentation *markupPresentation() const { return m_presentation; }
    // Shows the annotations and turns page drawing on (the page bar's drawing button).
    void startDrawing();
    // The delete alert while it is shown.
    QMessageBox *deleteAlert() const { return m_deleteAlert; }

    bool isChromeVisible() const { return m_chromeVisible; }
    void setChromeVisible(bool visible);

    // The reader's stored visibility changed: shows or hides the user's annotations.
    void setAnnotationsVisible(bool visible);
    bool annotationsVisible() const { return m_annotationsVisible; }

    // Saves the position of the page on screen now (every page change does).
    void saveLocation();
    // Goes to the page car mode read the book aloud to, when that is the
    // book's place now (PDFResumePlace): the car screen over the reader closed.
    void followCarMode();

    // Pushes the pending positions at once (the view is going away); runs once.
    void flushPositions();

    // The delete alert's message for an annotation's contents.
    static QString deletionMessage(const std::optional<QString> &contents);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void controllerAppeared();
    // A place read later on another device: the view moves there and offers
    // this computer's place back, or only offers it (offerOnly).
    struct ServerMove {
        ReadingLocation server;
        std::optional<ReadingLocation> replaced;
        bool offerOnly = false;
        // The server's place is this computer's own record (its file was lost).
        bool fromThisComputer = false;
    };
    // Asks the server for its place of this book and settles it with this
    // computer's (ReadingLocationStore::resolve).
    void followServerPlace();
    void showServerMove(const ServerMove &move);
    void askToDelete();
    void deleteAll();
    void updateMenu();
    void updatePageBar();

    ReadableFile m_file;
    QPointer<ReadingLocationStore> m_locations;
    QPointer<ReaderPreferencesStore> m_preferences;
    QPointer<PDFMarkupStore> m_markup;
    QPointer<SignatureStore> m_signatures;
    Callbacks m_callbacks;
    bool m_annotationsVisible = true;
    bool m_chromeVisible = true;
    bool m_appeared = false;
    bool m_flushed = false;
    PDFController *m_controller = nullptr;
    std::unique_ptr<PDFCoordinator> m_coordinator;
    PdfView *m_view = nullptr;
    PDFPageBar *m_pageBar = nullptr;
    ResumedElsewhereBar *m_resumedBar = nullptr;
    // The page the server's place moved the view to, not to be pushed back as ours.
    std::optional<int> m_pageFromServer;
    std::optional<ServerMove> m_serverPlaceWaiting;
    int m_openedAtPage = 0;
    // Car mode's place, when the book opened there (PDFResumePlace).
    std::optional<ReadingLocation> m_openedAtCarPlace;
    // The reader turned pages here since the book opened.
    bool m_turnedHere = false;
    AnnotationActionsMenu *m_menu = nullptr;
    PDFMarkupPresentation *m_presentation = nullptr;
    QPointer<QMessageBox> m_deleteAlert;
};
