#include "LirabelUI/core/widgets/AccessibleComboBox.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>

namespace {

QAccessibleInterface *comboBoxFactory(const QString &className, QObject *object)
{
    if (className != QLatin1String("QComboBox"))
        return nullptr;
    auto *combo = qobject_cast<QComboBox *>(object);
    return combo ? new AccessibleComboBox(combo) : nullptr;
}

} // namespace

AccessibleComboBox::AccessibleComboBox(QComboBox *combo)
    : QAccessibleWidget(combo, QAccessible::ComboBox)
{
}

void AccessibleComboBox::install()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(comboBoxFactory);
}

QComboBox *AccessibleComboBox::comboBox() const
{
    return static_cast<QComboBox *>(widget());
}

QString AccessibleComboBox::text(QAccessible::Text kind) const
{
    switch (kind) {
    case QAccessible::Value:
        return comboBox()->isEditable() ? comboBox()->lineEdit()->text() : comboBox()->currentText();
    case QAccessible::Description: {
        // Orca reads the description after the name: the choice made.
        const QString own = QAccessibleWidget::text(kind);
        return own.isEmpty() ? text(QAccessible::Value) : own;
    }
    default:
        // The name: the accessible name, else the label the combo is the buddy of.
        return QAccessibleWidget::text(kind);
    }
}

bool AccessibleComboBox::listShown() const
{
    // The closed list's entries would read as shown, piled at the screen's corner.
    return comboBox()->view()->isVisible();
}

int AccessibleComboBox::childCount() const
{
    return (listShown() ? 1 : 0) + (comboBox()->isEditable() ? 1 : 0);
}

QAccessibleInterface *AccessibleComboBox::child(int index) const
{
    if (index == 0 && listShown())
        return QAccessible::queryAccessibleInterface(comboBox()->view());
    if (index == (listShown() ? 1 : 0) && comboBox()->isEditable())
        return QAccessible::queryAccessibleInterface(comboBox()->lineEdit());
    return nullptr;
}

int AccessibleComboBox::indexOfChild(const QAccessibleInterface *child) const
{
    if (!child)
        return -1;
    if (listShown() && child->object() == comboBox()->view())
        return 0;
    if (comboBox()->isEditable() && child->object() == comboBox()->lineEdit())
        return listShown() ? 1 : 0;
    return -1;
}

QAccessibleInterface *AccessibleComboBox::focusChild() const
{
    // An editable combo box is its line edit's focus proxy.
    return comboBox()->isEditable() ? child(childCount() - 1) : nullptr;
}

QStringList AccessibleComboBox::actionNames() const
{
    return { showMenuAction(), pressAction() };
}

void AccessibleComboBox::doAction(const QString &actionName)
{
    if (actionName != showMenuAction() && actionName != pressAction())
        return;
    if (comboBox()->view()->isVisible())
        closePopupKeepingChoice();
    else
        comboBox()->showPopup();
}

void AccessibleComboBox::closePopupKeepingChoice()
{
    // An assistive tool picks an entry by selecting it in the open list, then
    // closes the list through this action: the entry is chosen as Return in
    // the list chooses it, rather than thrown away with the list.
    QAbstractItemView *list = comboBox()->view();
    const QModelIndexList picked = list->selectionModel()->selectedIndexes();
    if (picked.size() != 1 || picked.first().row() == comboBox()->currentIndex()
        || !(picked.first().flags() & Qt::ItemIsEnabled)) {
        comboBox()->hidePopup();
        return;
    }
    list->setCurrentIndex(picked.first());
    QKeyEvent choose(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(list, &choose);
    if (list->isVisible())
        comboBox()->hidePopup();
}

QStringList AccessibleComboBox::keyBindingsForAction(const QString &) const
{
    return {};
}
