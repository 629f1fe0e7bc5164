#pragma once

#include "LirabelUI/core/NarrationFocus.h"
#include "LirabelUI/library/LibraryBook.h"
#include "LirabelUI/library/ReadableFile.h"
#include "LirabelUI/narration/ReaderNarration.h"
#include "LirabelUI/reader/BookAnnotation.h"
#include "LirabelUI/reader/widgets/PDFReaderView.h"
#include "LirabelUI/reader/widgets/ReaderServices.h"

#include <QDialog>
#include <QPointer>

#include <memory>
#include <optional>

class BilingualPage;
class BilingualRefresh;
class NarrationBar;
class PDFController;
class QLabel;
class QSettings;
class QVBoxLayout;
class ReaderDriving;
class ReaderListening;
class ReaderToolbar;
class ReadingClock;
class SpokenAnnouncement;
class SplitReader;
class TranslationPane;

// The reader: one book file in a window-modal sheet. A PDF is shown page by
// page with the translation pane beside or below it, the toolbar and the
// narration bar; any other format shows a notice. Closing it stops listening,
// writes what is pending and waits for a save in progress.
class ReaderView : public QDialog
{
    Q_OBJECT
public:
    static constexpr int minimumWidth = 700;
    static constexpr int minimumHeight = 800;

    // book is the library entry handed to driving mode.
    ReaderView(ReadableFile file, LibraryBook book, ReaderServices services, QWidget *parent = nullptr);
    // A reader whose library entry is made from the file (its id, title and format).
    ReaderView(ReadableFile file, ReaderServices services, QWidget *parent = nullptr);
    ~ReaderView() override;

    // The notice's title and description for a format the reader does not show.
    static QString noticeTitle(const ReadableFile &file);
    static QString noticeDescription(const ReadableFile &file);

    // The stored settings and their keys.
    static QString sideBySideKey() { return QStringLiteral("lirabel.bilingual.sideBySide"); }
    static QString stackedKey() { return QStringLiteral("lirabel.bilingual.stacked"); }
    static QString annotationsVisibleKey() { return QStringLiteral("lirabel.annotations.visible"); }

    const ReadableFile &file() const { return m_file; }
    ReaderToolbar *toolbar() const { return m_toolbar; }
    PDFReaderView *pdfReader() const { return m_pdfReader; }
    QWidget *notice() const { return m_notice; }
    SplitReader *split() const { return m_split; }
    ReaderListening *listening() const { return m_listening; }
    // Car mode, when the services have a driving mode.
    ReaderDriving *driving() const { return m_driving; }
    BilingualPage *bilingualPage() const { return m_bilingual; }
    BilingualRefresh *bilingualRefresh() const { return m_refresh; }
    TranslationPane *translationPane() const { return m_pane; }
    NarrationBar *narrationBar() const { return m_narrationBar; }
    QLabel *saveMessage() const { return m_saveMessage; }
    ReadingClock *clock() const { return m_clock; }
    QDialog *openSheet() const { return m_sheet; }
    std::optional<QString> pdfSelection() const { return m_pdfSelection; }
    bool showingBilingual() const { return m_showingBilingual; }
    bool hasTextSource() const { return bool(m_textSource); }

    // The toolbar's actions.
    void highlight(BookAnnotation::Tint tint);
    void toggleBilingual();
    void startListening(ReaderNarration::Language language);
    void openTranslation();
    void openDigests();
    void startDriving();
    // Stores the car-mode listening language (none: the book's own), then starts driving.
    void chooseDrivingLanguage(const std::optional<QString> &language);
    // "Langue originale", or the name of the language listening was prepared in.
    QString bookLanguageTitle() const;

    // Asks for a rebuild of the bilingual page (when it is shown).
    void refreshBilingual();

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    QWidget *makeDocumentView();
    void pdfControllerArrived(PDFController *controller);
    void activity();
    void focusChanged(const std::optional<NarrationFocus> &focus);
    void narrationChanged();
    void translationLanguageChanged();
    void selectTranslationLanguage(const QString &code);
    void updateToolbar();
    void updateSaveMessage();
    void openSheetDialog(QDialog *sheet);
    void shutDown();
    QSettings &defaults() const;

    ReadableFile m_file;
    LibraryBook m_book;
    ReaderServices m_services;
    std::unique_ptr<QSettings> m_ownDefaults;
    ReaderToolbar *m_toolbar = nullptr;
    QLabel *m_saveMessage = nullptr;
    SplitReader *m_split = nullptr;
    QVBoxLayout *m_narrationInset = nullptr;
    PDFReaderView *m_pdfReader = nullptr;
    QWidget *m_notice = nullptr;
    ReadingClock *m_clock = nullptr;
    ReaderListening *m_listening = nullptr;
    ReaderDriving *m_driving = nullptr;
    BilingualRefresh *m_refresh = nullptr;
    BilingualPage *m_bilingual = nullptr;
    TranslationPane *m_pane = nullptr;
    NarrationBar *m_narrationBar = nullptr;
    SpokenAnnouncement *m_announcement = nullptr;
    QPointer<PDFController> m_controller;
    QPointer<QDialog> m_sheet;
    std::optional<QString> m_pdfSelection;
    std::optional<PDFReaderView::NarrationSource> m_textSource;
    bool m_showingBilingual = false;
    bool m_shutDown = false;
};
