/*
 * Draws one card of the library grid and supplies the words that go with it. The painting goes
 * from the outside in: the selection frame, the cover, then the badges, the progress bar, the
 * title and the author, each line of text placed under the one before. Badges are worked out once
 * in badges(), which serves both the drawing and the spoken text, while coverRect gives the frame
 * that the cover, the badges and the text all measure from. Progress values may be missing or not
 * finite, and are checked before they become a width or a number.
 */
#include "LirabelUI/library/widgets/BookCard.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelUI/library/widgets/CoverImage.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionViewItem>

#include <cmath>

namespace {

constexpr int badgeSize = 26;
constexpr int margin = 5;

QColor accent(const QPalette &palette)
{
    return palette.color(QPalette::Highlight);
}

// Draws a filled disc, then a symbol in strokes placed by their distance from its centre. The
// outer save and restore keep the pen and brush from leaking into the card's text.
void paintBadge(QPainter &painter, const QRect &rect, BookCard::Badge badge)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QPen stroke(Qt::black, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    const QRectF r = QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPointF c = r.center();
    switch (badge) {
    case BookCard::Badge::conversion: {
        painter.setBrush(QColor(0xF5, 0xC5, 0x18));
        painter.drawEllipse(r);
        painter.setPen(stroke);
        painter.setBrush(Qt::NoBrush);
        const QRectF arc(c.x() - 6, c.y() - 6, 12, 12);
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock.
        // The two arcs run from 30 to 180 degrees and from 210 to 360, which leaves a gap of 30
        // degrees before each.
        painter.drawArc(arc, 30 * 16, 150 * 16);
        painter.drawArc(arc, 210 * 16, 150 * 16);
        // The strokes start where the arcs do: at 30 degrees on a radius of 6, x is 5.2 and y is 3
        // above the centre. The other is the same point turned by half a circle.
        painter.drawLine(QPointF(c.x() + 5.2, c.y() - 3), QPointF(c.x() + 5.2, c.y() - 7));
        painter.drawLine(QPointF(c.x() - 5.2, c.y() + 3), QPointF(c.x() - 5.2, c.y() + 7));
        break;
    }
    case BookCard::Badge::audiobook: {
        painter.setBrush(QColor(255, 255, 255, 210));
        painter.drawEllipse(r);
        painter.setPen(stroke);
        painter.setBrush(Qt::NoBrush);
        painter.drawArc(QRectF(c.x() - 7, c.y() - 7, 14, 14), 0, 180 * 16);
        painter.setBrush(Qt::black);
        painter.drawRoundedRect(QRectF(c.x() - 8, c.y() - 1, 4, 7), 1.5, 1.5);
        painter.drawRoundedRect(QRectF(c.x() + 4, c.y() - 1, 4, 7), 1.5, 1.5);
        break;
    }
    case BookCard::Badge::onDevice: {
        painter.setBrush(QColor(0x34, 0xC7, 0x59));
        painter.drawEllipse(r);
        QPen white(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(white);
        // The shaft and both slanted strokes end at the same point, 5 below the centre, which
        // makes an arrow pointing down.
        painter.drawLine(QPointF(c.x(), c.y() - 6), QPointF(c.x(), c.y() + 5));
        painter.drawLine(QPointF(c.x() - 4.5, c.y() + 0.5), QPointF(c.x(), c.y() + 5));
        painter.drawLine(QPointF(c.x() + 4.5, c.y() + 0.5), QPointF(c.x(), c.y() + 5));
        break;
    }
    }
    painter.restore();
}

} // namespace

// Conversion and audiobook exclude each other, so a card has two badges at most. A book with no
// formats at all gets no conversion badge, since there would be nothing to convert.
QList<BookCard::Badge> BookCard::badges() const
{
    QList<Badge> shown;
    if (!book.isAudiobook() && !book.formats.isEmpty() && book.readableFormats().isEmpty())
        shown.append(Badge::conversion);
    if (book.isAudiobook())
        shown.append(Badge::audiobook);
    if (isOnDevice)
        shown.append(Badge::onDevice);
    return shown;
}

QString BookCard::badgeToolTip(Badge badge)
{
    switch (badge) {
    case Badge::conversion:
        return L10n::string(QStringLiteral("Conversion nécessaire avant lecture"));
    case Badge::audiobook:
        return L10n::string(QStringLiteral("Livre audio"));
    case Badge::onDevice:
        return L10n::string(QStringLiteral("Téléchargé sur l'appareil"));
    }
    return {};
}

QString BookCard::progressLabel() const
{
    if (!progression)
        return {};
    if (isFinished())
        return L10n::string(QStringLiteral("Livre terminé"));
    // The finite check comes first because clamping does not catch NaN, and casting NaN to an
    // integer is undefined. The fraction is cut, not rounded: 0.994 reads as 99, and from 0.995
    // the finished text above takes over.
    const double percent = std::isfinite(*progression) ? std::clamp(*progression * 100, 0.0, 100.0) : 0.0;
    return L10n::string(QStringLiteral("Lu à %1$@ pour cent"), QString::number(static_cast<int>(percent)));
}

QString BookCard::importLabel() const
{
    if (!importProgress)
        return {};
    const double percent
        = std::isfinite(*importProgress) ? std::clamp(*importProgress * 100, 0.0, 100.0) : 0.0;
    return L10n::string(
        QStringLiteral("Importation : %1$@ pour cent"), QString::number(static_cast<int>(percent)));
}

// Both progress texts are spoken when both values are set, although the card has room for one bar
// and draws the import.
QString BookCard::accessibleText() const
{
    QStringList parts { book.title };
    if (!book.authors.isEmpty())
        parts.append(book.authors.first());
    for (const Badge badge : badges())
        parts.append(badgeToolTip(badge));
    if (progression)
        parts.append(progressLabel());
    if (importProgress)
        parts.append(importLabel());
    return parts.join(QStringLiteral(", "));
}

QRect BookCard::coverRect(const QRect &rect)
{
    // A cover is two wide by three high. The grid's card of 150 by 290 gives a width of 142 and a
    // height of 213, starting 4 in from the corner.
    const int width = rect.width() - 8;
    return QRect(rect.left() + 4, rect.top() + 4, width, width * 3 / 2);
}

QRect BookCard::badgeRect(const QRect &rect, Badge badge)
{
    const QRect cover = coverRect(rect);
    switch (badge) {
    case Badge::conversion:
        // QRect::right() is the last column inside, hence the + 1. On a card at 0,0 the cover ends
        // at column 145, so the badge starts at 145 - 5 - 26 + 1 = 115 and ends at 140, leaving 5
        // columns free.
        return QRect(cover.right() - margin - badgeSize + 1, cover.top() + margin, badgeSize, badgeSize);
    case Badge::audiobook:
        return QRect(cover.left() + margin, cover.bottom() - margin - badgeSize + 1, badgeSize, badgeSize);
    case Badge::onDevice:
        return QRect(cover.right() - margin - badgeSize + 1, cover.bottom() - margin - badgeSize + 1,
            badgeSize, badgeSize);
    }
    return {};
}

void BookCard::paint(QPainter &painter, const QStyleOptionViewItem &option) const
{
    const QRect rect = option.rect;
    const QPalette &palette = option.palette;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (option.state & QStyle::State_HasFocus || option.state & QStyle::State_Selected) {
        painter.setPen(QPen(accent(palette), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect).adjusted(1, 1, -1, -1), 8, 8);
    }

    const QRect cover = coverRect(rect);
    // The local cover is the frame and this->cover the image. The match is by size alone, so an
    // image of exactly this size must already have been through roundedCover to show round
    // corners.
    if (this->cover.size() == cover.size()) {
        // Already cut to the frame with its corners rounded: a plain copy, no
        // clip to rasterize, keeps a scrolling frame well under 16 ms.
        painter.drawImage(cover.topLeft(), this->cover);
        paintBadgesAndText(painter, option);
        painter.restore();
        return;
    }
    QPainterPath clip;
    clip.addRoundedRect(QRectF(cover), coverRadius, coverRadius);
    // A second save, so that the clip ends with the cover; the text lies below the frame and would
    // otherwise be cut away.
    painter.save();
    painter.setClipPath(clip);
    if (cover.isValid() && !this->cover.isNull()) {
        // Scales until the frame is full and lets the clip remove the excess. An image of 600 by
        // 800 in a frame of 142 by 213 becomes 159.75 by 213, and about 9 are lost on each side.
        const QSizeF scaled = QSizeF(this->cover.size()).scaled(cover.size(), Qt::KeepAspectRatioByExpanding);
        const QRectF target(cover.center().x() - scaled.width() / 2 + 0.5,
            cover.center().y() - scaled.height() / 2 + 0.5, scaled.width(), scaled.height());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, this->cover);
    } else {
        CoverImage::paintPlaceholder(painter, cover, book, palette, option.font);
    }
    painter.restore();
    paintBadgesAndText(painter, option);
    painter.restore();
}

