/*
 * Serves the books of the unified library's current source as rows, and loads progressions and
 * covers for them on demand. Library signals lead to reloadBooks, which picks the smallest model
 * change that fits and emits needsPreparation. The view answers by calling prepare with its
 * visible rows; prepare fills the caches that data reads, and dataChanged then repaints the row.
 * Covers arrive in two asynchronous steps, fetching and then decoding on a worker, and a
 * generation counter discards those asked of an earlier provider.
 */
#include "LirabelUI/library/widgets/LibraryGridModel.h"
#include "LirabelPlatform/concurrency/WhenFinished.h"

#include "LirabelUI/core/ReadingLocationStore.h"
#include "LirabelUI/library/CoverProvider.h"
#include "LirabelUI/library/UnifiedLibrary.h"
#include "LirabelUI/library/widgets/BookCard.h"

#include <QtConcurrent>

LibraryGridModel::LibraryGridModel(UnifiedLibrary *library, ReadingLocationStore *locations, QObject *parent)
    : QAbstractListModel(parent)
    , m_library(library)
    , m_locations(locations)
{
    connect(library, &UnifiedLibrary::contentChanged, this, &LibraryGridModel::reloadBooks);
    connect(library, &UnifiedLibrary::sourceChanged, this, &LibraryGridModel::reloadBooks);
    connect(library, &UnifiedLibrary::importProgressChanged, this, &LibraryGridModel::importProgressChanged);
    followLocations();
    setBooks(shownBooks());
}

QList<LibraryBook> LibraryGridModel::shownBooks() const
{
    QList<LibraryBook> books = m_library->books();
    // The book being imported belongs to the device's list, so any other source shows its books
    // unchanged.
    if (m_library->source() != UnifiedLibrary::Source::onDevice)
        return books;
    // Shown whatever the search: the user has just asked for this book.
    if (const std::optional<LibraryBook> importing = m_library->importingBook())
        books.prepend(*importing);
    return books;
}

bool LibraryGridModel::isImporting(int row) const
{
    // m_importingID is set only while the device is the source, so the same id in another library
    // is not taken for the import.
    return m_importingID && row >= 0 && row < m_books.size() && m_books.at(row).id == *m_importingID;
}

void LibraryGridModel::importProgressChanged()
{
    if (const int row = m_importingID ? m_rows.value(*m_importingID, -1) : -1; row >= 0)
        emit dataChanged(index(row), index(row), { ImportProgressRole });
}

QString LibraryGridModel::progressionKey(const LibraryBook &book)
{
    // Book 12 of a library whose folder name is "Romans" gets "Romans:12"; a book without a source
    // gets ":12".
    return (book.source ? book.source->folderName() : QString()) + QLatin1Char(':')
        + QString::number(book.id);
}

// Replaces the rows with the two indexes derived from them, m_importingID and m_rows. Once a view
// is attached, it must run between the begin and end calls of an insertion or a reset, as in
// reloadBooks; the constructor calls it before any view can know the model.
void LibraryGridModel::setBooks(QList<LibraryBook> books)
{
    m_books = std::move(books);
    const std::optional<LibraryBook> importing = m_library->importingBook();
    m_importingID = importing && m_library->source() == UnifiedLibrary::Source::onDevice
        ? std::optional<qint64>(importing->id)
        : std::nullopt;
    m_rows.clear();
    m_rows.reserve(m_books.size());
    for (int row = 0; row < m_books.size(); ++row)
        m_rows.insert(m_books.at(row).id, row);
}

void LibraryGridModel::setCovers(std::shared_ptr<const CoverProvider> covers)
{
    m_covers = std::move(covers);
    // Replies still on their way carry the old number and are dropped on arrival. Clearing
    // m_requested as well lets prepare ask the new provider for the same books.
    ++m_coverGeneration;
    m_images.clear();
    m_requested.clear();
    if (!m_books.isEmpty())
        emit dataChanged(index(0), index(int(m_books.size()) - 1), { CoverRole });
    emit needsPreparation();
}

void LibraryGridModel::setLocations(ReadingLocationStore *locations)
{
    // Without this, the old store's later destruction would run the lambda of followLocations and
    // set the pointer to the new store to null.
    if (m_locations)
        disconnect(m_locations, nullptr, this, nullptr);
    m_locations = locations;
    followLocations();
    forgetProgressions();
}

void LibraryGridModel::followLocations()
{
    if (!m_locations)
        return;
    connect(m_locations, &QObject::destroyed, this, [this] { m_locations = nullptr; });
    // A place moved by another computer's later reading: the card says where the book now opens.
    connect(m_locations, &ReadingLocationStore::placeMoved, this, &LibraryGridModel::forgetProgressions);
}

void LibraryGridModel::forgetProgressions()
{
    m_progressions.clear();
    // The rows keep their last painted progression until prepare reads the new one and reports it.
    emit needsPreparation();
}

