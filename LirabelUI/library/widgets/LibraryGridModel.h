#pragma once

#include "LirabelUI/library/LibraryBook.h"

#include <QAbstractListModel>
#include <QHash>
#include <QImage>
#include <QSet>

#include <memory>
#include <optional>

class CoverProvider;
class ReadingLocationStore;
class UnifiedLibrary;

// The books of the unified library's current source as rows of the grid.
// Progressions and covers are fetched only for the rows the view says are
// visible (prepare()), never while painting; covers are decoded off the GUI
// thread and kept per book id, so a row never shows another book's cover.
class LibraryGridModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        BookRole = Qt::UserRole + 1,
        IsOnDeviceRole,
        ProgressionRole, // double, or invalid when there is none
        CoverRole, // QImage, invalid until loaded
        ImportProgressRole, // double from 0 to 1 while the book's file is being imported, else invalid
    };

    LibraryGridModel(UnifiedLibrary *library, ReadingLocationStore *locations, QObject *parent = nullptr);

    // Swaps the cover source (after a new connection); covers are fetched again.
    void setCovers(std::shared_ptr<const CoverProvider> covers);
    // Swaps the positions store; progressions are read again.
    void setLocations(ReadingLocationStore *locations);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    LibraryBook book(int row) const { return m_books.value(row); }
    // The row of the book with that id; -1 when it is not shown.
    int rowOf(qint64 bookID) const { return m_rows.value(bookID, -1); }
    // True for the card of a book whose file is still being imported.
    bool isImporting(int row) const;

    // Reads the progressions again when the rows are next prepared (after reading).
    void forgetProgressions();
    // Fetches what rows first..last need: their progression and their cover.
    void prepare(int first, int last);
    // The progression of a prepared row; none before prepare() or without one.
    std::optional<double> progression(int row) const;
    // The number of cover requests started so far.
    int coverRequests() const { return m_coverRequests; }

    // The cover size decoded for the grid: the card's cover frame.
    static QSize coverSize();

signals:
    // What the visible rows show must be fetched again: the view prepares them.
    void needsPreparation();
    // A cover arrived for one book (decoded or not an image).
    void coverArrived(qint64 bookID);

private:
    // Where a card's progression is kept: the book and its library.
    static QString progressionKey(const LibraryBook &book);
    void reloadBooks();
    // The current source's books, with the one being imported first on the device.
    QList<LibraryBook> shownBooks() const;
    void importProgressChanged();
    void setBooks(QList<LibraryBook> books);
    // Follows the places store's moves and its going.
    void followLocations();

    UnifiedLibrary *m_library;
    ReadingLocationStore *m_locations;
    std::shared_ptr<const CoverProvider> m_covers;
    QList<LibraryBook> m_books;
    std::optional<qint64> m_importingID;
    QHash<qint64, int> m_rows; // book id -> row
    // By book and library: two libraries' books may share a number.
    QHash<QString, std::optional<double>> m_progressions;
    QHash<qint64, QImage> m_images;
    QSet<qint64> m_requested;
    quint64 m_coverGeneration = 0;
    int m_coverRequests = 0;
};
