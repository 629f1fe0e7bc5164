/*
 * Ties a menu to a button through a dynamic property, which of() reads back, and pops it up under
 * the button on a click.
 */
#include "LirabelUI/core/widgets/ButtonMenu.h"

#include "LirabelUI/core/widgets/AccessibleMenuButton.h"

#include <QAbstractButton>
#include <QMenu>
#include <QVariant>

namespace {
const char *const menuProperty = "lirabelButtonMenu";
}

namespace ButtonMenu {

void attach(QAbstractButton *button, QMenu *menu)
{
    // The flags are passed on because setParent() without them would make the menu an ordinary
    // child widget, no longer a popup.
    if (menu->parentWidget() != button)
        menu->setParent(button, menu->windowFlags());
    button->setProperty(menuProperty, QVariant::fromValue(static_cast<QObject *>(menu)));
    AccessibleMenuButton::expose(button);
    // popup(), not exec(): an assistive tool's call returns while the menu is open.
    QObject::connect(button, &QAbstractButton::clicked, menu,
        [button, menu] { menu->popup(button->mapToGlobal(QPoint(0, button->height()))); });
}

QMenu *of(const QAbstractButton *button)
{
    return qobject_cast<QMenu *>(button->property(menuProperty).value<QObject *>());
}

} // namespace ButtonMenu
