/*
 * Draws the cards of the library grid and shows their badges' tooltips, keeping no state of its
 * own. Each paint and each tooltip request builds a fresh BookCard from the model's roles through
 * cardFor. The card then paints itself, or lists the badges whose rectangles helpEvent tests
 * against the pointer.
 */
#include "LirabelUI/library/widgets/LibraryGridDelegate.h"

#include "LirabelUI/library/widgets/BookCard.h"
#include "LirabelUI/library/widgets/LibraryGridModel.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace {

BookCard cardFor(const QModelIndex &index)
{
    const auto *model = qobject_cast<const LibraryGridModel *>(index.model());
    BookCard card;
    // The cast gives null for an index of another model, so a proxy between view and model would
    // yield default cards.
    if (!model)
        return card;
    card.book = model->book(index.row());
    card.cover = index.data(LibraryGridModel::CoverRole).value<QImage>();
    card.isOnDevice = index.data(LibraryGridModel::IsOnDeviceRole).toBool();
    const QVariant progression = index.data(LibraryGridModel::ProgressionRole);
    // Converting an invalid variant would give 0, which reads as a book at its start instead of
    // one without a progression.
    if (progression.isValid())
        card.progression = progression.toDouble();
    const QVariant importProgress = index.data(LibraryGridModel::ImportProgressRole);
    if (importProgress.isValid())
        card.importProgress = importProgress.toDouble();
    return card;
}

} // namespace

void LibraryGridDelegate::paint(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    cardFor(index).paint(*painter, option);
}

QSize LibraryGridDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return BookCard::size();
}

bool LibraryGridDelegate::helpEvent(
    QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (event->type() == QEvent::ToolTip && index.isValid()) {
        const BookCard card = cardFor(index);
        for (const BookCard::Badge badge : card.badges()) {
            if (BookCard::badgeRect(option.rect, badge).contains(event->pos())) {
                QToolTip::showText(event->globalPos(), BookCard::badgeToolTip(badge), view);
                return true;
            }
        }
        // Off the badges, the previous badge's text must go; returning true keeps the base class
        // from answering the request itself.
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}
