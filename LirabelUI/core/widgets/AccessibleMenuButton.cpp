#include "LirabelUI/core/widgets/AccessibleMenuButton.h"

#include "LirabelUI/core/widgets/ButtonMenu.h"

#include <QAction>
#include <QMenu>
#include <QToolButton>
#include <QVariant>

namespace {

const char *const exposedProperty = "lirabelAccessibleMenuButton";

QAccessibleInterface *menuButtonFactory(const QString &className, QObject *object)
{
    if (className != QLatin1String("QToolButton") || !object->property(exposedProperty).toBool())
        return nullptr;
    auto *button = qobject_cast<QToolButton *>(object);
    return button ? new AccessibleMenuButton(button) : nullptr;
}

} // namespace

AccessibleMenuButton::AccessibleMenuButton(QToolButton *button)
    : QAccessibleWidget(button, QAccessible::ButtonMenu)
{
}

void AccessibleMenuButton::expose(QToolButton *button)
{
    static const bool installed = [] {
        QAccessible::installFactory(menuButtonFactory);
        return true;
    }();
    Q_UNUSED(installed);
    button->setProperty(exposedProperty, true);
    // Qt keeps the interface it made first (a screen reader's bus asks for
    // one as soon as the button is named): one made before now is let go.
    QAccessibleInterface *made = QAccessible::queryAccessibleInterface(button);
    if (made && !dynamic_cast<AccessibleMenuButton *>(made))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

QMenu *AccessibleMenuButton::menuOf(const QToolButton *button)
{
    if (QMenu *own = button->menu())
        return own;
    if (QMenu *attached = ButtonMenu::of(button))
        return attached;
    const QAction *action = button->defaultAction();
    return action ? action->menu<QMenu *>() : nullptr;
}

int AccessibleMenuButton::childCount() const
{
    return menuOf(button()) ? 1 : 0;
}

QAccessibleInterface *AccessibleMenuButton::child(int index) const
{
    QMenu *menu = menuOf(button());
    return index == 0 && menu ? QAccessible::queryAccessibleInterface(menu) : nullptr;
}

int AccessibleMenuButton::indexOfChild(const QAccessibleInterface *child) const
{
    QMenu *menu = menuOf(button());
    return child && menu && child->object() == menu ? 0 : -1;
}

QToolButton *AccessibleMenuButton::button() const
{
    return static_cast<QToolButton *>(widget());
}

bool AccessibleMenuButton::opensOnPress() const
{
    return ButtonMenu::of(button())
        || (menuOf(button()) && button()->popupMode() == QToolButton::InstantPopup);
}

QAccessible::Role AccessibleMenuButton::role() const
{
    if (!menuOf(button()))
        return QAccessible::PushButton;
    return opensOnPress() ? QAccessible::ButtonMenu : QAccessible::ButtonDropDown;
}

QAccessible::State AccessibleMenuButton::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.hasPopup = menuOf(button()) != nullptr;
    state.pressed = button()->isDown();
    state.checkable = button()->isCheckable();
    state.checked = button()->isChecked();
    return state;
}

QString AccessibleMenuButton::text(QAccessible::Text kind) const
{
    QString own = QAccessibleWidget::text(kind);
    if (kind == QAccessible::Name && own.isEmpty()) {
        own = button()->text();
        own.remove(QLatin1Char('&'));
    }
    return own;
}

QStringList AccessibleMenuButton::actionNames() const
{
    if (!button()->isEnabled())
        return {};
    QStringList names { pressAction() };
    if (menuOf(button()))
        names << showMenuAction();
    return names + QAccessibleWidget::actionNames();
}

void AccessibleMenuButton::doAction(const QString &actionName)
{
    if (!button()->isEnabled())
        return;
    if (actionName == showMenuAction() && menuOf(button()))
        openMenu();
    else if (actionName == pressAction() && opensOnPress() && !ButtonMenu::of(button()))
        openMenu();
    else if (actionName == pressAction())
        button()->click();
    else
        QAccessibleWidget::doAction(actionName);
}

QStringList AccessibleMenuButton::keyBindingsForAction(const QString &) const
{
    return {};
}

void AccessibleMenuButton::openMenu() const
{
    // popup(), not the button's own exec(): the tool's call returns at once.
    if (QMenu *menu = menuOf(button()))
        menu->popup(button()->mapToGlobal(QPoint(0, button()->height())));
}
