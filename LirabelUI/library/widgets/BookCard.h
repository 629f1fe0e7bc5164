#pragma once

#include "LirabelUI/library/LibraryBook.h"

#include <QImage>
#include <QRect>
#include <QString>

#include <optional>

class QPainter;
class QStyleOptionViewItem;

// One cell of the library grid: the cover with its badges, the reading
// progress, the title and the first author. A pure presentation of the
// values it is given; the grid's delegate paints it.
struct BookCard {
    LibraryBook book;
    QImage cover; // null: the placeholder is drawn
    bool isOnDevice = false; // the downloaded badge
    std::optional<double> progression; // none hides the progress bar
    std::optional<double> importProgress; // the copy of a book being imported, from 0 to 1

    enum class Badge { conversion, audiobook, onDevice };

    // The card's size in the grid.
    static QSize size() { return { 150, 290 }; }
    // The badges shown, in the order top trailing, bottom leading, bottom trailing.
    QList<Badge> badges() const;
    // The badge's help text ("Conversion nécessaire avant lecture", …).
    static QString badgeToolTip(Badge badge);
    // True from 0.995 on: the bar turns green and reads "Livre terminé".
    bool isFinished() const { return progression && *progression >= 0.995; }
    // "Livre terminé" or "Lu à 50 pour cent"; empty without a progression.
    QString progressLabel() const;
    // "Importation : 40 pour cent"; empty when the book is not being imported.
    QString importLabel() const;
    // What a screen reader says of the card.
    QString accessibleText() const;

    // The cover's rectangle inside a card drawn at rect.
    static QRect coverRect(const QRect &rect);
    // The badge's rectangle inside a card drawn at rect.
    static QRect badgeRect(const QRect &rect, Badge badge);

    // Paints the card; a cover of exactly the cover frame's size is drawn as
    // it is (see roundedCover), any other is scaled and clipped.
    void paint(QPainter &painter, const QStyleOptionViewItem &option) const;

    // The corner radius of the cover frame.
    static constexpr qreal coverRadius = 6;
    // The image with its corners cut round, as the card shows it; made once
    // per cover, off the GUI thread, so painting needs no clip.
    static QImage roundedCover(const QImage &image);

private:
    void paintBadgesAndText(QPainter &painter, const QStyleOptionViewItem &option) const;
};
