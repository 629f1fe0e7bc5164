#pragma once

#include <QAccessibleWidget>

class QComboBox;

// What a screen reader is told of a combo box: its name is its role (the
// accessible name, else its label's text) and its current entry is its value
// and description. Qt's own interface on Linux names a combo box by its
// current entry, so every voice picker read "Voix du système". An entry
// selected in the open list is chosen when the tool closes the list; a
// closed list's entries are not there to be read.
class AccessibleComboBox : public QAccessibleWidget
{
public:
    explicit AccessibleComboBox(QComboBox *combo);

    // Makes every combo box of the process use this interface; once is enough.
    static void install();

    QString text(QAccessible::Text kind) const override;
    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *focusChild() const override;
    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;
    QStringList keyBindingsForAction(const QString &actionName) const override;

private:
    QComboBox *comboBox() const;
    // Whether the list of entries is open; only then are its entries there to read.
    bool listShown() const;
    // Closes the open list; the entry selected in it becomes the choice.
    void closePopupKeepingChoice();
};
