#pragma once

class QAbstractButton;
class QMenu;

// A menu that opens under its button whenever the button is clicked: by the
// mouse, the keyboard or an assistive tool's "Press". Qt's own menu buttons
// give assistive tools no action that opens an instant menu, and hold their
// call until the menu closes.
namespace ButtonMenu {

// menu becomes the button's child and opens on each of its clicks.
void attach(QAbstractButton *button, QMenu *menu);
// The menu attached to button; none when it has none.
QMenu *of(const QAbstractButton *button);

} // namespace ButtonMenu
