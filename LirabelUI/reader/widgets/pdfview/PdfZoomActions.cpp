/*
 * Builds four zoom actions, connects them to the view's zoom slots and mirrors the view's zoom
 * back into them. A trigger goes out to the view, and its zoomChanged signal leads back to
 * updateStates(), which works out anew what is enabled or checked. The actions keep no zoom of
 * their own.
 */
#include "LirabelUI/reader/widgets/pdfview/PdfZoomActions.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelUI/core/widgets/GlyphIcon.h"
#include "LirabelUI/reader/widgets/pdfview/PdfView.h"

#include <QAction>
#include <QWidget>

namespace {

using GlyphIcon::Glyph;

QAction *makeAction(QObject *parent, const QIcon &icon, const QString &text, const QList<QKeySequence> &keys)
{
    auto *action = new QAction(icon, text, parent);
    action->setShortcuts(keys);
    // The keys fire only while the focus is in a widget holding the action or in one of its
    // children, so an action not yet added to a widget has no working key.
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // Only the first key is shown: zoom in answers to two, and its tooltip names Ctrl and plus.
    action->setToolTip(keys.isEmpty() ? text
                                      : L10n::string(QStringLiteral("%1$@ (%2$@)"), text,
                                          keys.first().toString(QKeySequence::NativeText)));
    return action;
}

} // namespace

PdfZoomActions::PdfZoomActions(PdfView *view)
    : QObject(view)
    , m_view(view)
    , m_zoomIn(makeAction(this, GlyphIcon::themed(QStringLiteral("zoom-in"), Glyph::zoomIn),
          L10n::string(QStringLiteral("Zoom avant")),
          { QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal) }))
    , m_zoomOut(makeAction(this, GlyphIcon::themed(QStringLiteral("zoom-out"), Glyph::zoomOut),
          L10n::string(QStringLiteral("Zoom arrière")), { QKeySequence(Qt::CTRL | Qt::Key_Minus) }))
    , m_automatic(makeAction(this, GlyphIcon::themed(QStringLiteral("zoom-fit-best"), Glyph::fitPage),
          L10n::string(QStringLiteral("Taille automatique")), { QKeySequence(Qt::CTRL | Qt::Key_0) }))
    , m_fitWidth(makeAction(this, GlyphIcon::themed(QStringLiteral("zoom-fit-width"), Glyph::fitWidth),
          L10n::string(QStringLiteral("Ajuster à la largeur")), {}))
{
    m_fitWidth->setCheckable(true);
    connect(m_zoomIn, &QAction::triggered, view, &PdfView::zoomIn);
    connect(m_zoomOut, &QAction::triggered, view, &PdfView::zoomOut);
    connect(m_automatic, &QAction::triggered, view, &PdfView::resetZoom);
    connect(m_fitWidth, &QAction::toggled, view, &PdfView::setFitWidth);
    connect(view, &PdfView::zoomChanged, this, &PdfZoomActions::updateStates);
    // zoomChanged reports later changes only, so the starting state is set here.
    updateStates();
}

void PdfZoomActions::addTo(QWidget *widget) const
{
    widget->addActions({ m_zoomIn, m_zoomOut, m_automatic, m_fitWidth });
}

void PdfZoomActions::updateStates()
{
    const PdfZoom zoom = m_view->zoom();
    // A step that would leave the zoom as it is disables its action.
    m_zoomIn->setEnabled(zoom.zoomedIn() != zoom);
    m_zoomOut->setEnabled(zoom.zoomedOut() != zoom);
    m_automatic->setEnabled(zoom != PdfZoom());
    // setChecked() emits toggled, which is connected to setFitWidth(): unblocked, showing the
    // view's state would send it back to the view as a command.
    const QSignalBlocker blocker(m_fitWidth);
    m_fitWidth->setChecked(zoom.fit == PdfZoom::Fit::Width);
}
