#pragma once

#include "LirabelUI/library/LibraryBook.h"

#include <QImage>
#include <QWidget>
#include <memory>

class CoverProvider;

// The cover of one book, filling the frame its container gives it; the
// book's title and first author stand in while there is no image. Loads once
// per book: a new book starts a new load, and a late answer for the previous
// book is dropped, so the view never shows another book's cover.
class CoverImage : public QWidget
{
    Q_OBJECT

public:
    // A view for book, keeping covers alive while it lives (null: placeholder only).
    CoverImage(const LibraryBook &book, std::shared_ptr<const CoverProvider> covers, QWidget *parent = nullptr);

    const LibraryBook &book() const { return m_book; }
    // Shows another book; a different id forgets the image and loads again.
    void setBook(const LibraryBook &book);
    // True once an image for the current book is shown.
    bool hasImage() const { return !m_image.isNull(); }
    // The corner radius of the clip.
    void setCornerRadius(qreal radius);

    // Paints a book's placeholder (title up to four lines, first author up to two) into rect.
    static void paintPlaceholder(QPainter &painter, const QRectF &rect, const LibraryBook &book,
        const QPalette &palette, const QFont &font);

signals:
    // The load for the current book has ended, with or without an image.
    void coverLoaded();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void load();

    LibraryBook m_book;
    std::shared_ptr<const CoverProvider> m_covers;
    QImage m_image;
    quint64 m_generation = 0;
    qreal m_radius = 8;
};
