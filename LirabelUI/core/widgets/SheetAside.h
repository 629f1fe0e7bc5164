#pragma once

class QDialog;
class QWidget;

// A sheet that steps aside while a window it opened covers it (the book's
// sheet under the reader or the player): hidden, so that a screen reader
// and the desktop count the one window the user sees (Orca named "1
// unfocused dialog" with the reader each time it came back), and shown
// again as that window closes, with the keys on the control that had them.
namespace SheetAside {

// Hides sheet until over is done; over opened from sheet and shows.
void whileOpen(QWidget *sheet, QDialog *over);

// Whether window is hidden aside: its hiding and its coming back are no
// closing and no opening.
bool isAside(const QWidget *window);

} // namespace SheetAside
