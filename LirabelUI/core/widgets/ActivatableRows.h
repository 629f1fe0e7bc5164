#pragma once

class QAbstractItemView;

// Presents the rows of an item view to assistive tools as list items that can
// be pressed: their "Press" action activates the row as Enter or a double
// click does (the view's activated signal). Qt's own items only toggle their
// selection, so a screen reader could select a book but never open it. The
// controls of a widget set on a row (setIndexWidget, setItemWidget) are the
// row's children: Qt's own rows hide them from assistive tools. The view
// taking the focus tells the row the keys are on, as moving between rows does.
namespace ActivatableRows {

// Called once, before anything asks for the view's accessible interface;
// each row is named by the accessible text, else the text, of nameColumn.
void install(QAbstractItemView *view, int nameColumn = 0);

} // namespace ActivatableRows