QImage BookCard::roundedCover(const QImage &image)
{
    QImage rounded(image.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels; the corners that the brush never reaches must be made
    // transparent.
    rounded.fill(Qt::transparent);
    QPainter painter(&rounded);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The image becomes the fill of the rounded shape. A texture brush starts at 0,0, as the shape
    // does, so the picture is not shifted, and its edge is smoothed where a clip would leave
    // steps.
    painter.setBrush(QBrush(image));
    painter.drawRoundedRect(QRectF(rounded.rect()), coverRadius, coverRadius);
    // A hairline edge, so that a white first page does not melt into the grid.
    painter.setPen(QPen(QColor(0, 0, 0, 60), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rounded.rect()).adjusted(0.5, 0.5, -0.5, -0.5), coverRadius, coverRadius);
    painter.end();
    return rounded;
}

void BookCard::paintBadgesAndText(QPainter &painter, const QStyleOptionViewItem &option) const
{
    const QRect rect = option.rect;
    const QPalette &palette = option.palette;
    const QRect cover = coverRect(rect);
    for (const Badge badge : badges())
        paintBadge(painter, badgeRect(rect, badge), badge);

    // From here y is the top of the next free line and moves down only for what is really drawn,
    // so a card without a bar or a second title line closes the gap.
    int y = cover.bottom() + 7;
    // The copy of a book being imported shows where reading progress would.
    const std::optional<double> bar = importProgress ? importProgress : progression;
    if (bar) {
        const QRectF track(cover.left(), y, cover.width(), 4);
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette.color(QPalette::Mid));
        painter.drawRoundedRect(track, 2, 2);
        QRectF filled = track;
        // A value of 0.5 fills 71 of 142; a value that is not finite fills nothing.
        filled.setWidth(track.width() * (std::isfinite(*bar) ? std::clamp(*bar, 0.0, 1.0) : 0.0));
        // Green is for finished reading only; an import bar keeps the accent colour even when the
        // book itself was read to the end.
        painter.setBrush(!importProgress && isFinished() ? QColor(0x34, 0xC7, 0x59) : accent(palette));
        painter.drawRoundedRect(filled, 2, 2);
        y += 4 + 6;
    }

    QFont titleFont = option.font;
    titleFont.setPointSizeF(option.font.pointSizeF() * 0.92);
    titleFont.setWeight(QFont::Medium);
    const QFontMetrics titleMetrics(titleFont);
    painter.setFont(titleFont);
    painter.setPen(palette.color(QPalette::Text));
    // Two lines at most: wrap the first, elide what remains on the second.
    const int width = cover.width();
    QString first = book.title;
    QString rest;
    if (titleMetrics.horizontalAdvance(book.title) > width) {
        int cut = int(book.title.size());
        // Steps back from space to space until the start fits: "Le Petit Prince" is tried at 15
        // characters, then 8, then 2. With no space left lastIndexOf gives -1, which ends the
        // loop.
        while (cut > 0 && titleMetrics.horizontalAdvance(book.title.left(cut)) > width)
            cut = int(book.title.lastIndexOf(QLatin1Char(' '), cut - 1));
        // Not even the first word fits, so it is cut between characters instead. At least one
        // character stays, however narrow the card.
        if (cut <= 0) {
            cut = int(book.title.size());
            while (cut > 1 && titleMetrics.horizontalAdvance(book.title.left(cut)) > width)
                --cut;
        }
        first = book.title.left(cut);
        // The cut falls just before a space, which trimmed() takes off the second line.
        rest = titleMetrics.elidedText(book.title.mid(cut).trimmed(), Qt::ElideRight, width);
    }
    painter.drawText(QRect(cover.left(), y, width, titleMetrics.height()), Qt::AlignLeft, first);
    y += titleMetrics.height();
    if (!rest.isEmpty()) {
        painter.drawText(QRect(cover.left(), y, width, titleMetrics.height()), Qt::AlignLeft, rest);
        y += titleMetrics.height();
    }
    if (!book.authors.isEmpty()) {
        QFont authorFont = option.font;
        authorFont.setPointSizeF(option.font.pointSizeF() * 0.85);
        const QFontMetrics authorMetrics(authorFont);
        painter.setFont(authorFont);
        painter.setPen(palette.color(QPalette::PlaceholderText));
        painter.drawText(QRect(cover.left(), y, width, authorMetrics.height()), Qt::AlignLeft,
            authorMetrics.elidedText(book.authors.first(), Qt::ElideRight, width));
    }
}
