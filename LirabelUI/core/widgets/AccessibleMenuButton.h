#pragma once

#include <QAccessibleWidget>

class QAbstractButton;
class QMenu;

// What an assistive tool can do with a button that holds a menu. Qt's
// own interface offers no action that opens an instant menu, and its
// "ShowMenu" on a split button holds the tool's call until the menu closes:
// here "Press" opens an instant menu, "ShowMenu" opens any menu, and both
// return while the menu stays open.
class AccessibleMenuButton : public QAccessibleWidget
{
public:
    explicit AccessibleMenuButton(QAbstractButton *button);

    // Gives button this interface, with or without a menu at the time; its
    // menu may come and go.
    static void expose(QAbstractButton *button);
    // The menu the button opens: its own, its default action's or the one
    // attached by ButtonMenu; none when it has none.
    static QMenu *menuOf(const QAbstractButton *button);

    // The menu is the button's one child, as a screen reader looks for it
    // (Qt lists no popup among the application's windows).
    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    QString text(QAccessible::Text kind) const override;
    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;
    QStringList keyBindingsForAction(const QString &actionName) const override;

private:
    QAbstractButton *button() const;
    // The menu opens on the button itself rather than on its arrow.
    bool opensOnPress() const;
    void openMenu() const;
};