void LibraryGridModel::reloadBooks()
{
    QList<LibraryBook> books = shownBooks();
    // Progressions may have moved since the rows were shown; read them again.
    m_progressions.clear();
    const qsizetype old = m_books.size();
    // True when the old rows are an unchanged prefix of the new list, as when a further page
    // arrives. With 50 rows and 80 books, rows 50 to 79 are inserted, and the view keeps its
    // scroll position and current book, which a reset would lose.
    const bool appended = books.size() > old && std::equal(m_books.cbegin(), m_books.cend(), books.cbegin());
    if (appended) {
        beginInsertRows({}, int(old), int(books.size()) - 1);
        setBooks(std::move(books));
        endInsertRows();
        // IsOnDeviceRole is computed from the library at each call, so its answer may change while
        // the books compare equal; the old rows are announced for that role.
        if (old > 0)
            emit dataChanged(index(0), index(int(old) - 1), { IsOnDeviceRole });
    } else if (books == m_books) {
        if (!m_books.isEmpty())
            emit dataChanged(index(0), index(int(m_books.size()) - 1), { IsOnDeviceRole });
    } else {
        beginResetModel();
        setBooks(std::move(books));
        endResetModel();
    }
    emit needsPreparation();
}

QSize LibraryGridModel::coverSize()
{
    return BookCard::coverRect(QRect(QPoint(0, 0), BookCard::size())).size();
}

int LibraryGridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_books.size());
}

std::optional<double> LibraryGridModel::progression(int row) const
{
    if (row < 0 || row >= m_books.size())
        return std::nullopt;
    // A row not yet prepared and a book without a progression both give nullopt here; only
    // contains on the hash tells them apart, as prepare does.
    return m_progressions.value(progressionKey(m_books[row]));
}

QVariant LibraryGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_books.size())
        return {};
    const LibraryBook &book = m_books[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        return book.title;
    case Qt::AccessibleTextRole: {
        // The spoken text takes the import's progress live from the library, and leaves the cover
        // empty because text has no use for it.
        const std::optional<double> imported
            = isImporting(index.row()) ? std::optional(m_library->importProgress()) : std::nullopt;
        return BookCard { book, {}, data(index, IsOnDeviceRole).toBool(),
            m_progressions.value(progressionKey(book)), imported }
            .accessibleText();
    }
    case ImportProgressRole:
        return isImporting(index.row()) ? QVariant(m_library->importProgress()) : QVariant();
    case BookRole:
        return QVariant::fromValue(book);
    case IsOnDeviceRole:
        // The mark only makes sense for a Calibre book; in the device's own list it would be true
        // of the books as a matter of course.
        return m_library->source() == UnifiedLibrary::Source::calibre && m_library->isOnDevice(book);
    case ProgressionRole: {
        const auto value = m_progressions.value(progressionKey(book));
        return value ? QVariant(*value) : QVariant();
    }
    case CoverRole: {
        const auto found = m_images.constFind(book.id);
        return found == m_images.cend() ? QVariant() : QVariant(*found);
    }
    default:
        return {};
    }
}

// A cover scaled, cut and rounded to the card's frame, off the GUI thread,
// so that painting is a plain copy.
static QImage cardCover(const QByteArray &bytes)
{
    const QImage image = QImage::fromData(bytes);
    if (image.isNull())
        return image;
    // The image is scaled until it covers the frame, then the overflow is cut equally on both
    // sides. For a frame of 100 by 150, a 600 by 600 image becomes 150 by 150, and the copy starts
    // at x = 25.
    const QSize size = LibraryGridModel::coverSize();
    const QImage filled = image.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    const QPoint corner((filled.width() - size.width()) / 2, (filled.height() - size.height()) / 2);
    return BookCard::roundedCover(filled.copy(QRect(corner, size)));
}

void LibraryGridModel::prepare(int first, int last)
{
    // The view may ask for rows past the end, as it fetches ahead. With no books, last becomes -1
    // and the loop does not run.
    first = std::max(first, 0);
    last = std::min(last, int(m_books.size()) - 1);
    for (int row = first; row <= last; ++row) {
        const LibraryBook &book = m_books.at(row);
        // A missing progression is stored too, as nullopt, so the store is asked once per book
        // until the cache is cleared.
        if (const QString key = progressionKey(book); !m_progressions.contains(key)) {
            m_progressions.insert(
                key, m_locations ? m_locations->latest(book.id, book.source) : std::nullopt);
            emit dataChanged(index(row), index(row), { ProgressionRole });
        }
        if (!m_covers || m_requested.contains(book.id))
            continue;
        // Marked before the reply and left marked if it fails: a book without a usable cover is
        // not asked for again until setCovers.
        m_requested.insert(book.id);
        ++m_coverRequests;
        // The callbacks outlive this loop and perhaps the row list, so they take the id by value
        // and not the reference to the book.
        const qint64 id = book.id;
        const quint64 generation = m_coverGeneration;
        // The model may go (the window closing) while a cover is fetched: each
        // step comes back only while it lives, so no work is started on a
        // thread pool that the quitting application has already torn down.
        whenResultReady(m_covers->cover(book), this, [this, id, generation](const QByteArray &bytes) {
            if (generation != m_coverGeneration)
                return;
            whenResultReady(
                QtConcurrent::run(cardCover, bytes), this, [this, id, generation](const QImage &image) {
                    if (generation != m_coverGeneration)
                        return;
                    if (!image.isNull())
                        m_images.insert(id, image);
                    // The row is looked up again by id, since a reload may have moved or removed
                    // the book meanwhile; its image stays cached either way.
                    if (const int row = m_rows.value(id, -1); row >= 0)
                        emit dataChanged(index(row), index(row), { CoverRole });
                    // Emitted for an unreadable image as well, so that a listener waiting for this
                    // book is not left waiting.
                    emit coverArrived(id);
                });
        });
    }
}
