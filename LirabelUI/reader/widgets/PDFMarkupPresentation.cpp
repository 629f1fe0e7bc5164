/*
 * Caches the drawings of a book's pages and paints them over the view's viewport, scaled from page
 * points to pixels. Mouse events build one pending stroke, which the release hands on to be added.
 * Strokes, undo, clearing and signatures all follow one path: the changed drawing goes into
 * m_drawings, then store saves it and refreshes the buttons and the painting. The widget stays in
 * place when drawing is turned off; it then lets the mouse through and hides its palette.
 */
#include "LirabelUI/reader/widgets/PDFMarkupPresentation.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelPlatform/pdf/PdfDocument.h"
#include "LirabelUI/reader/widgets/pdfview/PdfView.h"
#include "LirabelUI/reader/PDFMarkupStore.h"
#include "LirabelUI/reader/SignatureStore.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>
#include <limits>

namespace {

// The name is given both as tooltip and to screen readers, since the button shows nothing but a
// colour.
QToolButton *colourButton(QWidget *parent, const QColor &color, const QString &name)
{
    auto *button = new QToolButton(parent);
    QPixmap swatch(16, 16);
    swatch.fill(color);
    button->setIcon(QIcon(swatch));
    button->setCheckable(true);
    button->setAutoRaise(true);
    button->setToolTip(name);
    button->setAccessibleName(name);
    return button;
}

} // namespace

PDFMarkupPresentation::PDFMarkupPresentation(
    PdfView *view, qint64 bookID, PDFMarkupStore *store, SignatureStore *signatures)
    : QWidget(view->viewport())
    , m_view(view)
    , m_bookID(bookID)
    , m_store(store)
    , m_signatures(signatures)
{
    // The overlay covers the whole viewport, so until drawing is turned on the mouse must pass
    // through to the view beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(view->viewport()->rect());
    // A child widget does not follow its parent's size by itself; eventFilter does that on each
    // resize of the viewport.
    view->viewport()->installEventFilter(this);

    m_palette = new QWidget(this);
    m_palette->setAutoFillBackground(true);
    m_palette->setAccessibleName(L10n::string(QStringLiteral("Outils de dessin")));
    auto *row = new QHBoxLayout(m_palette);
    row->setContentsMargins(8, 4, 8, 4);
    auto *colours = new QButtonGroup(m_palette);
    const QList<std::pair<QColor, QString>> inks = { { Qt::black, L10n::string(QStringLiteral("Noir")) },
        { QColor(200, 30, 30), L10n::string(QStringLiteral("Rouge")) },
        { QColor(20, 80, 200), L10n::string(QStringLiteral("Bleu")) } };
    // The swatch equal to m_color starts checked, and the group keeps one checked at a time. A
    // newly picked colour counts from the next press, because a stroke copies m_color when it
    // begins.
    for (const auto &[color, name] : inks) {
        QToolButton *button = colourButton(m_palette, color, name);
        button->setChecked(color == m_color);
        colours->addButton(button);
        row->addWidget(button);
        connect(button, &QToolButton::clicked, this, [this, color] { m_color = color; });
    }
    m_undo = new QPushButton(L10n::string(QStringLiteral("Annuler le dernier trait")), m_palette);
    m_clear = new QPushButton(L10n::string(QStringLiteral("Effacer la page")), m_palette);
    m_sign = new QPushButton(L10n::string(QStringLiteral("Placer ma signature")), m_palette);
    m_keepSignature = new QPushButton(L10n::string(QStringLiteral("Garder comme signature")), m_palette);
    auto *done = new QPushButton(L10n::string(QStringLiteral("Terminé")), m_palette);
    done->setDefault(true);
    for (QPushButton *button : { m_undo, m_clear, m_sign, m_keepSignature, done })
        row->addWidget(button);
    connect(m_undo, &QPushButton::clicked, this, &PDFMarkupPresentation::undo);
    connect(m_clear, &QPushButton::clicked, this, &PDFMarkupPresentation::clearPage);
    connect(m_sign, &QPushButton::clicked, this, &PDFMarkupPresentation::placeSignature);
    connect(m_keepSignature, &QPushButton::clicked, this, &PDFMarkupPresentation::saveAsSignature);
    connect(done, &QPushButton::clicked, this, [this] { setPresented(false); });
    connect(view, &PdfView::pageChanged, this, &PDFMarkupPresentation::updateButtons);
    // The list must be read before anything calls drawing, which caches an empty drawing for a
    // page that is not in m_marked.
    listMarkedPages();
    m_palette->hide();
    show();
    raise();
}

