/*
 * Describes a button and its menu to assistive tools. expose() marks the button with a property,
 * and the factory makes this interface for marked buttons alone. Role, state, children and actions
 * are then worked out from menuOf() at each call, so a menu that is added or removed later shows
 * without any refresh.
 */
#include "LirabelUI/core/widgets/AccessibleMenuButton.h"

#include "LirabelUI/core/widgets/ButtonMenu.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVariant>

namespace {

const char *const exposedProperty = "lirabelAccessibleMenuButton";

QAccessibleInterface *menuButtonFactory(const QString &className, QObject *object)
{
    // Asked for each class of the button's, the most derived first.
    Q_UNUSED(className);
    // Null leaves the object to the other factories, so an unmarked button keeps its usual
    // interface.
    if (!object->property(exposedProperty).toBool())
        return nullptr;
    auto *button = qobject_cast<QAbstractButton *>(object);
    return button ? new AccessibleMenuButton(button) : nullptr;
}

} // namespace

AccessibleMenuButton::AccessibleMenuButton(QAbstractButton *button)
    : QAccessibleWidget(button, QAccessible::ButtonMenu)
{
}

void AccessibleMenuButton::expose(QAbstractButton *button)
{
    // The initializer runs on the first call only, so the factory is registered once however many
    // buttons are exposed.
    static const bool installed = [] {
        QAccessible::installFactory(menuButtonFactory);
        return true;
    }();
    Q_UNUSED(installed);
    // Has to come before the query below: that query may make the interface itself, and the
    // factory must find the mark by then.
    button->setProperty(exposedProperty, true);
    // Qt keeps the interface it made first (a screen reader's bus asks for
    // one as soon as the button is named): one made before now is let go.
    QAccessibleInterface *made = QAccessible::queryAccessibleInterface(button);
    if (made && !dynamic_cast<AccessibleMenuButton *>(made))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

QMenu *AccessibleMenuButton::menuOf(const QAbstractButton *button)
{
    // A menu attached by ButtonMenu wins over one the button holds itself, and a tool button's own
    // menu wins over its default action's.
    if (QMenu *attached = ButtonMenu::of(button))
        return attached;
    if (const auto *push = qobject_cast<const QPushButton *>(button))
        return push->menu();
    const auto *tool = qobject_cast<const QToolButton *>(button);
    if (!tool)
        return nullptr;
    if (QMenu *own = tool->menu())
        return own;
    const QAction *action = tool->defaultAction();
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

QAbstractButton *AccessibleMenuButton::button() const
{
    return static_cast<QAbstractButton *>(widget());
}

bool AccessibleMenuButton::opensOnPress() const
{
    if (!menuOf(button()))
        return false;
    const auto *tool = qobject_cast<const QToolButton *>(button());
    // A tool button in another popup mode keeps its press for its own action, so role() calls it a
    // drop-down and the menu is reached through "ShowMenu".
    return !tool || ButtonMenu::of(button()) || tool->popupMode() == QToolButton::InstantPopup;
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
        // The mnemonic mark is not to be spoken: "&Open" is named "Open".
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
    // The order of the tests matters. A press on an attached menu falls through to click(),
    // because ButtonMenu pops its menu up on the clicked signal; an instant menu held by the
    // button itself is opened here; with no menu, or a split button, click() runs the button's own
    // action.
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
