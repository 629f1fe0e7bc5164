/*
 * A tool button whose menu asks for a visibility change and confirms a deletion, without doing
 * either itself. Choosing the toggle only emits visibilityRequested; the button changes once the
 * caller answers through setAnnotationsVisible. Deletion goes through confirmDeletion to an alert,
 * which runs the stored callback if the user accepts.
 */
#include "LirabelUI/reader/widgets/AnnotationActionsMenu.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelUI/core/widgets/AccessibleMenuButton.h"
#include "LirabelUI/core/widgets/GlyphIcon.h"
#include "LirabelUI/reader/widgets/DestructiveAlert.h"

#include <QMenu>
#include <QStyle>

namespace {

QIcon themed(const char *name, const QWidget *widget, QStyle::StandardPixmap fallback)
{
    return QIcon::fromTheme(QString::fromLatin1(name), widget->style()->standardIcon(fallback));
}

} // namespace

// An empty onDelete becomes a no-op, since calling an empty std::function throws.
AnnotationActionsMenu::AnnotationActionsMenu(std::function<void()> onDelete, QWidget *parent)
    : QToolButton(parent)
    , m_onDelete(onDelete ? std::move(onDelete) : [] {})
{
    const QString title = L10n::string(QStringLiteral("Annotations"));
    setText(title);
    setToolTip(title);
    setAccessibleName(title);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(this);
    m_toggle = menu->addAction(QString());
    menu->addSeparator();
    m_clear = menu->addAction(themed("edit-delete", this, QStyle::SP_TrashIcon),
        L10n::string(QStringLiteral("Effacer toutes les annotations…")));
    setMenu(menu);
    AccessibleMenuButton::expose(this);
    // m_visible is read at the click, so the request is the opposite of the state last set by the
    // caller.
    connect(m_toggle, &QAction::triggered, this, [this] { emit visibilityRequested(!m_visible); });
    connect(m_clear, &QAction::triggered, this, &AnnotationActionsMenu::confirmDeletion);
    m_clear->setEnabled(false);
    // Needs m_toggle to exist, as it fills in the text and icon left blank when the action was
    // added.
    update();
}

void AnnotationActionsMenu::setAnnotationsVisible(bool visible)
{
    if (visible == m_visible)
        return;
    m_visible = visible;
    update();
}

void AnnotationActionsMenu::setHasAnnotations(bool has)
{
    m_clear->setEnabled(has);
}

// The button shows the current state and the entry the action that would change it: while visible,
// the button has the highlighter icon and the entry reads "Masquer les annotations". This hides
// QWidget::update() for unqualified calls in the class.
void AnnotationActionsMenu::update()
{
    setIcon(m_visible ? GlyphIcon::themed(QStringLiteral("draw-highlight"), GlyphIcon::Glyph::highlighter)
                      : GlyphIcon::themed(QStringLiteral("view-hidden"), GlyphIcon::Glyph::hidden));
    m_toggle->setText(m_visible ? L10n::string(QStringLiteral("Masquer les annotations"))
                                : L10n::string(QStringLiteral("Afficher les annotations")));
    m_toggle->setIcon(m_visible
            ? GlyphIcon::themed(QStringLiteral("view-hidden"), GlyphIcon::Glyph::hidden)
            : GlyphIcon::themed(QStringLiteral("view-visible"), GlyphIcon::Glyph::visible));
    setAccessibleDescription(
        m_visible ? L10n::string(QStringLiteral("Visibles")) : L10n::string(QStringLiteral("Masquées")));
}

void AnnotationActionsMenu::confirmDeletion()
{
    // One alert at a time. The QPointer turns null when the alert deletes itself, which allows the
    // next one; the enabled test also covers direct calls that bypass the menu.
    if (m_confirmation || !m_clear->isEnabled())
        return;
    m_confirmation
        = DestructiveAlert::open(window(), L10n::string(QStringLiteral("Effacer les annotations ?")),
            m_deletionMessage, [this] { m_onDelete(); });
}
