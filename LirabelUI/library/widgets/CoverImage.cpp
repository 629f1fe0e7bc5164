/*
 * Shows one book's cover, painting a text placeholder until image bytes arrive and decode. The
 * constructor and setBook() start a load, whose answer is stored in m_image and followed by a
 * repaint; paintEvent() picks between image and placeholder by whether m_image is null. A
 * generation counter ties each answer to the load that asked for it. The placeholder measures
 * wrapped lines first and draws the same lines afterwards.
 */
#include "LirabelUI/library/widgets/CoverImage.h"
#include "LirabelPlatform/concurrency/WhenFinished.h"

#include "LirabelUI/library/CoverProvider.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

namespace {

// Where text wraps at width: each line's start and length.
using Lines = QList<std::pair<int, int>>;
// Returns positions into text instead of copies, so drawWrapped() can elide from a line's start
// through to the end of the whole text.
Lines wrapped(const QString &text, const QFont &font, qreal width)
{
    QTextLayout layout(text, font);
    QTextOption option;
    // Breaks between words where possible, but inside a word that is wider than the line, so
    // nothing runs past the frame.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    Lines lines;
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width must be set before the length is read, since it decides how much text the line
        // takes.
        line.setLineWidth(width);
        lines.append({ line.textStart(), line.textLength() });
    }
    layout.endLayout();
    return lines;
}

// Draws text cut into lines (see wrapped), at most maxLines, eliding the last one.
qreal drawWrapped(QPainter &painter, const QString &text, const Lines &lines, const QFont &font,
    const QRectF &box, int maxLines, Qt::Alignment alignment)
{
    const QFontMetricsF metrics(font);
    qreal y = box.top();
    painter.setFont(font);
    for (int i = 0; i < lines.size() && i < maxLines; ++i) {
        // A wrapped line can keep the space it broke at, which would push centred text off the
        // middle.
        QString piece = text.mid(lines[i].first, lines[i].second).trimmed();
        // With six lines and a limit of four, the fourth is rebuilt from its start to the end of
        // the text and elided, so the ellipsis shows that more follows. Text that fits the limit
        // is drawn unchanged.
        if (i == maxLines - 1 && i < lines.size() - 1)
            piece = metrics.elidedText(text.mid(lines[i].first), Qt::ElideRight, box.width());
        painter.drawText(QRectF(box.left(), y, box.width(), metrics.height()), alignment, piece);
        y += metrics.height();
    }
    // The bottom of the last line drawn, from which the caller places what comes next.
    return y;
}

} // namespace

CoverImage::CoverImage(const LibraryBook &book, std::shared_ptr<const CoverProvider> covers, QWidget *parent)
    : QWidget(parent)
    , m_book(book)
    , m_covers(std::move(covers))
{
    setAccessibleName(book.title);
    load();
}

void CoverImage::setBook(const LibraryBook &book)
{
    // Compared before m_book is overwritten. The same id with new metadata keeps its image and
    // only repaints; another id clears the image first, so the placeholder shows while the new
    // load runs. load() reads m_book, hence the assignment before it.
    const bool other = book.id != m_book.id;
    m_book = book;
    setAccessibleName(book.title);
    if (other) {
        m_image = {};
        load();
    }
    update();
}

void CoverImage::setCornerRadius(qreal radius)
{
    m_radius = radius;
    update();
}

void CoverImage::load()
{
    // Raised on every call, so answers still pending become stale: if the first load is running
    // when a second starts, its callback holds 1, finds 2 and returns without touching the image
    // or emitting.
    const quint64 generation = ++m_generation;
    if (!m_covers)
        return;
    whenResultReady(m_covers->cover(m_book), this, [this, generation](const QByteArray &bytes) {
        if (generation != m_generation)
            return;
        // Bytes that can't be decoded give a null image, which leaves the placeholder in place;
        // the signal is emitted all the same.
        m_image = QImage::fromData(bytes);
        update();
        emit coverLoaded();
    });
}

void CoverImage::paintPlaceholder(QPainter &painter, const QRectF &rect, const LibraryBook &book,
    const QPalette &palette, const QFont &font)
{
    painter.fillRect(rect, palette.color(QPalette::Midlight));
    const QRectF inner = rect.adjusted(8, 8, -8, -8);
    QFont titleFont = font;
    titleFont.setPointSizeF(font.pointSizeF() * 0.9);
    titleFont.setWeight(QFont::DemiBold);
    QFont authorFont = font;
    authorFont.setPointSizeF(font.pointSizeF() * 0.8);
    const QFontMetricsF titleMetrics(titleFont);
    const QFontMetricsF authorMetrics(authorFont);
    // Centre the block vertically: the title is cut into lines once, to
    // measure and to draw (a grid's first frame paints dozens of these).
    const Lines titleLines = wrapped(book.title, titleFont, inner.width());
    // Example with a frame 180 high at the origin: the inner area is 164. Three title lines of 16
    // make 48, and an author adds 6 plus two lines of 14, for 82 in all. The block then starts at
    // 8 + 41 = 49. Two author lines are reserved even when the name needs one.
    qreal height = std::min<qsizetype>(titleLines.size(), 4) * titleMetrics.height();
    if (!book.authors.isEmpty())
        height += 6 + authorMetrics.height() * 2;
    // Without the lower limit of zero, a block taller than the frame would start above its top
    // edge.
    const qreal top = inner.top() + std::max<qreal>(0, (inner.height() - height) / 2);
    painter.setPen(palette.color(QPalette::WindowText));
    const qreal after = drawWrapped(painter, book.title, titleLines, titleFont,
        QRectF(inner.left(), top, inner.width(), inner.bottom() - top), 4, Qt::AlignHCenter);
    if (!book.authors.isEmpty()) {
        painter.setPen(palette.color(QPalette::PlaceholderText));
        const QString &author = book.authors.first();
        drawWrapped(painter, author, wrapped(author, authorFont, inner.width()), authorFont,
            QRectF(inner.left(), after + 6, inner.width(), inner.bottom() - after), 2, Qt::AlignHCenter);
    }
}

void CoverImage::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Set before the branch below, so the placeholder gets the same rounded corners as an image.
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), m_radius, m_radius);
    painter.setClipPath(clip);
    if (m_image.isNull()) {
        paintPlaceholder(painter, rect(), m_book, palette(), font());
        return;
    }
    // Fill the frame, keeping the image's proportions; the clip trims the rest.
    const QSizeF scaled = QSizeF(m_image.size()).scaled(size(), Qt::KeepAspectRatioByExpanding);
    // A 600 by 800 image in a 120 by 180 frame scales by 0.225 to 135 by 180, so the target starts
    // at -7.5 and the overflow is split evenly between left and right.
    const QRectF target(
        (width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled.width(), scaled.height());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, m_image);
}
