#pragma once

#include "LirabelUI/library/LibraryBook.h"
#include "LirabelUI/library/widgets/BookDetailView.h"
#include "LirabelUI/library/widgets/OptionalItemSheet.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class BookPreparation;
class CompactToolButton;
class CoverProvider;
class LibraryGridModel;
class LibraryGridView;
class LibraryImporter;
class PickedBooksLanding;
class QAction;
class QButtonGroup;
class QHBoxLayout;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QToolButton;
class ReadingLocationStore;
class ReadingStatsStore;
class RowLabelFit;
class ServerUnreachableLine;
class UnifiedLibrary;

// The window's main screen: the unified library as a grid of book cards,
// with the source picker, search, sort, count, imports, removal and the
// book sheet. It keeps only view state; lists, counts and messages are read
// from the library whenever it tells of a change.
class LibraryView : public QWidget
{
    Q_OBJECT

public:
    // Makes the preparation of the book whose sheet opens; the sheet takes ownership.
    using PreparationFactory = std::function<BookPreparation *(const LibraryBook &book)>;

    // A screen over library (kept by the caller); locations and stats may be null.
    LibraryView(UnifiedLibrary *library, ReadingLocationStore *locations, ReadingStatsStore *stats,
        PreparationFactory makePreparation, QWidget *parent = nullptr);
    // Closes the open sheet and its reading screen first, while this screen
    // can still take their last signals (reading time, positions).
    ~LibraryView() override;

    // The cover source, replaced when a connection is applied (may be null).
    void setCovers(std::shared_ptr<const CoverProvider> covers);
    // The positions store, replaced when a connection is applied.
    void setLocations(ReadingLocationStore *locations);
    // Opens a ready file from the book sheet (reader or audiobook screen).
    void setReaderPresenter(BookDetailView::ReaderPresenter presenter);
    // Runs after each dismissal of a book sheet.
    void setOnBookClosed(std::function<void()> action) { m_onBookClosed = std::move(action); }
    // Adds a button of the window's own at the end of the toolbar (the settings).
    void addToolbarAction(QAction *action);

    // Opens the book sheet of book, as a click on its card does; for a book
    // still being imported, once it is in the library.
    void select(const LibraryBook &book);
    // The open book sheet, if any.
    BookDetailView *bookSheet() const;
    // Adds the two importer entries to menu: files, or one audiobook folder.
    // Returns the files entry.
    QAction *addImportEntries(QMenu *menu);
    // Imports picked files and folders into the on-device library.
    void importPaths(const QStringList &paths);
    // Asks for confirmation, then removes the book from the device.
    void confirmRemoval(const LibraryBook &book);

    LibraryGridView *grid() const { return m_grid; }
    LibraryGridModel *gridModel() const { return m_model; }

    // The line told when the server cannot be reached, with "Réessayer".
    ServerUnreachableLine *serverUnreachableLine() const { return m_unreachable; }

signals:
    void vocabularyRequested();
    void statsRequested();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    ServerUnreachableLine *m_unreachable = nullptr;
    QWidget *buildToolbar();
    // The pages shown instead of the grid, made on first use.
    QWidget *errorPage();
    QWidget *emptyPage();
    void refresh();
    void loadFirstPageIfEmpty();
    void refreshStreak();
    void showContextMenu(const QPoint &pos);
    // Opens the sheet asked for while its book was being imported, once it is recorded.
    void selectWhenImported();

    UnifiedLibrary *m_library;
    QPointer<ReadingStatsStore> m_stats;
    PreparationFactory m_makePreparation;
    LibraryImporter *m_importer;
    std::shared_ptr<const CoverProvider> m_covers;
    BookDetailView::ReaderPresenter m_presenter;
    std::function<void()> m_onBookClosed;

    QHBoxLayout *m_toolbarRow = nullptr;
    // The toolbar's buttons, in the order they give up their labels for room.
    QList<CompactToolButton *> m_labelsGivenUp;
    RowLabelFit *m_labelFit = nullptr;
    QWidget *m_sourcePicker = nullptr;
    QButtonGroup *m_sources = nullptr;
    QLineEdit *m_search = nullptr;
    QToolButton *m_statsButton = nullptr;
    QWidget *m_sortBox = nullptr;
    QComboBox *m_sort = nullptr;
    QStackedWidget *m_pages = nullptr;
    QWidget *m_gridPage = nullptr;
    QWidget *m_errorPage = nullptr;
    QWidget *m_emptyPage = nullptr;
    QLabel *m_errorMessage = nullptr;
    QLabel *m_emptyTitle = nullptr;
    QLabel *m_emptyText = nullptr;
    QPushButton *m_emptyAdd = nullptr;
    LibraryGridView *m_grid = nullptr;
    LibraryGridModel *m_model = nullptr;
    QProgressBar *m_loadingMore = nullptr;
    QLabel *m_overlay = nullptr;
    QLabel *m_count = nullptr;
    OptionalItemSheet<LibraryBook> m_sheet;
    std::optional<qint64> m_selectWhenImported;
    PickedBooksLanding *m_pickedBooks = nullptr;
};
