#include "LirabelUI/library/widgets/LibraryGridView.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelUI/core/widgets/ActivatableRows.h"
#include "LirabelUI/library/widgets/BookCard.h"
#include "LirabelUI/library/widgets/LibraryGridDelegate.h"
#include "LirabelUI/library/widgets/LibraryGridModel.h"

#include <QFocusEvent>
#include <QItemSelectionModel>
#include <QTimer>

LibraryGridView::LibraryGridView(QWidget *parent)
    : QListView(parent)
    , m_rangeTimer(new QTimer(this))
{
    setViewMode(QListView::IconMode);
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    setUniformItemSizes(true);
    setWrapping(true);
    setFlow(QListView::LeftToRight);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setGridSize(BookCard::size() + QSize(16, 20));
    setItemDelegate(new LibraryGridDelegate(this));
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    setAccessibleName(L10n::string(QStringLiteral("Bibliothèque")));
    ActivatableRows::install(this);
    m_rangeTimer->setSingleShot(true);
    m_rangeTimer->setInterval(0);
    connect(m_rangeTimer, &QTimer::timeout, this, &LibraryGridView::checkRange);
}

void LibraryGridView::setGridModel(LibraryGridModel *model)
{
    m_model = model;
    setModel(model);
    connect(model, &QAbstractItemModel::rowsInserted, this, &LibraryGridView::scheduleRangeCheck);
    connect(model, &QAbstractItemModel::modelReset, this, &LibraryGridView::scheduleRangeCheck);
    connect(model, &LibraryGridModel::needsPreparation, this, &LibraryGridView::scheduleRangeCheck);
    // Books that arrive while the keys are on the bare grid (the empty
    // library's page gave it the focus as the first import came in): the
    // keys land on a book, shown and read, as a Tab into the grid does.
    connect(model, &QAbstractItemModel::rowsInserted, this, &LibraryGridView::landOnABook);
    connect(model, &QAbstractItemModel::modelReset, this, &LibraryGridView::landOnABook);
    scheduleRangeCheck();
}

void LibraryGridView::focusInEvent(QFocusEvent *event)
{
    QListView::focusInEvent(event);
    // Reached from the keyboard, the grid is on a book, which a screen reader
    // then reads: Qt only does so before the grid's first current book, not
    // after a reload took it away.
    if (event->reason() != Qt::MouseFocusReason)
        landOnABook();
}

void LibraryGridView::landOnABook()
{
    if (hasFocus() && !currentIndex().isValid() && m_model && m_model->rowCount() > 0)
        selectionModel()->setCurrentIndex(m_model->index(0), QItemSelectionModel::NoUpdate);
}

std::pair<int, int> LibraryGridView::visibleRows() const
{
    if (!m_model || m_model->rowCount() == 0)
        return { -1, -1 };
    const QRect area = viewport()->rect();
    const QSize grid = gridSize();
    // The first visible cell is at the top left; scan the grid's cells along
    // the bottom edge backwards for the last one, rows being uniform.
    int first = -1;
    for (int y = 1; y < std::min(area.height(), grid.height() + 1) && first < 0; y += 8) {
        const QModelIndex at = indexAt(QPoint(grid.width() / 2, y));
        if (at.isValid())
            first = at.row();
    }
    if (first < 0)
        first = indexAt(QPoint(1, 1)).row();
    if (first < 0)
        return { -1, -1 };
    int last = first;
    const int rows = m_model->rowCount();
    for (int row = first; row < rows; ++row) {
        const QRect cell = visualRect(m_model->index(row));
        if (cell.top() >= area.bottom())
            break;
        last = row;
    }
    return { first, last };
}

void LibraryGridView::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    scheduleRangeCheck();
}

void LibraryGridView::scrollContentsBy(int dx, int dy)
{
    QListView::scrollContentsBy(dx, dy);
    scheduleRangeCheck();
}

void LibraryGridView::scheduleRangeCheck()
{
    m_rangeTimer->start();
}

void LibraryGridView::paintEvent(QPaintEvent *event)
{
    QListView::paintEvent(event);
    if (m_painted)
        return;
    m_painted = true;
    if (m_rangeAfterPaint)
        m_rangeTimer->start();
}

void LibraryGridView::checkRange()
{
    // A shown grid is checked after its first frame: what the check starts
    // (covers decoded on workers, the cards' reading positions) cannot be
    // in that frame, so the frame does not wait for it.
    if (!m_painted && isVisible()) {
        m_rangeAfterPaint = true;
        return;
    }
    const auto [first, last] = visibleRows();
    if (first < 0 || !m_model)
        return;
    // One row of cards past the bottom edge is fetched ahead.
    const int perRow = std::max(1, viewport()->width() / std::max(1, gridSize().width()));
    m_model->prepare(first, last + perRow);
    emit visibleRangeChanged(first, last);
}