void PDFMarkupPresentation::setPresented(bool presented)
{
    if (presented == m_presented)
        return;
    m_presented = presented;
    setAttribute(Qt::WA_TransparentForMouseEvents, !presented);
    setCursor(presented ? Qt::CrossCursor : Qt::ArrowCursor);
    // The size is settled before the move because centring uses it: a palette 500 wide in an
    // overlay 800 wide goes to x = 150.
    m_palette->adjustSize();
    m_palette->move((width() - m_palette->width()) / 2, 8);
    m_palette->setVisible(presented);
    updateButtons();
    update();
    emit presentedChanged(presented);
}

// Gives -1 once the view is gone, which clearPage and placeSignature test for before they change
// anything.
int PDFMarkupPresentation::shownPage() const
{
    return m_view ? m_view->currentPage() : -1;
}

PageDrawing PDFMarkupPresentation::drawing(int page) const
{
    // The cache is filled on first use. The store is asked only for pages in m_marked, and a page
    // it returns nothing for is cached as empty, so it is not asked again until reload or a failed
    // save drops the entry.
    if (!m_drawings.contains(page))
        m_drawings.insert(page,
            m_store && m_marked.contains(page) ? m_store->drawing(m_bookID, page).value_or(PageDrawing())
                                               : PageDrawing());
    // This is a copy: callers edit it, insert it back into m_drawings and then call store.
    return m_drawings.value(page);
}

// Expects the new drawing to be in m_drawings already. After a failed save the entry is dropped,
// so the next call to drawing goes back to the store. Otherwise the page joins m_marked, so that
// it is looked up after a later reload. Without a store, drawings live in memory alone.
void PDFMarkupPresentation::store(int page)
{
    // A change the file did not take (the user is told by the store) leaves
    // the page as its file holds it: a stroke never shows as kept unless it is.
    if (m_store && !m_store->save(m_drawings.value(page), m_bookID, page))
        m_drawings.remove(page);
    else
        m_marked.insert(page);
    updateButtons();
    update();
    emit drawingsChanged();
}

void PDFMarkupPresentation::addStroke(int page, const PageDrawing::Stroke &stroke)
{
    // A single point is enough, so a click without any movement is kept as a stroke.
    if (page < 0 || stroke.points.isEmpty())
        return;
    PageDrawing current = drawing(page);
    current.strokes.append(stroke);
    m_drawings.insert(page, current);
    store(page);
}

void PDFMarkupPresentation::undo()
{
    const int page = shownPage();
    PageDrawing current = drawing(page);
    // With nothing to undo, no save is made.
    if (current.strokes.isEmpty())
        return;
    current.strokes.removeLast();
    m_drawings.insert(page, current);
    store(page);
}

void PDFMarkupPresentation::clearPage()
{
    const int page = shownPage();
    if (page < 0)
        return;
    m_drawings.insert(page, PageDrawing());
    store(page);
}

void PDFMarkupPresentation::placeSignature()
{
    const int page = shownPage();
    const std::optional<PageDrawing> signature = m_signatures ? m_signatures->drawing() : std::nullopt;
    if (page < 0 || !signature || signature->isEmpty() || !m_view || !m_view->document())
        return;
    // The signature keeps its shape, scaled to at most 180 by 60 points, at
    // the bottom right of the page.
    QRectF bounds;
    // Each point counts as a square of 0.01, because united ignores a null rectangle and bare
    // points would be lost. It also lets isNull tell whether a point has been seen yet.
    for (const PageDrawing::Stroke &stroke : signature->strokes) {
        for (const QPointF &point : stroke.points)
            bounds = bounds.isNull() ? QRectF(point, QSizeF(0.01, 0.01))
                                     : bounds.united(QRectF(point, QSizeF(0.01, 0.01)));
    }
    const QSizeF pageSize = m_view->document()->pageSize(page);
    // The smallest factor wins, and the 1.0 keeps a small signature from being enlarged. One of
    // 360 by 60 gives min(0.5, 1, 1) = 0.5 and becomes 180 by 30. The inner max keeps a nearly
    // flat line from producing a huge factor.
    const double scale
        = std::min({ 180.0 / std::max(bounds.width(), 1.0), 60.0 / std::max(bounds.height(), 1.0), 1.0 });
    // Leaves 72 points free to the right and below: on a page of 595 by 842, a signature of 180 by
    // 30 starts at (343, 740).
    const QPointF origin(
        pageSize.width() - 72 - bounds.width() * scale, pageSize.height() - 72 - bounds.height() * scale);
    PageDrawing current = drawing(page);
    // The loop works on copies, so the signature itself is unchanged. They join the page as
    // ordinary strokes, and undo then removes them one by one.
    for (PageDrawing::Stroke stroke : signature->strokes) {
        for (QPointF &point : stroke.points)
            point = origin + (point - bounds.topLeft()) * scale;
        current.strokes.append(stroke);
    }
    m_drawings.insert(page, current);
    store(page);
}

