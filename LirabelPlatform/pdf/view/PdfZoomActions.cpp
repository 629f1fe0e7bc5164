/*
 * Builds the actions for zooming in and out, automatic size and fit to width, and keeps them in
 * step with a PdfView. Using an action calls the view; the view's zoomChanged then leads to
 * updateStates(), which derives the enabled and checked states from the view's zoom. Icons come
 * from the desktop theme, with painted ones as the last resort.
 */
#include "LirabelPlatform/pdf/view/PdfZoomActions.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelPlatform/pdf/view/PdfView.h"

#include <QAction>
#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QPalette>
#include <QWidget>

namespace {

enum class Glyph { zoomIn, zoomOut, fitPage, fitWidth };

// Drawn in the palette's text colour, for themes without the zoom icons.
QIcon drawnIcon(Glyph glyph)
{
    const QColor ink = QGuiApplication::palette().color(QPalette::WindowText);
    QPixmap pixmap(20, 20);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ink, 1.4));
    if (glyph == Glyph::fitWidth) {
        // A page between two arrows pointing at its sides.
        painter.drawRect(QRectF(5.5, 2.5, 9, 15));
        painter.drawLine(QPointF(1.5, 10), QPointF(18.5, 10));
        for (const double tip : { 1.5, 18.5 }) {
            // The arrowhead's arms lean 3 units inwards: the tip at 1.5 goes back to 4.5, the one
            // at 18.5 to 15.5.
            const double back = tip < 10 ? tip + 3 : tip - 3;
            painter.drawLine(QPointF(tip, 10), QPointF(back, 7));
            painter.drawLine(QPointF(tip, 10), QPointF(back, 13));
        }
        return QIcon(pixmap);
    }
    // A magnifying glass with a plus, a minus or a page in it.
    painter.drawEllipse(QRectF(2, 2, 12, 12));
    painter.setPen(QPen(ink, 2.4, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(12.5, 12.5), QPointF(18, 18));
    // Back to the thin pen after the thick handle, for the symbol inside the glass.
    painter.setPen(QPen(ink, 1.4));
    // Fit to width has already returned, so the else branch serves both zoom glyphs: they share
    // the horizontal bar, and zooming in adds the vertical one.
    if (glyph == Glyph::fitPage)
        painter.drawRect(QRectF(5.5, 4.5, 5, 7));
    else
        painter.drawLine(QPointF(5, 8), QPointF(11, 8));
    if (glyph == Glyph::zoomIn)
        painter.drawLine(QPointF(8, 5), QPointF(8, 11));
    return QIcon(pixmap);
}

// The theme's icon, or its symbolic variant (all some themes have).
QIcon themed(const char *name, Glyph fallback)
{
    const QString themeName = QString::fromLatin1(name);
    // For "zoom-in" the order is "zoom-in", then "zoom-in-symbolic", then the painted icon. The
    // fallbacks are arguments, so the icon is painted even when the theme has its own.
    return QIcon::fromTheme(
        themeName, QIcon::fromTheme(themeName + QStringLiteral("-symbolic"), drawnIcon(fallback)));
}

QAction *makeAction(QObject *parent, const QIcon &icon, const QString &text, const QList<QKeySequence> &keys)
{
    auto *action = new QAction(icon, text, parent);
    action->setShortcuts(keys);
    // The shortcuts work while the focus is in a widget the action was added to, or in one of its
    // children, so they need addTo() to take effect.
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // The tooltip names the first shortcut only; the zoom in action also answers to Ctrl and the
    // equals key.
    action->setToolTip(keys.isEmpty() ? text
                                      : L10n::string(QStringLiteral("%1$@ (%2$@)"), text,
                                          keys.first().toString(QKeySequence::NativeText)));
    return action;
}

} // namespace

PdfZoomActions::PdfZoomActions(PdfView *view)
    : QObject(view)
    , m_view(view)
    , m_zoomIn(makeAction(this, themed("zoom-in", Glyph::zoomIn), L10n::string(QStringLiteral("Zoom avant")),
          { QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal) }))
    , m_zoomOut(makeAction(this, themed("zoom-out", Glyph::zoomOut),
          L10n::string(QStringLiteral("Zoom arrière")), { QKeySequence(Qt::CTRL | Qt::Key_Minus) }))
    , m_automatic(makeAction(this, themed("zoom-fit-best", Glyph::fitPage),
          L10n::string(QStringLiteral("Taille automatique")), { QKeySequence(Qt::CTRL | Qt::Key_0) }))
    , m_fitWidth(makeAction(this, themed("zoom-fit-width", Glyph::fitWidth),
          L10n::string(QStringLiteral("Ajuster à la largeur")), {}))
{
    m_fitWidth->setCheckable(true);
    connect(m_zoomIn, &QAction::triggered, view, &PdfView::zoomIn);
    connect(m_zoomOut, &QAction::triggered, view, &PdfView::zoomOut);
    connect(m_automatic, &QAction::triggered, view, &PdfView::resetZoom);
    // Toggled carries the new checked state, but it also fires when code changes that state, which
    // is why updateStates() blocks it.
    connect(m_fitWidth, &QAction::toggled, view, &PdfView::setFitWidth);
    connect(view, &PdfView::zoomChanged, this, &PdfZoomActions::updateStates);
    updateStates();
}

void PdfZoomActions::addTo(QWidget *widget) const
{
    widget->addActions({ m_zoomIn, m_zoomOut, m_automatic, m_fitWidth });
}

void PdfZoomActions::updateStates()
{
    const PdfZoom zoom = m_view->zoom();
    // An action is offered only if it would change something: at a limit, where a step returns the
    // same zoom, it is disabled.
    m_zoomIn->setEnabled(zoom.zoomedIn() != zoom);
    m_zoomOut->setEnabled(zoom.zoomedOut() != zoom);
    m_automatic->setEnabled(zoom != PdfZoom());
    // Without the blocker, setChecked() would emit toggled and call setFitWidth() on the view in
    // answer to the view's own zoomChanged.
    const QSignalBlocker blocker(m_fitWidth);
    m_fitWidth->setChecked(zoom.fit == PdfZoom::Fit::Width);
}
