#pragma once

#include "LirabelUI/library/LibraryBook.h"
#include "LirabelUI/library/ReadableFile.h"
#include "LirabelUI/library/widgets/OptionalItemSheet.h"

#include <QDialog>

#include <functional>
#include <memory>

class BookPreparation;
class CoverImage;
class CoverProvider;
class QVBoxLayout;

// The book sheet: cover and metadata, the one control that gets the book
// onto the device (download, or conversion on the server first) with its
// progress, the button that opens the ready file, then the files,
// description and details. Opening goes through a presenter the window
// supplies (reader screen, or the audiobook screen for "AUDIOBOOK").
class BookDetailView : public QDialog
{
    Q_OBJECT

public:
    // Builds the reading dialog for a ready file; the sheet shows it window-modal.
    using ReaderPresenter
        = std::function<QDialog *(const ReadableFile &file, const LibraryBook &book, QWidget *parent)>;

    // A sheet over preparation (kept by the caller, or parented here); covers may be null.
    BookDetailView(BookPreparation *preparation, std::shared_ptr<const CoverProvider> covers,
        std::function<void()> onFormatAdded, QWidget *parent = nullptr);

    BookPreparation *preparation() const { return m_preparation; }
    void setReaderPresenter(ReaderPresenter presenter) { m_presenter = std::move(presenter); }
    // The file being read, while the reading dialog is open.
    const std::optional<ReadableFile> &reading() const { return m_reading.value(); }
    // Opens a ready file through the presenter.
    void open(const QString &url, const QString &format);

private:
    void buildHeader(QVBoxLayout *column);
    void rebuildActions();
    void rebuildFiles();
    void phaseChanged();
    // The user's own start: the file opens once this preparation is ready.
    void startAndOpen();

    BookPreparation *m_preparation;
    std::shared_ptr<const CoverProvider> m_covers;
    std::function<void()> m_onFormatAdded;
    ReaderPresenter m_presenter;
    QWidget *m_actions = nullptr;
    QWidget *m_files = nullptr;
    bool m_openWhenReady = false;
    OptionalItemSheet<ReadableFile> m_reading;
};