void PDFMarkupPresentation::saveAsSignature()
{
    // The whole page's drawing is taken with its positions on that page; placeSignature later
    // subtracts the top left of its bounds.
    const PageDrawing current = drawing(shownPage());
    if (m_signatures && !current.isEmpty())
        m_signatures->save(current);
    updateButtons();
}

void PDFMarkupPresentation::listMarkedPages()
{
    const QList<int> pages = m_store ? m_store->markedPages(m_bookID) : QList<int>();
    m_marked = QSet<int>(pages.cbegin(), pages.cend());
}

void PDFMarkupPresentation::reload()
{
    // The cache and the list are renewed together, and before updateButtons, which calls drawing
    // and so starts filling the cache again.
    m_drawings.clear();
    listMarkedPages();
    updateButtons();
    update();
    emit drawingsChanged();
}

void PDFMarkupPresentation::setDrawingsShown(bool shown)
{
    if (shown == m_drawingsShown)
        return;
    m_drawingsShown = shown;
    update();
}

void PDFMarkupPresentation::updateButtons()
{
    // This may read the page from the store, as it runs at every page change; m_marked spares that
    // for pages without a drawing.
    const bool hasStrokes = !drawing(shownPage()).isEmpty();
    m_undo->setEnabled(hasStrokes);
    m_clear->setEnabled(hasStrokes);
    m_keepSignature->setEnabled(hasStrokes && m_signatures);
    m_sign->setEnabled(m_signatures && m_signatures->hasSignature());
}

void PDFMarkupPresentation::paintEvent(QPaintEvent *)
{
    if (!m_drawingsShown || !m_view || !m_view->document())
        return;
    QPainter painter(this);
    const double scale = m_view->layout().scale();
    // Only the pages under this widget, placed from the view's own layout:
    // asking the document for page sizes would wait on the page being
    // rendered ahead, at every page turned.
    const int first = m_view->pageAt(rect().topLeft(), true);
    const int last = m_view->pageAt(rect().bottomRight(), true);
    for (int page = std::max(first, 0); page <= last; ++page) {
        // The view maps into viewport pixels, which are also this widget's pixels because it
        // covers the viewport exactly.
        const QRectF pageRect(
            m_view->mapFromPage(page, QRectF()).topLeft(), m_view->layout().pageRect(page).size());
        if (!pageRect.intersects(rect()))
            continue;
        // The stroke still being drawn is not in m_drawings, so it is added to this copy to show
        // under the pointer.
        PageDrawing current = drawing(page);
        if (m_stroke && m_stroke->first == page)
            current.strokes.append(m_stroke->second);
        if (current.isEmpty())
            continue;
        // The clip comes before the transform because pageRect is in widget pixels. After it,
        // strokes paint in page points: at scale 2, the point (100, 50) lands 200 pixels right of
        // and 100 below the page's corner. Restoring gives the next page a clean start.
        painter.save();
        painter.setClipRect(pageRect);
        painter.translate(pageRect.topLeft());
        painter.scale(scale, scale);
        current.paint(painter);
        painter.restore();
    }
}

void PDFMarkupPresentation::mousePressEvent(QMouseEvent *event)
{
    if (!m_presented || !m_view || event->button() != Qt::LeftButton)
        return;
    const QPoint point = event->position().toPoint();
    // A press beside the pages starts no stroke, so the moves and the release after it do nothing.
    const int page = m_view->pageAt(point, false);
    if (page < 0)
        return;
    PageDrawing::Stroke stroke;
    stroke.color = m_color;
    stroke.points.append(m_view->mapToPage(page, point));
    m_stroke = std::make_pair(page, stroke);
    update();
}

void PDFMarkupPresentation::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_stroke || !m_view)
        return;
    // Points are mapped to the page where the stroke began, even when the pointer has left it;
    // painting clips what lies outside.
    m_stroke->second.points.append(m_view->mapToPage(m_stroke->first, event->position().toPoint()));
    update();
}

void PDFMarkupPresentation::mouseReleaseEvent(QMouseEvent *)
{
    if (!m_stroke)
        return;
    const auto [page, stroke] = *m_stroke;
    // Reset before the stroke is stored, so that no repaint finds it both pending and in the
    // page's drawing.
    m_stroke.reset();
    addStroke(page, stroke);
}

bool PDFMarkupPresentation::eventFilter(QObject *watched, QEvent *event)
{
    if (m_view && watched == m_view->viewport() && event->type() == QEvent::Resize) {
        // The geometry comes first, since centring the palette uses the new width. The event is
        // then passed on, so the viewport still handles its resize.
        setGeometry(m_view->viewport()->rect());
        m_palette->move((width() - m_palette->width()) / 2, 8);
    }
    return QWidget::eventFilter(watched, event);
}
